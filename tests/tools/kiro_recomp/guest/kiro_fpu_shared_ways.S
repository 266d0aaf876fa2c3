# Rotated float loops whose ways past the return share their work: a side block whose jump back does arithmetic
# in its slot; two sign choices whose ways end with the same product before their shared tail, and a clamp past
# the return reached from two tests whose likely slots do the clamp's work. a0: parameters; a1: inputs; a2:
# outputs; a3: passes.
#include "kiro_asm.h"

# A loop of a3 passes over words: t1 holds the inputs' end.
.macro WAYS_START
    blez    $7, 9f
    sll     $9, $7, 2
    addu    $9, $5, $9
.endm

# out = x < p0 ? (x p1 + p2) p1 : x p2, the side way's last product in its jump's slot.
FN w_slot
    WAYS_START
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    lwc1    $f22, 8($4)
1:  lwc1    $f0, 0($5)
    c.lt.s  $f0, $f20
    nop
    bc1t    5f
    nop
    mul.s   $f4, $f0, $f22
2:  swc1    $f4, 0($6)
    addiu   $5, $5, 4
    bne     $5, $9, 1b
    addiu   $6, $6, 4
9:  jr      $31
    nop
5:  mul.s   $f4, $f0, $f21
    add.s   $f4, $f4, $f22
    b       2b
    mul.s   $f4, $f4, $f21
    .end w_slot

# y = (|x| + p2) p2 with x's sign put back on the way past the return (both ways end with that product), then
# y clamped to [p0, p1] by a reflection past the return: (p0 - y or y - p1) p2 + y, times p2.
FN w_signs
    WAYS_START
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    lwc1    $f22, 8($4)
    mtc1    $0, $f23
1:  lwc1    $f0, 0($5)
    c.lt.s  $f0, $f23
    nop
    bc1t    5f
    nop
    add.s   $f1, $f0, $f22
    mul.s   $f1, $f1, $f22
2:  c.lt.s  $f1, $f20
    nop
    bc1tl   6f
    sub.s   $f2, $f20, $f1
    c.lt.s  $f21, $f1
    nop
    bc1tl   6f
    sub.s   $f2, $f1, $f21
    mov.s   $f2, $f1
3:  swc1    $f2, 0($6)
    addiu   $5, $5, 4
    bne     $5, $9, 1b
    addiu   $6, $6, 4
9:  jr      $31
    nop
5:  neg.s   $f3, $f0
    add.s   $f1, $f3, $f22
    b       2b
    mul.s   $f1, $f1, $f22
6:  mul.s   $f2, $f2, $f22
    add.s   $f2, $f2, $f1
    b       3b
    mul.s   $f2, $f2, $f22
    .end w_signs

# Inputs below p0 skipped; x' = x + p2, reflected below p0 past the return, and v = x' p3 + p2: the way above p1
# computes x' p3 in a likely branch's slot that skips the same product, the way below in its jump's slot, the way
# between falls through it. out = x', v.
FN w_bounce
    WAYS_START
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    lwc1    $f22, 8($4)
    lwc1    $f23, 12($4)
1:  lwc1    $f0, 0($5)
    c.lt.s  $f0, $f20
    nop
    bc1t    6f
    add.s   $f1, $f0, $f22
    c.lt.s  $f21, $f1
    nop
    bc1tl   3f
    mul.s   $f2, $f1, $f23
    c.lt.s  $f1, $f20
    nop
    bc1t    5f
    nop
    mul.s   $f2, $f1, $f23
3:  add.s   $f2, $f2, $f22
    swc1    $f1, 0($6)
    swc1    $f2, 4($6)
6:  addiu   $5, $5, 4
    bne     $5, $9, 1b
    addiu   $6, $6, 8
9:  jr      $31
    nop
5:  sub.s   $f1, $f20, $f1
    b       3b
    mul.s   $f2, $f1, $f23
    .end w_bounce
