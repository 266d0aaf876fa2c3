# Runs of FPU instructions inside loops, where the registers live in the function's locals: the generated
# code's fast paths, their slow paths and FCR31 across the steps of a run and across passes.
#include "kiro_asm.h"

# a0: a2 groups of four operands (a, b, c, d); a1: a2 groups of eight words: p = a*b, s = p+c, t = s-d,
# t*t, FCR31 after q = a/s and c.lt.s t, c, after c.eq.s s, d and after c.le.s p, a, and q.
FN f_runs
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    lwc1    $f4, 12($4)
    mul.s   $f5, $f1, $f2
    add.s   $f6, $f5, $f3
    sub.s   $f7, $f6, $f4
    mul.s   $f8, $f7, $f7
    div.s   $f9, $f1, $f6
    c.lt.s  $f7, $f3
    cfc1    $2, $31
    c.eq.s  $f6, $f4
    cfc1    $3, $31
    c.le.s  $f5, $f1
    cfc1    $7, $31
    swc1    $f5, 0($5)
    swc1    $f6, 4($5)
    swc1    $f7, 8($5)
    swc1    $f8, 12($5)
    sw      $2, 16($5)
    sw      $3, 20($5)
    sw      $7, 24($5)
    swc1    $f9, 28($5)
    addiu   $4, $4, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 32
END f_runs

# The accumulator, roots, sign changes and conversion in a loop that keeps ACC across passes (set to +0
# first). a0, a2 as for f_runs; a1: a2 groups of seventeen words: with p, s, t as there and ACC += a*b,
# f10 = ACC - c*d, ACC -= t*d, ACC, FCR31; ACC = a+c, f12 = ACC + b*d; ACC = p-s, ACC + a*b; sqrt(s) and
# FCR31, a / sqrt(t) and FCR31, |t|, -s, cvt.w.s s, |t| + -s, the two roots' product, f10 + f12, the
# converted word times b and FCR31; then ACC = t*t + p*s for the next pass.
FN f_acc_runs
    mtc1    $0, $f0
    mula.s  $f0, $f0
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    lwc1    $f4, 12($4)
    mul.s   $f5, $f1, $f2
    add.s   $f6, $f5, $f3
    sub.s   $f7, $f6, $f4
    madda.s $f1, $f2
    msub.s  $f10, $f3, $f4
    msuba.s $f7, $f4
    madd.s  $f11, $f0, $f0
    cfc1    $2, $31
    adda.s  $f1, $f3
    madd.s  $f12, $f2, $f4
    suba.s  $f5, $f6
    madd.s  $f13, $f1, $f2
    mula.s  $f7, $f7
    madda.s $f5, $f6
    .word   0x46060384                  # sqrt.s $f14 of ft = $f6 (the assembler puts it in fs)
    cfc1    $3, $31
    rsqrt.s $f15, $f1, $f7
    cfc1    $7, $31
    abs.s   $f16, $f7
    neg.s   $f17, $f6
    trunc.w.s $f18, $f6
    add.s   $f19, $f16, $f17
    mul.s   $f20, $f14, $f15
    add.s   $f21, $f10, $f12
    mul.s   $f22, $f18, $f2
    cfc1    $8, $31
    swc1    $f10, 0($5)
    swc1    $f11, 4($5)
    swc1    $f12, 8($5)
    swc1    $f13, 12($5)
    swc1    $f14, 16($5)
    swc1    $f15, 20($5)
    swc1    $f16, 24($5)
    swc1    $f17, 28($5)
    swc1    $f18, 32($5)
    swc1    $f19, 36($5)
    swc1    $f20, 40($5)
    swc1    $f21, 44($5)
    swc1    $f22, 48($5)
    sw      $2, 52($5)
    sw      $3, 56($5)
    sw      $7, 60($5)
    sw      $8, 64($5)
    addiu   $4, $4, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 68
END f_acc_runs

# A loop whose side path, placed past the loop's end, rejoins its body: v0 = the integer sum of a0's a1
# words, each word w counting 2w when it is odd; f0 = the float sum of the words' values (cvt.s.w), also
# in a register that the side path does not name.
FN f_side_path
    move    $2, $0
    mtc1    $0, $f0
1:  lw      $8, 0($4)
    andi    $9, $8, 1
    bne     $9, $0, 3f
    nop
2:  addu    $2, $2, $8
    mtc1    $8, $f2
    cvt.s.w $f2, $f2
    add.s   $f0, $f0, $f2
    addiu   $5, $5, -1
    bgtz    $5, 1b
    addiu   $4, $4, 4
    mfc1    $3, $f0
    jr      $31
    nop
3:  b       2b
    addu    $2, $2, $8
    .end f_side_path

# Dot products in a loop whose checked copy counts its passes and holds FCR31 in a local: a0: a2 entries of
# a3 pairs (a, b); a1: a2 groups of three words: the sum of the entry's products, its last product and
# FCR31 after it, which is then set to 0. Every pass adds t1 to t0 first, trapping on overflow (form 0).
# Forms 1 and 2 can neither fault nor reach the host between their checkpoints: the sum is the last step of
# every pass that writes O and U, in the back branch's slot (1) or before the counter's step, the pointer's
# step in the slot (2); after each entry's loop t0 += t1, trapping on overflow, before FCR31 is read.
.macro DOT_RUNS form
1:  mtc1    $0, $f0
    move    $10, $7
2:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
.if \form == 2
    mul.s   $f1, $f1, $f2
    add.s   $f0, $f0, $f1
    addiu   $10, $10, -1
    bne     $10, $0, 2b
    addiu   $4, $4, 8
.else
.if \form == 0
    add     $8, $8, $9
.endif
    addiu   $10, $10, -1
    addiu   $4, $4, 8
    mul.s   $f1, $f1, $f2
    bne     $10, $0, 2b
    add.s   $f0, $f0, $f1
.endif
.if \form != 0
    add     $8, $8, $9
.endif
    cfc1    $2, $31
    swc1    $f0, 0($5)
    swc1    $f1, 4($5)
    sw      $2, 8($5)
    ctc1    $0, $31
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 12
.endm
FN f_dot_runs
    DOT_RUNS 0
END f_dot_runs
FN f_quiet_dot_runs
    DOT_RUNS 1
END f_quiet_dot_runs
FN f_quiet_dot_runs_step_last
    DOT_RUNS 2
END f_quiet_dot_runs_step_last

# FCR31 read between two steps: a0: a, b, c; a1: FCR31 after a+a, b*c and (b*c)+c, then the three results.
FN f_flags_seen
    lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    add.s   $f4, $f1, $f1
    cfc1    $2, $31
    mul.s   $f5, $f2, $f3
    cfc1    $3, $31
    add.s   $f6, $f5, $f3
    cfc1    $7, $31
    sw      $2, 0($5)
    sw      $3, 4($5)
    sw      $7, 8($5)
    swc1    $f4, 12($5)
    swc1    $f5, 16($5)
    swc1    $f6, 20($5)
END f_flags_seen

# FCR31 across a call: a0: a, b; a1: FCR31 as the callee sees it after a+a, then as the callee leaves it
# after b+b. The caller's loop runs twice, so the flags also cross a loop and a call in it.
FN f_flags_across_call
    addiu   $29, $29, -16
    sw      $31, 0($29)
    sw      $16, 4($29)
    move    $16, $5
    lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    li      $8, 2
1:  add.s   $f3, $f1, $f1
    jal     f_flags_callee
    addiu   $8, $8, -1
    sw      $2, 0($16)
    cfc1    $3, $31
    sw      $3, 4($16)
    bne     $8, $0, 1b
    addiu   $16, $16, 8
    lw      $16, 4($29)
    lw      $31, 0($29)
    addiu   $29, $29, 16
END f_flags_across_call
FN f_flags_callee
    cfc1    $2, $31
    add.s   $f4, $f2, $f2
END f_flags_callee

# Products and sums whose exact results the recompiler can know from what it knows of their operands (words
# of few bits converted, constants from read-only data, values on a common grid), beside ones just past
# those bounds. a0: a2 words w; a1: a2 groups of fourteen words:
#   (w & 0xFF) / 32 - 2                 (w >> 8) / 32 + 2 (25 bits)       (w >> 9) / 32 + 2 (24 bits)
#   (w & 0xFFF) * (w >> 20) (24 bits)   (w & 0x1FFF) * (w >> 19) (26)     (w & 0xFF) / 32 * 2^-122
#   w * 2^96, FCR31                     w * 2^98, FCR31                   w / 8
#   -(w & 0xFF) + -(w & 0xFF), FCR31    w >> 7 converted (25 bits)
    .section .rodata
    .align 2
k_exact:
    .word 0x3D000000, 0x40000000, 0x02800000, 0x6F800000, 0x70800000, 0x3E000000
    .text
FN f_exact_runs
    lui     $8, %hi(k_exact)
    addiu   $8, $8, %lo(k_exact)
    lwc1    $f20, 0($8)
    lwc1    $f21, 4($8)
    lwc1    $f22, 8($8)
    lwc1    $f23, 12($8)
    lwc1    $f24, 16($8)
    lwc1    $f25, 20($8)
1:  lw      $2, 0($4)
    andi    $3, $2, 0xFF
    srl     $7, $2, 8
    srl     $9, $2, 9
    andi    $10, $2, 0xFFF
    srl     $11, $2, 20
    andi    $12, $2, 0x1FFF
    srl     $13, $2, 19
    srl     $25, $2, 7
    mtc1    $3, $f1
    mtc1    $7, $f2
    mtc1    $9, $f3
    mtc1    $2, $f4
    mtc1    $10, $f5
    mtc1    $11, $f6
    mtc1    $12, $f7
    mtc1    $13, $f8
    mtc1    $25, $f29
    cvt.s.w $f1, $f1
    cvt.s.w $f2, $f2
    cvt.s.w $f3, $f3
    cvt.s.w $f4, $f4
    cvt.s.w $f5, $f5
    cvt.s.w $f6, $f6
    cvt.s.w $f7, $f7
    cvt.s.w $f8, $f8
    cvt.s.w $f29, $f29
    mul.s   $f9, $f1, $f20
    sub.s   $f10, $f9, $f21
    mul.s   $f11, $f2, $f20
    add.s   $f12, $f11, $f21
    mul.s   $f13, $f3, $f20
    add.s   $f14, $f13, $f21
    mul.s   $f15, $f5, $f6
    mul.s   $f16, $f7, $f8
    mul.s   $f17, $f9, $f22
    mul.s   $f18, $f4, $f23
    cfc1    $14, $31
    mul.s   $f19, $f4, $f24
    cfc1    $15, $31
    mul.s   $f26, $f4, $f25
    neg.s   $f27, $f1
    add.s   $f28, $f27, $f27
    cfc1    $24, $31
    swc1    $f10, 0($5)
    swc1    $f12, 4($5)
    swc1    $f14, 8($5)
    swc1    $f15, 12($5)
    swc1    $f16, 16($5)
    swc1    $f17, 20($5)
    swc1    $f18, 24($5)
    sw      $14, 28($5)
    swc1    $f19, 32($5)
    sw      $15, 36($5)
    swc1    $f26, 40($5)
    swc1    $f28, 44($5)
    sw      $24, 48($5)
    swc1    $f29, 52($5)
    addiu   $4, $4, 4
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 56
END f_exact_runs

# Products of any value by powers of two from read-only data. a0: a2 words w; a1: a2 groups of three words:
# the float of w's bits * 2^98, the same / 8, FCR31.
FN f_scaled_runs
    lui     $8, %hi(k_exact)
    addiu   $8, $8, %lo(k_exact)
    lwc1    $f24, 16($8)
    lwc1    $f25, 20($8)
1:  lw      $2, 0($4)
    mtc1    $2, $f30
    mul.s   $f31, $f30, $f24
    mul.s   $f30, $f30, $f25
    cfc1    $25, $31
    swc1    $f31, 0($5)
    swc1    $f30, 4($5)
    sw      $25, 8($5)
    addiu   $4, $4, 4
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 12
END f_scaled_runs

# Sums whose operands' signs the recompiler knows from the operations that made them: squares, magnitudes,
# negations and roots, and a compare between them whose condition picks a word. a0: a2 pairs of words x, y;
# a1: a2 groups of seven words:
#   x*x + y*y, FCR31     |x| - -|y|     sqrt(|x|) + (x*x + y*y)     -(x*x) + -|y|, FCR31
#   the fourth word if the third is at most the second, else the first
FN f_one_sign_runs
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    mul.s   $f3, $f1, $f1
    mul.s   $f4, $f2, $f2
    add.s   $f5, $f3, $f4
    cfc1    $2, $31
    abs.s   $f6, $f1
    abs.s   $f7, $f2
    neg.s   $f7, $f7
    sub.s   $f8, $f6, $f7
    .word   0x46060384          # sqrt.s $f14, $f6 (the root reads ft)
    add.s   $f15, $f14, $f5
    neg.s   $f16, $f3
    add.s   $f17, $f16, $f7
    cfc1    $3, $31
    c.le.s  $f15, $f8
    mov.s   $f18, $f5
    bc1tl   2f
    mov.s   $f18, $f17
2:  swc1    $f5, 0($5)
    sw      $2, 4($5)
    swc1    $f8, 8($5)
    swc1    $f15, 12($5)
    swc1    $f17, 16($5)
    sw      $3, 20($5)
    swc1    $f18, 24($5)
    addiu   $4, $4, 8
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 28
END f_one_sign_runs

# The nest itself (see DOT_NEST): lane loop at 1, inner loop at 2.
.macro NEST_LANES form
1:  mtc1    $0, $f0
    move    $18, $6
    move    $3, $10
.if \form == 1
2:  lwc1    $f2, 0($18)
    lwc1    $f1, 0($3)
    addiu   $18, $18, 64
    addiu   $3, $3, 4
    mul.s   $f3, $f2, $f1
    bne     $17, $3, 2b
    add.s   $f0, $f3, $f0
.else
2:  lwc1    $f1, 0($3)
    lwc1    $f2, 0($18)
    addiu   $3, $3, 4
    addiu   $18, $18, 64
    mul.s   $f1, $f1, $f2
    bne     $17, $3, 2b
    add.s   $f0, $f0, $f1
.endif
    addiu   $4, $4, 1
    swc1    $f0, 0($5)
.if \form == 2
    addiu   $6, $6, 8
    bne     $4, $13, 1b
    addiu   $5, $5, 8
.else
    addiu   $6, $6, 4
    bne     $4, $13, 1b
    addiu   $5, $5, 4
.endif
.endm

# Dot products of one row of A with the columns of B (rows of 64 bytes), as gcc builds a matrix product's
# loop nest: a0 = A, a1 = B, a2 = out, a3: lanes, K (the passes of each lane's sum), the result block. Each
# lane sums the K products of A's row with its column, stores the sum and steps out and B's column on by 4
# (form 0). Form 1 keeps the product in f3, multiplies and sums in the other operand order and loads and
# steps B before A; form 2 steps out and the column by 8. The result block takes what the nest leaves: v1,
# s2, a0, a1, a2, f0, f1, f2, f3 and FCR31; v0 is the last sum.
.macro DOT_NEST form
    addiu   $29, $29, -16
    sd      $17, 0($29)
    sd      $18, 8($29)
    lw      $13, 0($7)
    lw      $8, 4($7)
    lw      $11, 8($7)
    move    $10, $4
    sll     $8, $8, 2
    addu    $17, $4, $8
    move    $8, $5
    move    $5, $6
    move    $6, $8
    move    $4, $0
    NEST_LANES \form
    cfc1    $8, $31
    sw      $3, 0($11)
    sw      $18, 4($11)
    sw      $4, 8($11)
    sw      $5, 12($11)
    sw      $6, 16($11)
    swc1    $f0, 20($11)
    swc1    $f1, 24($11)
    swc1    $f2, 28($11)
    swc1    $f3, 32($11)
    sw      $8, 36($11)
    mfc1    $2, $f0
    ld      $17, 0($29)
    ld      $18, 8($29)
    addiu   $29, $29, 16
.endm
FN f_dot_nest
    DOT_NEST 0
END f_dot_nest
FN f_dot_nest_apart
    DOT_NEST 1
END f_dot_nest_apart
FN f_dot_nest_wide
    DOT_NEST 2
END f_dot_nest_wide
# Form 0's nest row after row, as a matrix product's outer loop runs it: a0 = A, a1 = B, a2 = out, a3: the
# rows, the lanes, K and the step from one row of A to the next; out steps on by 64 bytes a row. v0 is the
# last sum. Loop passes come after each nest, so the countdown a nest leaves is where the next checkpoints
# fall.
FN f_dot_nests
    addiu   $29, $29, -16
    sd      $17, 0($29)
    sd      $18, 8($29)
    lw      $14, 0($7)
    lw      $13, 4($7)
    lw      $8, 8($7)
    lw      $25, 12($7)
    move    $10, $4
    sll     $8, $8, 2
    addu    $17, $4, $8
    move    $15, $5
    move    $12, $6
3:  move    $6, $15
    move    $5, $12
    move    $4, $0
    NEST_LANES 0
    addu    $10, $10, $25
    addu    $17, $17, $25
    addiu   $14, $14, -1
    bgtz    $14, 3b
    addiu   $12, $12, 64
    mfc1    $2, $f0
    ld      $17, 0($29)
    ld      $18, 8($29)
    addiu   $29, $29, 16
END f_dot_nests

# The steps both f_mixed_copies forms share: k and m into f20 and f21, then per pass a, b, c, d into f1-f4,
# p = k*a (f5), q = b*m (f6), s = p+q (f7), t = c-s (f8), u = t*d (f9), u+u (f10), w = u+u+k (f11).
.macro MIXED_STEPS
    lwc1    $f20, 0($7)
    lwc1    $f21, 4($7)
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    lwc1    $f4, 12($4)
    mul.s   $f5, $f20, $f1
    mul.s   $f6, $f2, $f21
    add.s   $f7, $f5, $f6
    sub.s   $f8, $f3, $f7
    mul.s   $f9, $f8, $f4
    add.s   $f10, $f9, $f9
    add.s   $f11, $f10, $f20
.endm

# Mixed steps on operands from memory and on two that no pass writes, which the loop's two copies (checked,
# and its own for bases the check refuses) must give alike. a0: a2 groups of four operands (a, b, c, d);
# a3: the two others (k, m); a1: a2 groups of nine words: p = k*a, q = b*m, s = p+q, t = c-s, u = t*d,
# w = (u+u)+k, x (|w| < c ? -t : |w|*a), FCR31 after w and at the pass's end.
FN f_mixed_copies
    MIXED_STEPS
    cfc1    $3, $31
    abs.s   $f12, $f11
    c.lt.s  $f12, $f3
    neg.s   $f13, $f8
    bc1t    2f
    mov.s   $f14, $f13
    mul.s   $f14, $f12, $f1
2:  cfc1    $2, $31
    swc1    $f5, 0($5)
    swc1    $f6, 4($5)
    swc1    $f7, 8($5)
    swc1    $f8, 12($5)
    swc1    $f9, 16($5)
    swc1    $f11, 20($5)
    swc1    $f14, 24($5)
    sw      $3, 28($5)
    sw      $2, 32($5)
    addiu   $4, $4, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 36
END f_mixed_copies

# The same steps without the compare and with FCR31 read only after the loop, so that a checked copy may
# count its passes, hold FCR31 in a local and leave O and U to the pass's last step, a product of operands
# that the earlier steps do not read; a1: a2 groups of eight words: p, q, s, t, u, |w|, -t, x = b*d.
FN f_mixed_copies_quiet
    MIXED_STEPS
    abs.s   $f12, $f11
    neg.s   $f13, $f8
    mul.s   $f14, $f2, $f4
    swc1    $f5, 0($5)
    swc1    $f6, 4($5)
    swc1    $f7, 8($5)
    swc1    $f8, 12($5)
    swc1    $f9, 16($5)
    swc1    $f12, 20($5)
    swc1    $f13, 24($5)
    swc1    $f14, 28($5)
    addiu   $4, $4, 16
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 32
END f_mixed_copies_quiet
