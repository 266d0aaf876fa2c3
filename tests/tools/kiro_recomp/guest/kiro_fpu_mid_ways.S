# Loops entered past the head from the loop around them (gcc's way into a rotated pass), where the part of the
# pass before that label proves, by a compare, what the part after it rests on: the divisor or the root's
# operand at least a sixty-fourth, so nonzero and of clear sign. The way in from before the loop skips that
# compare and brings its own value (k[0]), which may be zero or negative. Twice over the passes, inside a loop
# of its own. a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

    .section .rodata
    .align 2
k_mid_ways:
    .word 0x3C800000, 0x3F800000
    .text

# A pass: d = in[i]; below a sixty-fourth the pass stores nothing, else out[i] = in[i] op(d).
.macro MID_WAY name, op
FN \name
    blez    $7, 9f
    lui     $8, %hi(k_mid_ways)
    addiu   $8, $8, %lo(k_mid_ways)
    lwc1    $f20, 0($8)
    lwc1    $f21, 4($8)
    li      $12, 2
0:  lwc1    $f0, 0($4)
    move    $13, $5
    sll     $14, $7, 2
    addu    $14, $5, $14
    b       2f
    move    $15, $6
1:  lwc1    $f0, 0($13)
    c.lt.s  $f0, $f20
    nop
    bc1t    3f
    nop
2:  \op
    lwc1    $f4, 0($13)
    mul.s   $f5, $f4, $f3
    swc1    $f5, 0($15)
3:  addiu   $13, $13, 4
    beq     $13, $14, 8f
    addiu   $15, $15, 4
    b       1b
    nop
8:  addiu   $12, $12, -1
    bnez    $12, 0b
    nop
9:
END \name
.endm

MID_WAY mw_divide, "div.s $f3, $f21, $f0"
MID_WAY mw_root, "sqrt.s $f3, $f0"
