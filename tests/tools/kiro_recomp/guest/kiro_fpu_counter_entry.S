# A counted loop inside another whose bound the code before both sets to 64, while a call in the enclosing
# loop sets it to what a3 says (where nonzero): what the set-up says of the counter holds on the first way in
# only. Each pass stores t^4 * k0 * k1 and t * k1 (t the counter as a float). a0: the parameters; a2: the
# results, two words a pass (at most a3 passes).
#include "kiro_asm.h"

FN cn_recount
    beq     $7, $0, 1f
    nop
    move    $10, $7
1:  jr      $31
    nop
    .end cn_recount

FN cn_called
    addiu   $sp, $sp, -16
    sw      $31, 0($sp)
    lwc1    $f4, 0($4)
    lwc1    $f5, 4($4)
    li      $10, 64
    li      $11, 2
2:  move    $2, $0
1:  mtc1    $2, $f0
    cvt.s.w $f0, $f0
    mul.s   $f2, $f0, $f0
    mul.s   $f2, $f2, $f2
    mul.s   $f2, $f2, $f4
    mul.s   $f2, $f2, $f5
    mul.s   $f3, $f0, $f5
    swc1    $f2, 0($6)
    swc1    $f3, 4($6)
    addiu   $2, $2, 1
    bne     $2, $10, 1b
    addiu   $6, $6, 8
    jal     cn_recount
    addiu   $11, $11, -1
    bne     $11, $0, 2b
    nop
    lw      $31, 0($sp)
    addiu   $sp, $sp, 16
END cn_called
