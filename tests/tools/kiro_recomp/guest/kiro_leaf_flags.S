# A loop whose leaf, run in place, loads its record between FPU forms: a form followed by a load and then
# another form leaves O and U to that form only where the load cannot leave (its base checked on the way in).
#include "kiro_asm.h"

# f0 = (t[0] * 2^-125 + (t[1] - k[0])) * t[3] (a0 k, a1 t): the first product flushes most small words (U),
# the difference clears the flags, and the load of t[3] between it and the sum is the record's last word.
FN lf_blend
    lwc1    $f4, 0($5)
    lui     $8, 0x0100
    mtc1    $8, $f5
    mul.s   $f6, $f4, $f5
    lwc1    $f7, 4($5)
    lwc1    $f8, 0($4)
    sub.s   $f9, $f7, $f8
    lwc1    $f10, 12($5)
    add.s   $f0, $f6, $f9
    mul.s   $f0, $f0, $f10
    END lf_blend

# out[i] = lf_blend(k, &in[4i]) for i < n (a0 k, a1 in, a2 out, a3 n).
FN lf_mix
    move    $16, $31
    move    $21, $4
    move    $18, $5
    move    $19, $6
    beq     $7, $0, 9f
    move    $20, $7
1:  move    $4, $21
    jal     lf_blend
    move    $5, $18
    swc1    $f0, 0($19)
    addiu   $18, $18, 16
    addiu   $20, $20, -1
    bne     $20, $0, 1b
    addiu   $19, $19, 4
9:  move    $31, $16
    END lf_mix
