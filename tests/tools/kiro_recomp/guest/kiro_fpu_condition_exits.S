# A loop whose pass leaves from inside, before its compare (at the half of its passes), the compare steering a
# count, after a compare of two parameters before it; nothing after the loop compares, so FCR31's condition bit
# after the call is what the last compare left (that before the loop where the first pass leaves). out[0]: the
# last value; out[1]: the values below k[2], as a float. a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

FN cx_half
    mtc1    $0, $f0
    lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    c.lt.s  $f3, $f2
    move    $3, $0
    move    $8, $0
    blez    $7, 2f
    sra     $11, $7, 1
1:  beq     $3, $11, 2f
    nop
    lwc1    $f0, 0($5)
    mul.s   $f0, $f0, $f1
    add.s   $f0, $f0, $f2
    c.lt.s  $f0, $f3
    nop
    bc1f    3f
    addiu   $5, $5, 4
    addiu   $8, $8, 1
3:  addiu   $3, $3, 1
    bne     $3, $7, 1b
    nop
2:  swc1    $f0, 0($6)
    mtc1    $8, $f4
    nop
    cvt.s.w $f4, $f4
    swc1    $f4, 4($6)
END cx_half
