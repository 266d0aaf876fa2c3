# A loop whose pass calls a leaf with a branch straight to the BC1 of a later compare, over that compare: on
# that way the BC1 reads the condition the earlier compare left. a0: parameters; a1: inputs; a2: outputs;
# a3: passes.
#include "kiro_asm.h"

# f12: x, f13: lo, f14: hi; a1: whether to skip. v0: x < lo where a1 is set, else x < hi.
FN cj_below
    c.lt.s  $f12, $f13
    bnez    $5, 1f
    nop
    c.lt.s  $f12, $f14
    nop
1:  bc1t    2f
    nop
    jr      $31
    move    $2, $0
2:  jr      $31
    li      $2, 1
END cj_below

# k: lo, hi, a weight. Per pass one input word x (its bit 4 the skip): out = the leaf's v0; after the passes
# the sum of x * weight.
FN cj_count
    lwc1    $f13, 0($4)
    lwc1    $f14, 4($4)
    lwc1    $f15, 8($4)
    mtc1    $0, $f1
    blez    $7, 9f
    addiu   $29, $29, -8
    sw      $31, 0($29)
    sll     $7, $7, 2
    addu    $10, $5, $7
    move    $8, $5
    move    $9, $6
1:  lwc1    $f12, 0($8)
    lw      $5, 0($8)
    andi    $5, $5, 16
    mul.s   $f0, $f12, $f15
    jal     cj_below
    add.s   $f1, $f1, $f0
    sw      $2, 0($9)
    addiu   $8, $8, 4
    bne     $8, $10, 1b
    addiu   $9, $9, 4
    lw      $31, 0($29)
9:  addiu   $29, $29, 8
    swc1    $f1, 0($9)
END cj_count
