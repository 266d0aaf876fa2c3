# A loop that calls a leaf function of the program: the caller's locals that the leaf never names keep their
# values across the call (no load from the context), those it names come back as it left them.
#include "kiro_asm.h"

# Names a0, t0 and f1 (and ra): t0 = a0 + 7, f1 = t0's bits. It writes ra (its own value), so that the call
# stays a call rather than running in place.
FN lc_leaf
    addiu   $8, $4, 7
    mtc1    $8, $f1
    or      $31, $31, $0
    END lc_leaf

# a0 passes, each calling lc_leaf with t1, then summing into v0 what it wrote (t0, f1) and what it did not
# name (t2, a 64-bit value from a1 and a2, and f2 = a2's bits); the pass's other work keeps the loop's
# registers in locals across the call. v0: the sum.
FN lc_caller
    move    $16, $31
    move    $17, $4
    move    $9, $0
    dsll32  $10, $5, 0
    or      $10, $10, $6
    mtc1    $6, $f2
    move    $2, $0
1:  jal     lc_leaf
    move    $4, $9
    addu    $2, $2, $8
    mfc1    $11, $f1
    addu    $2, $2, $11
    dsrl32  $12, $10, 0
    addu    $2, $2, $12
    daddiu  $10, $10, 3
    mfc1    $12, $f2
    xor     $2, $2, $12
    addiu   $9, $9, 5
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    sll     $13, $2, 1
    addu    $2, $2, $13
    addiu   $17, $17, -1
    bne     $17, $0, 1b
    nop
    move    $31, $16
    END lc_caller
