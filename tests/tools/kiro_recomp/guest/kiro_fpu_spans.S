# Float loops whose compares and branches bound the values past them: a quotient (its divisor may be a zero)
# clamped to [-1, 1], then a polynomial of it and the root of one less its square; a value clamped between two
# parameters; a value clamped to [-1/2, 1/2] and moved away from zero by a constant. The clamps branch over a
# move, likely or not, with compares either way round. a0: parameters; a1: inputs; a2: outputs; a3: passes.
#include "kiro_asm.h"

    .section .rodata
    .align 2
k_spans:
    .word 0xBF800000, 0x3F800000, 0x3E000000, 0x3E800000, 0x3F000000, 0x3F400000, 0x40800000, 0x40000000
    .text

# A loop of a3 passes whose inputs step by 1 << shift bytes: t0 holds k_spans, t1 the inputs' end.
.macro SPANS_START shift
    blez    $7, 9f
    lui     $8, %hi(k_spans)
    addiu   $8, $8, %lo(k_spans)
    sll     $9, $7, \shift
    addu    $9, $5, $9
.endm
.macro SPANS_END in, out
    addiu   $5, $5, \in
    bne     $5, $9, 1b
    addiu   $6, $6, \out
9:
.endm

# out = p * k0, root(1 - q^2) * (3/4 + p): q = in[0] / in[1] clamped to [-1, 1], p = q (1/2 + q (1/4 - q / 8)).
FN s_clamp
    SPANS_START 3
    lwc1    $f20, 0($8)
    lwc1    $f21, 4($8)
    lwc1    $f22, 8($8)
    lwc1    $f23, 12($8)
    lwc1    $f24, 16($8)
    lwc1    $f25, 20($8)
    lwc1    $f26, 0($4)
1:  lwc1    $f0, 0($5)
    lwc1    $f1, 4($5)
    div.s   $f0, $f0, $f1
    c.lt.s  $f0, $f20
    nop
    bc1f    2f
    nop
    mov.s   $f0, $f20
2:  c.lt.s  $f21, $f0
    nop
    bc1tl   3f
    mov.s   $f0, $f21
3:  mul.s   $f2, $f0, $f22
    sub.s   $f2, $f23, $f2
    mul.s   $f2, $f2, $f0
    add.s   $f2, $f2, $f24
    mul.s   $f2, $f2, $f0
    mul.s   $f3, $f2, $f26
    swc1    $f3, 0($6)
    mul.s   $f4, $f0, $f0
    sub.s   $f4, $f21, $f4
    .word   0x46040144              # sqrt.s $f5, $f4
    add.s   $f6, $f2, $f25
    mul.s   $f5, $f5, $f6
    swc1    $f5, 4($6)
    SPANS_END 8, 8
END s_clamp

# out = (v + 2) (v - 1/2) + v k2: v = in * k2 clamped to [k0, k1] (k0 <= v kept, else k0; k1 < v: k1).
FN s_between
    SPANS_START 2
    lwc1    $f23, 28($8)
    lwc1    $f24, 16($8)
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    lwc1    $f22, 8($4)
1:  lwc1    $f0, 0($5)
    mul.s   $f0, $f0, $f22
    c.le.s  $f20, $f0
    nop
    bc1t    2f
    nop
    mov.s   $f0, $f20
2:  c.lt.s  $f21, $f0
    nop
    bc1f    3f
    nop
    mov.s   $f0, $f21
3:  add.s   $f1, $f0, $f23
    sub.s   $f2, $f0, $f24
    mul.s   $f1, $f1, $f2
    mul.s   $f3, $f0, $f22
    add.s   $f1, $f1, $f3
    swc1    $f1, 0($6)
    SPANS_END 4, 4
END s_between

# out = u u k0 (u - 4) u, root(1/4 - v): u = 4 + v, v = in clamped to [-1/2, 1/2] (not v <= 1/2: 1/2; v < -1/2:
# -1/2); what the root takes may be negative.
FN s_offset
    SPANS_START 2
    lwc1    $f23, 12($8)
    lwc1    $f20, 16($8)
    lwc1    $f22, 24($8)
    lwc1    $f26, 0($4)
    neg.s   $f21, $f20
1:  lwc1    $f0, 0($5)
    c.le.s  $f0, $f20
    nop
    bc1fl   2f
    mov.s   $f0, $f20
2:  c.lt.s  $f0, $f21
    nop
    bc1tl   3f
    mov.s   $f0, $f21
3:  add.s   $f1, $f0, $f22
    mul.s   $f2, $f1, $f1
    mul.s   $f2, $f2, $f26
    sub.s   $f3, $f1, $f22
    mul.s   $f2, $f2, $f3
    mul.s   $f2, $f2, $f1
    swc1    $f2, 0($6)
    sub.s   $f4, $f23, $f0
    .word   0x46040144              # sqrt.s $f5, $f4
    swc1    $f5, 4($6)
    SPANS_END 4, 8
END s_offset

# out = x x < k0 ? nothing : min(x > 0 ? x k1 : 0, k1) + x, in a pass whose first way skips the rest, with the
# product and its clamp in blocks past the return that go back into the body: the zero is moved into a register
# only the ways past the skip write.
FN s_skip
    SPANS_START 2
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
1:  lwc1    $f0, 0($5)
    mul.s   $f6, $f0, $f0
    c.lt.s  $f6, $f20
    nop
    bc1tl   3f
    addiu   $6, $6, 4
    mtc1    $0, $f4
    c.lt.s  $f4, $f0
    nop
    bc1t    5f
    nop
2:  add.s   $f5, $f4, $f0
    swc1    $f5, 0($6)
    addiu   $6, $6, 4
3:  addiu   $5, $5, 4
    bne     $5, $9, 1b
    nop
9:  jr      $31
    nop
5:  mul.s   $f4, $f0, $f21
    c.lt.s  $f21, $f4
    nop
    bc1f    2b
    nop
    b       2b
    mov.s   $f4, $f21
    .end s_skip

# out = q * 3/4, r * r, in[0] in[1]: q = in[0] / in[1] (a zero divisor gives the largest float, of exponent 255),
# r = root(|q|).
FN s_loose
    SPANS_START 3
    lwc1    $f20, 20($8)
1:  lwc1    $f0, 0($5)
    lwc1    $f1, 4($5)
    mul.s   $f5, $f0, $f1
    div.s   $f0, $f0, $f1
    mul.s   $f2, $f0, $f20
    swc1    $f2, 0($6)
    abs.s   $f3, $f0
    .word   0x460300C4              # sqrt.s $f3, $f3
    mul.s   $f4, $f3, $f3
    swc1    $f4, 4($6)
    swc1    $f5, 8($6)
    SPANS_END 8, 12
END s_loose
