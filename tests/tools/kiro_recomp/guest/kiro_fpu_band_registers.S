# A loop whose first divisor comes in a register, tested at the way in against the band of its range: the
# pass's two inputs times the quotient, so that a first divisor past the band's high end takes the product of
# two words at its low end below 2^-126. a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

    .section .rodata
    .align 2
# 1/8, -1/8, 1, parked in general registers as gcc parks them.
k_band_registers:
    .word 0x3E000000, 0xBE000000, 0x3F800000
    .text

# k: the first divisor d. A pass: out = x (c / d) y with c = 1; then d = x y - z w from the pass's four inputs,
# round by the first test where d <= -1/8, by the second where d >= 1/8, else with d = c.
FN b_divisor
    blez    $7, 9f
    lui     $8, %hi(k_band_registers)
    addiu   $8, $8, %lo(k_band_registers)
    lwc1    $f1, 0($8)
    mfc1    $9, $f1
    lwc1    $f1, 4($8)
    mfc1    $10, $f1
    lwc1    $f1, 8($8)
    mfc1    $11, $f1
    lwc1    $f0, 0($4)
    sll     $7, $7, 4
    addu    $14, $5, $7
1:  mtc1    $11, $f2
    div.s   $f3, $f2, $f0
    lwc1    $f4, 0($5)
    lwc1    $f5, 4($5)
    lwc1    $f6, 8($5)
    lwc1    $f7, 12($5)
    mul.s   $f8, $f4, $f3
    mul.s   $f8, $f8, $f5
    addiu   $5, $5, 16
    swc1    $f8, 0($6)
    beq     $5, $14, 9f
    addiu   $6, $6, 4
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
9:
END b_divisor
