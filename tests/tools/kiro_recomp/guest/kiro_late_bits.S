# A loop whose leaf, run in place, leaves products and sums in registers that only its ways out read (the
# checkpoints, the loop's end), one result stored and one moved to a general register: a copy that keeps such
# registers as doubles alone makes their bits there.
#include "kiro_asm.h"

# f0 = t[0] * k[0] - t[1] * k[1] (a0 k, a1 t); where t[2] is not below zero also f1 = t[2] * k[0] + t[0] * k[1]
# and f2 = f1 * k[1], v0 = f1's bits; else v0 = 0 and f1, f2, f12 and f13 keep what they held.
FN lb_cross
    lwc1    $f4, 0($5)
    lwc1    $f5, 4($5)
    lwc1    $f8, 0($4)
    lwc1    $f9, 4($4)
    mul.s   $f10, $f4, $f8
    mul.s   $f11, $f5, $f9
    sub.s   $f0, $f10, $f11
    lwc1    $f6, 8($5)
    mtc1    $0, $f7
    c.lt.s  $f6, $f7
    bc1t    1f
    move    $2, $0
    mul.s   $f12, $f6, $f8
    mul.s   $f13, $f4, $f9
    add.s   $f1, $f12, $f13
    mul.s   $f2, $f1, $f9
    mfc1    $2, $f1
1:  END lb_cross

# out[2i] = lb_cross(k, &in[4i])'s f0, out[2i + 1] its v0, for i < n (a0 k, a1 in, a2 out, a3 n). An odd n
# leaves a word in f12 first that is no float's (4), which the loop's ways out must give back where no pass
# wrote f12.
FN lb_mix
    move    $16, $31
    move    $21, $4
    move    $18, $5
    move    $19, $6
    andi    $8, $7, 1
    sll     $8, $8, 2
    mtc1    $8, $f12
    beq     $7, $0, 9f
    move    $20, $7
1:  move    $4, $21
    jal     lb_cross
    move    $5, $18
    swc1    $f0, 0($19)
    sw      $2, 4($19)
    addiu   $18, $18, 16
    addiu   $20, $20, -1
    bne     $20, $0, 1b
    addiu   $19, $19, 8
9:  move    $31, $16
    END lb_mix
