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
