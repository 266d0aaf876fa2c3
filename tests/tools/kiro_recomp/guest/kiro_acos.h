# The rational arccosine of ik's shape, its constants loaded again in every pass off t0 ($8): -1, 1, c3, c2,
# c1, c0 of the arccosine, pi. a2 ($6): the pass's outputs.

# c0 + a (c1 + a (c2 - c3 a)) into f2, with c3 in f2 and a in the register given; c3 a stored at at($6).
.macro ACOS_POLY a, at
    mul.s   $f2, \a, $f2
    swc1    $f2, \at($6)
    lwc1    $f3, 12($8)
    sub.s   $f2, $f3, $f2
    mul.s   $f2, $f2, \a
    lwc1    $f3, 16($8)
    add.s   $f2, $f2, $f3
    mul.s   $f2, $f2, \a
    lwc1    $f3, 20($8)
    add.s   $f2, $f2, $f3
.endm

# The quotient q in f0 clamped to [-1, 1] by the reloaded limits; v = root(1 - a) (c0 + a (c1 + a (c2 - c3 a)))
# into f5 for a = q not below zero, else on to 5f.
.macro ACOS_CLAMPED at
    lwc1    $f20, 0($8)
    c.lt.s  $f0, $f20
    nop
    bc1tl   2f
    mov.s   $f0, $f20
2:  lwc1    $f21, 4($8)
    c.lt.s  $f21, $f0
    nop
    bc1tl   3f
    mov.s   $f0, $f21
3:  mtc1    $0, $f7
    c.lt.s  $f0, $f7
    nop
    bc1t    5f
    lwc1    $f2, 8($8)
    ACOS_POLY $f0, \at
    lwc1    $f4, 4($8)
    sub.s   $f4, $f4, $f0
    .word   0x46040144              # sqrt.s $f5, $f4
    mul.s   $f5, $f5, $f2
.endm

# The block past the return for q below zero: pi - v of a = -q into f5, back to 4b.
.macro ACOS_NEGATIVE at
5:  neg.s   $f8, $f0
    ACOS_POLY $f8, \at
    lwc1    $f4, 4($8)
    add.s   $f4, $f4, $f0
    .word   0x46040144              # sqrt.s $f5, $f4
    mul.s   $f5, $f5, $f2
    lwc1    $f3, 24($8)
    b       4b
    sub.s   $f5, $f3, $f5
.endm
