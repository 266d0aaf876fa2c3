# Loops that carry a float from pass to pass in a register and leave early where it meets a mark (so that the
# pass count is not the back branch's alone): a value scaled and added to each pass, s = s * g + in * h, which
# with a large scale grows past every range and with a small one and small inputs shrinks towards the least
# normal value; and a point that follows the one before it as that one has just moved, its pull clamped.
# a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

# A loop of a3 passes over one input word each: a3 becomes the inputs' end.
.macro CARRIED_START
    blez    $7, 9f
    sll     $7, $7, 2
    addu    $7, $5, $7
.endm
# The pass's end: f0 against the mark (fm), left where they are equal, else stored.
.macro CARRIED_END fm
    c.eq.s  $f0, \fm
    nop
    bc1t    9f
    addiu   $5, $5, 4
    swc1    $f0, 0($6)
    bne     $5, $7, 1b
    addiu   $6, $6, 4
9:
.endm

# k: g, h, the first s, the mark.
FN c_grow
    lwc1    $f2, 0($4)
    lwc1    $f3, 4($4)
    lwc1    $f0, 8($4)
    lwc1    $f4, 12($4)
    CARRIED_START
1:  lwc1    $f1, 0($5)
    mul.s   $f0, $f0, $f2
    mul.s   $f1, $f1, $f3
    add.s   $f0, $f0, $f1
    CARRIED_END $f4
END c_grow

# k: gain, rest, the pull's bound, the first point, the mark. d = (x - prev - rest) * gain clamped to
# [-most, most]; prev = x + d.
FN c_follow
    lwc1    $f4, 0($4)
    lwc1    $f5, 4($4)
    lwc1    $f2, 8($4)
    lwc1    $f0, 12($4)
    lwc1    $f6, 16($4)
    neg.s   $f3, $f2
    CARRIED_START
1:  lwc1    $f1, 0($5)
    sub.s   $f7, $f1, $f0
    sub.s   $f7, $f7, $f5
    mul.s   $f7, $f7, $f4
    c.lt.s  $f2, $f7
    nop
    bc1tl   2f
    mov.s   $f7, $f2
2:  c.lt.s  $f7, $f3
    nop
    bc1tl   3f
    mov.s   $f7, $f3
3:  add.s   $f0, $f1, $f7
    CARRIED_END $f6
END c_follow
