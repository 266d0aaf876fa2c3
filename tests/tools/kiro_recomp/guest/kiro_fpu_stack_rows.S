# A rigid body's inertia in world space in gcc's shape: a 3x3 of the item's four words stored on the stack, then
# R * diag(d) * R^T through a row loop holding a column loop (both kept as loops), the rows and columns loaded
# back through pointers stepped from sp, the results stored into the item through a pointer built from the
# item's and stepped by the nest, three of them loaded back off the item's own pointer: every other load of the
# pass lies in the item, so only with those loads taking the stored words does the way in's scan hold.
#include "kiro_asm.h"

# For i < n (a0 k, a1 in: items of stride bytes, w x y z d0 d1 d2 and m[9]; a2 out):
# m[3r + c] = sum_j rot[3r + j] * d[j] * rot[3c + j]; out[i] = m[0] + m[4] * m[8].
# (stride = 2^hi - 2^lo)
.macro ROWS name, stride, hi, lo
FN \name
    blez    $7, 9f
    nop
    addiu   $29, $29, -64
    sll     $24, $7, \hi
    sll     $25, $7, \lo
    subu    $24, $24, $25
    addu    $24, $5, $24           # the items' end
    addiu   $9, $29, 52            # the columns' end
    li      $10, 9
1:  lwc1    $f13, 12($5)
    lwc1    $f6, 4($5)
    lwc1    $f0, 8($5)
    lwc1    $f5, 0($5)
    mul.s   $f2, $f13, $f13
    mul.s   $f14, $f6, $f6
    mul.s   $f1, $f0, $f0
    mul.s   $f4, $f6, $f0
    mul.s   $f3, $f6, $f13
    mul.s   $f17, $f5, $f13
    mul.s   $f16, $f5, $f0
    mul.s   $f15, $f5, $f6
    mul.s   $f7, $f0, $f13
    add.s   $f8, $f1, $f2
    add.s   $f9, $f2, $f14
    add.s   $f10, $f1, $f14
    sub.s   $f11, $f4, $f17
    add.s   $f12, $f3, $f16
    add.s   $f4, $f4, $f17
    sub.s   $f18, $f7, $f15
    sub.s   $f3, $f3, $f16
    add.s   $f7, $f7, $f15
    swc1    $f8, 16($29)
    swc1    $f11, 20($29)
    swc1    $f12, 24($29)
    swc1    $f4, 28($29)
    swc1    $f9, 32($29)
    swc1    $f18, 36($29)
    swc1    $f3, 40($29)
    swc1    $f7, 44($29)
    swc1    $f10, 48($29)
    lwc1    $f17, 16($5)
    lwc1    $f16, 20($5)
    lwc1    $f6, 24($5)
    addiu   $8, $5, 28             # the item's m
    addiu   $11, $29, 16           # the row
    move    $12, $0
2:  lwc1    $f5, 0($11)
    lwc1    $f4, 4($11)
    lwc1    $f3, 8($11)
    mul.s   $f5, $f17, $f5
    mul.s   $f4, $f16, $f4
    mul.s   $f3, $f6, $f3
    move    $13, $8                # the row's results
    addiu   $3, $29, 16            # the column
3:  lwc1    $f0, 0($3)
    lwc1    $f2, 4($3)
    lwc1    $f1, 8($3)
    mul.s   $f0, $f5, $f0
    mul.s   $f2, $f4, $f2
    mul.s   $f1, $f3, $f1
    addiu   $13, $13, 4
    addiu   $3, $3, 12
    add.s   $f0, $f0, $f2
    add.s   $f0, $f0, $f1
    bne     $9, $3, 3b
    swc1    $f0, -4($13)
    addiu   $12, $12, 3
    addiu   $11, $11, 12
    bne     $12, $10, 2b
    addiu   $8, $8, 12
    lwc1    $f0, 28($5)
    lwc1    $f1, 44($5)
    lwc1    $f2, 60($5)
    mul.s   $f1, $f1, $f2
    add.s   $f0, $f0, $f1
    swc1    $f0, 0($6)
    addiu   $5, $5, \stride
    bne     $5, $24, 1b
    addiu   $6, $6, 4
    addiu   $29, $29, 64
9:  END \name
.endm

ROWS sr_rows, 64, 7, 6
# Items of fifteen words: each pass's m[8] is the next item's w, which no scan on the way in covers.
ROWS sr_rows_over, 60, 6, 2
