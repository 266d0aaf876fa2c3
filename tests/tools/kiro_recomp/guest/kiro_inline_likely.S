# A leaf with a likely branch on the FPU's condition, a likely branch on a register, a jump forward and a
# return in the middle, called from a float loop: its slots run only on the ways that take them.
#include "kiro_asm.h"

# f0 from f12 (x) and f13 (lo), a1 a flag: x < lo gives |lo|; else x * x, plus x where a1 is 0 (then less lo),
# its magnitude where a1 is not.
FN il_pick
    c.lt.s  $f12, $f13
    nop
    bc1tl   1f
    mov.s   $f0, $f13
    mul.s   $f0, $f12, $f12
    beql    $5, $0, 2f
    add.s   $f0, $f0, $f12
    j       1f
    nop
2:  jr      $31
    sub.s   $f0, $f0, $f13
1:  abs.s   $f0, $f0
    END il_pick

# out[i] = il_pick(in[i], k[0]) with the flag from in[i]'s low bit, for i < n (a0 k, a1 in, a2 out, a3 n).
FN il_picks
    move    $16, $31
    move    $17, $4
    move    $18, $5
    move    $19, $6
    beq     $7, $0, 9f
    move    $20, $7
1:  lwc1    $f12, 0($18)
    lwc1    $f13, 0($17)
    lw      $5, 0($18)
    jal     il_pick
    andi    $5, $5, 1
    swc1    $f0, 0($19)
    addiu   $18, $18, 4
    addiu   $20, $20, -1
    bne     $20, $0, 1b
    addiu   $19, $19, 4
9:  move    $31, $16
    END il_picks
