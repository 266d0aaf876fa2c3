# Float loops that load their constants again in every pass, off a base built before the loop (as gcc does when
# it runs short of FPU registers): a quotient clamped to [-1, 1] and a rational arccosine of it, whose negative
# side runs in a block past the return; the same where the caller writes a parameter over one of the constants
# before the loop; the same where each pass stores an input over a constant through another base; and a sum of
# a value clamped at zero with itself, whose root may read a -0. a0: parameters; a1: inputs; a2: outputs; a3:
# passes.
#include "kiro_asm.h"
#include "kiro_acos.h"

    .section .rodata
    .align 2
# -1, 1, c3, c2, c1, c0 of the arccosine, pi: one table a probe, as a probe may write over its own.
k_acos:
    .word 0xBF800000, 0x3F800000, 0x3C996E30, 0x3D981627, 0xBE593484, 0x3FC90DA4, 0x40490FDB
k_rewrite:
    .word 0xBF800000, 0x3F800000, 0x3C996E30, 0x3D981627, 0xBE593484, 0x3FC90DA4, 0x40490FDB
k_store:
    .word 0xBF800000, 0x3F800000, 0x3C996E30, 0x3D981627, 0xBE593484, 0x3FC90DA4, 0x40490FDB
k_zero:
    .word 0x3F800000, 0x3E800000
    .text

# t0 ($8) holds the table, t1 ($9) the inputs' end (two words a pass).
.macro ACOS_START table
    blez    $7, 9f
    lui     $8, %hi(\table)
    addiu   $8, $8, %lo(\table)
    sll     $9, $7, 3
    addu    $9, $5, $9
    lwc1    $f26, 0($4)
.endm

# v = acos(q) by root(1 - a) (c0 + a (c1 + a (c2 - c3 a))), a = |q|, pi - v for q < 0: q = in[0] / in[1]
# clamped to [-1, 1] by the reloaded limits. out = v, v p, c3 a.
.macro ACOS_PASS
    lwc1    $f0, 0($5)
    lwc1    $f1, 4($5)
    div.s   $f0, $f0, $f1
    ACOS_CLAMPED 8
4:  swc1    $f5, 0($6)
    mul.s   $f6, $f5, $f26
    swc1    $f6, 4($6)
.endm
.macro ACOS_END
    addiu   $5, $5, 8
    bne     $5, $9, 1b
    addiu   $6, $6, 12
9:  jr      $31
    nop
    ACOS_NEGATIVE 8
.endm

    .globl r_acos
    .ent r_acos
r_acos:
    ACOS_START k_acos
1:  ACOS_PASS
    ACOS_END
    .end r_acos

# The caller's p2 over c3 first: the word the passes load is no longer the file's.
    .globl r_rewrite
    .ent r_rewrite
r_rewrite:
    ACOS_START k_rewrite
    lwc1    $f9, 4($4)
    swc1    $f9, 8($8)
1:  ACOS_PASS
    ACOS_END
    .end r_rewrite

# Each pass stores in[1] over c3 through t2, another base of the same table: the next pass's c3 is that word.
# The file's c3 goes back first, so that every call starts from it.
    .globl r_store
    .ent r_store
r_store:
    ACOS_START k_store
    lui     $10, %hi(k_store)
    addiu   $10, $10, %lo(k_store)
    lui     $11, 0x3C99
    ori     $11, $11, 0x6E30
    sw      $11, 8($10)
1:  ACOS_PASS
    lwc1    $f9, 4($5)
    swc1    $f9, 8($10)
    ACOS_END
    .end r_store

# out = root(w + w) k, w = -v, v = in kept where not above zero, else +0: a sum never negative that is -0 + -0
# wherever in is above zero (whose root is +0).
FN r_zero
    blez    $7, 9f
    lui     $8, %hi(k_zero)
    addiu   $8, $8, %lo(k_zero)
    sll     $9, $7, 2
    addu    $9, $5, $9
1:  lwc1    $f0, 0($5)
    mtc1    $0, $f7
    c.lt.s  $f7, $f0
    nop
    bc1tl   2f
    mov.s   $f0, $f7
2:  neg.s   $f1, $f0
    add.s   $f4, $f1, $f1
    .word   0x46040144              # sqrt.s $f5, $f4
    lwc1    $f3, 4($8)
    mul.s   $f5, $f5, $f3
    swc1    $f5, 0($6)
    addiu   $5, $5, 4
    bne     $5, $9, 1b
    addiu   $6, $6, 4
9:
END r_zero
