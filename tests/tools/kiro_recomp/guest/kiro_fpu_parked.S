# A loop that divides by a value it carries from pass to pass, kept away from zero by the compares that let
# the pass go round (gcc's rotated 4x4 inverse: the determinant made at a pass's end, divided by at the next
# one's start), with the constants it compares and divides by parked in general registers before the loop, as
# gcc parks them when it runs short of FPU registers. Where the value falls within near of zero a side way
# outside the body makes it the dividend and comes back through the head. Twice over the passes, inside a loop
# of its own. a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

    .section .rodata
    .align 2
# near, -near, the dividend.
k_parked:
    .word 0x3E000000, 0xBE000000, 0x3F800000
    .text

# near, -near and the dividend into $9-$11 through $f1.
.macro PARKED_CONSTANTS
    lui     $8, %hi(k_parked)
    addiu   $8, $8, %lo(k_parked)
    lwc1    $f1, 0($8)
    mfc1    $9, $f1
    lwc1    $f1, 4($8)
    mfc1    $10, $f1
    lwc1    $f1, 8($8)
    mfc1    $11, $f1
.endm

# A pass of inputs at \in (its end at $14) and outputs at \out, the constants parked in $9-$11: q = c / d,
# out = x q (times y where scaled); past the last pass to \exit, else d = x y - z w, round by the first test
# where d <= -near, by the second where d >= near, else with d = c.
.macro DIVISOR_PASSES in, out, exit, scaled
1:  mtc1    $11, $f2
    div.s   $f3, $f2, $f0
    lwc1    $f4, 0(\in)
    lwc1    $f5, 4(\in)
    lwc1    $f6, 8(\in)
    lwc1    $f7, 12(\in)
    mul.s   $f8, $f4, $f3
    .if \scaled
    mul.s   $f8, $f8, $f5
    .endif
    addiu   \in, \in, 16
    swc1    $f8, 0(\out)
    beq     \in, $14, \exit
    addiu   \out, \out, 4
    mul.s   $f0, $f4, $f5
    mul.s   $f9, $f6, $f7
    sub.s   $f0, $f0, $f9
    mtc1    $10, $f10
    c.lt.s  $f10, $f0
    nop
    bc1fl   1b
    nop
    mtc1    $9, $f10
    c.lt.s  $f0, $f10
    nop
    bc1fl   1b
    nop
    b       1b
    mtc1    $11, $f0
.endm

# k: the first divisor d. A pass: q = c / d, out = x q; then d = x y - z w from the pass's four inputs, round
# by the first test where d <= -near, by the second where d >= near, else by the side way with d = c.
FN p_divisor
    blez    $7, 9f
    PARKED_CONSTANTS
    sll     $7, $7, 4
    li      $12, 2
0:  lwc1    $f0, 0($4)
    move    $13, $5
    addu    $14, $5, $7
    move    $15, $6
    DIVISOR_PASSES $13, $15, 8f, 0
8:  addiu   $12, $12, -1
    bnez    $12, 0b
    nop
9:
END p_divisor

# The same without the loop around it, with out = x q y: its first divisor, tested in its register at the way in,
# bounds the product of two words at the low end only with the band's high end.
FN b_divisor
    blez    $7, 9f
    PARKED_CONSTANTS
    lwc1    $f0, 0($4)
    sll     $7, $7, 4
    addu    $14, $5, $7
    DIVISOR_PASSES $5, $6, 9f, 1
9:
END b_divisor
