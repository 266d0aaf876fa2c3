# A loop that reads, past a leaf's call, the register the leaf returns its result in, which held a word of the
# pass before the call: the leaf's result lies far above that word.
#include "kiro_asm.h"

# f0 = f12 * 2^40.
FN il_far
    lui     $8, 0x5380
    mtc1    $8, $f1
    jr      $31
    mul.s   $f0, $f12, $f1
    .end il_far

# a = in[2i] squared (in[2i] loaded into f0), f = il_far(in[2i + 1]); out[2i] = f * a, out[2i + 1] = f + a, for
# i < n (a1 in, a2 out, a3 n).
FN il_scaled
    move    $16, $31
    beq     $7, $0, 9f
    move    $17, $7
1:  lwc1    $f0, 0($5)
    mul.s   $f2, $f0, $f0
    jal     il_far
    lwc1    $f12, 4($5)
    mul.s   $f4, $f0, $f2
    add.s   $f6, $f0, $f2
    swc1    $f4, 0($6)
    swc1    $f6, 4($6)
    addiu   $5, $5, 8
    addiu   $17, $17, -1
    bne     $17, $0, 1b
    addiu   $6, $6, 8
9:  move    $31, $16
    END il_scaled
