# A float loop (ik's shape: the negative side in a block past the return, the constants loaded again in every
# pass) whose quotient's dividend is a difference that may cancel: the clamped quotient's least magnitude is
# the grid's, far below the arccosine's constants, unless its lanes test it. a0: parameters; a1: inputs (x, y,
# d a pass); a2: outputs (v and c3 a a pass); a3: passes.
#include "kiro_asm.h"
#include "kiro_acos.h"

    .section .rodata
    .align 2
# -1, 1, c3, c2, c1, c0 of the arccosine, pi.
k_lane_acos:
    .word 0xBF800000, 0x3F800000, 0x3C996E30, 0x3D981627, 0xBE593484, 0x3FC90DA4, 0x40490FDB
    .text

# v = acos(q) by root(1 - a) (c0 + a (c1 + a (c2 - c3 a))), a = |q|, pi - v for q < 0: q = (x - y) / d clamped
# to [-1, 1].
FN lt_acos
    blez    $7, 9f
    lui     $8, %hi(k_lane_acos)
    addiu   $8, $8, %lo(k_lane_acos)
    sll     $9, $7, 3
    sll     $10, $7, 2
    addu    $9, $9, $10
    addu    $9, $5, $9
1:  lwc1    $f0, 0($5)
    lwc1    $f9, 4($5)
    sub.s   $f0, $f0, $f9
    lwc1    $f1, 8($5)
    div.s   $f0, $f0, $f1
    ACOS_CLAMPED 4
4:  swc1    $f5, 0($6)
    addiu   $5, $5, 12
    bne     $5, $9, 1b
    addiu   $6, $6, 8
9:  jr      $31
    nop
    ACOS_NEGATIVE 4
    .end lt_acos
