# Counted loops of FPU arithmetic whose passes do not feed one another, the shapes whose checked copy runs
# four passes side by side: products, sums, differences, ABS and NEG of loaded values and of registers no
# pass writes, choices by a compare (a clamp, likely branches, a store only some passes make), an update in
# place, and a pass that reads what the one before stored (which must run pass by pass).
# a0: the operands (its first two words are the bounds f20 and f21, which no pass writes); a1: the results;
# a2: the pass count. Past the loop each probe stores f1-f8 behind the results.
#include "kiro_asm.h"

.macro BOUNDS
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    addiu   $4, $4, 8
.endm

.macro LAST
    swc1    $f1, 0($5)
    swc1    $f2, 4($5)
    swc1    $f3, 8($5)
    swc1    $f4, 12($5)
    swc1    $f5, 16($5)
    swc1    $f6, 20($5)
    swc1    $f7, 24($5)
    swc1    $f8, 28($5)
.endm

# Per pass (a, b, c): a * b + c, a - b, |a - b| * f20, -(c * f21) + a.
FN f_lanes_arith
    BOUNDS
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    mul.s   $f4, $f1, $f2
    sub.s   $f5, $f1, $f2
    add.s   $f4, $f4, $f3
    abs.s   $f6, $f5
    mul.s   $f6, $f6, $f20
    mul.s   $f7, $f3, $f21
    neg.s   $f7, $f7
    add.s   $f7, $f7, $f1
    swc1    $f4, 0($5)
    swc1    $f5, 4($5)
    swc1    $f6, 8($5)
    swc1    $f7, 12($5)
    addiu   $4, $4, 12
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 16
    LAST
END f_lanes_arith

# gcc's clamp of a * b + c to [f20, f21], the low bound's branch forward over the high bound's choice.
FN f_lanes_clamp
    BOUNDS
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    mul.s   $f4, $f1, $f2
    add.s   $f4, $f4, $f3
    c.lt.s  $f4, $f20
    bc1t    2f
    mov.s   $f5, $f20
    c.lt.s  $f21, $f4
    bc1f    2f
    mov.s   $f5, $f4
    mov.s   $f5, $f21
2:  swc1    $f5, 0($5)
    swc1    $f4, 4($5)
    addiu   $4, $4, 12
    addiu   $5, $5, 8
    addiu   $6, $6, -1
    bgtz    $6, 1b
    nop
    LAST
END f_lanes_clamp

# Likely choices with arithmetic in their slots and past them, and a store that only passes with a < b make:
# a < b ? (f4 = a * c, stored) : f4 = b - c; then c <= a ? nothing : f5 = a + b; f6 = f5 == f20 ? a : b.
FN f_lanes_likely
    BOUNDS
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    mov.s   $f4, $f21
    mov.s   $f5, $f20
    c.lt.s  $f1, $f2
    bc1fl   2f
    sub.s   $f4, $f2, $f3
    mul.s   $f4, $f1, $f3
    swc1    $f4, 8($5)
2:  c.le.s  $f3, $f1
    bc1tl   3f
    nop
    add.s   $f5, $f1, $f2
3:  mov.s   $f6, $f1
    c.eq.s  $f5, $f20
    bc1t    4f
    nop
    mov.s   $f6, $f2
4:  swc1    $f4, 0($5)
    swc1    $f5, 4($5)
    swc1    $f6, 12($5)
    addiu   $4, $4, 12
    addiu   $5, $5, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    nop
    LAST
END f_lanes_likely

# In place, a1 unused: (a, b) becomes (a * f20 + b, a - b), off one base that steps by 8.
FN f_lanes_in_place
    BOUNDS
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    mul.s   $f3, $f1, $f20
    add.s   $f3, $f3, $f2
    sub.s   $f4, $f1, $f2
    swc1    $f3, 0($4)
    swc1    $f4, 4($4)
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $4, $4, 8
    LAST
END f_lanes_in_place

# Each pass reads the word the pass before stored: x[i + 1] = x[i] * f20 + x[i + 1], pass by pass.
FN f_lanes_chain
    BOUNDS
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    mul.s   $f3, $f1, $f20
    add.s   $f3, $f3, $f2
    swc1    $f3, 4($4)
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $4, $4, 4
    LAST
END f_lanes_chain

# Up to an end address, as gcc counts: (a * b + f20, a * f21) per pass, the operands' base the counter.
FN f_lanes_to_end
    BOUNDS
    sll     $6, $6, 3
    addu    $6, $6, $4
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    addiu   $4, $4, 8
    mul.s   $f3, $f1, $f2
    mul.s   $f4, $f1, $f21
    add.s   $f3, $f3, $f20
    swc1    $f3, 0($5)
    swc1    $f4, 4($5)
    bne     $4, $6, 1b
    addiu   $5, $5, 8
    LAST
END f_lanes_to_end

# Running sums over consecutive words: f8 += a * b and f9 -= a, f9 starting from f21 and f8 from zero.
FN f_lanes_sums
    BOUNDS
    mtc1    $0, $f8
    mov.s   $f9, $f21
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 0($5)
    addiu   $4, $4, 4
    addiu   $5, $5, 4
    mul.s   $f3, $f1, $f2
    sub.s   $f9, $f9, $f1
    swc1    $f3, -4($5)
    addiu   $6, $6, -1
    bgtz    $6, 1b
    add.s   $f8, $f3, $f8
    LAST
    swc1    $f9, 32($5)
END f_lanes_sums

# A sum that the pass also stores runs pass by pass: f8 += a, stored each pass.
FN f_lanes_sum_seen
    BOUNDS
    mov.s   $f8, $f20
1:  lwc1    $f1, 0($4)
    add.s   $f8, $f8, $f1
    swc1    $f8, 0($5)
    addiu   $4, $4, 4
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 4
    LAST
END f_lanes_sum_seen

# Records of four words, one pass each, three of them read from the second on: (y * f20 + z, w - y * f21).
FN f_lanes_records
    BOUNDS
1:  lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    lwc1    $f4, 12($4)
    mul.s   $f5, $f2, $f20
    mul.s   $f6, $f2, $f21
    add.s   $f5, $f5, $f3
    sub.s   $f6, $f4, $f6
    swc1    $f5, 0($5)
    swc1    $f6, 4($5)
    addiu   $4, $4, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 8
    LAST
END f_lanes_records
