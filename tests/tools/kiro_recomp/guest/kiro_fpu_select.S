# FPU compares that choose between register values, in loops whose registers live in locals: the shapes gcc
# gives clamps, min, max and sorts (a branch over moves, likely or not, with its slot), and side blocks that
# also write an integer register or store, and side blocks past the loop that jump back.
# a0: a2 groups of three operands (a, b, c); a1: a2 groups of six words: f4, f5, f6 (a, b, c before the
# choice), FCR31 after it, v1 (a count some shapes step) and a word only the storing shape writes.
#include "kiro_asm.h"

.macro PASS_START
    move    $3, $0
1:  lwc1    $f1, 0($4)
    lwc1    $f2, 4($4)
    lwc1    $f3, 8($4)
    add.s   $f7, $f1, $f2
    mov.s   $f4, $f1
    mov.s   $f5, $f2
    mov.s   $f6, $f3
.endm

.macro PASS_END
2:  cfc1    $2, $31
    swc1    $f4, 0($5)
    swc1    $f5, 4($5)
    swc1    $f6, 8($5)
    sw      $2, 12($5)
    sw      $3, 16($5)
    addiu   $4, $4, 12
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addiu   $5, $5, 24
.endm

# f4 = a < b ? a : b
FN f_select_lt
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    2f
    nop
    mov.s   $f4, $f2
    PASS_END
END f_select_lt

# The slot runs either way: f6 = a; then a <= b ? (f4 = b, f5 = a) : nothing.
FN f_select_le_false
    PASS_START
    c.le.s  $f1, $f2
    bc1f    2f
    mov.s   $f6, $f1
    mov.s   $f4, $f2
    mov.s   $f5, $f6
    PASS_END
END f_select_le_false

# Likely: a == c ? f4 = c : (f4 = b, f6 = a).
FN f_select_eq_likely
    PASS_START
    c.eq.s  $f1, $f3
    bc1tl   2f
    mov.s   $f4, $f3
    mov.s   $f4, $f2
    mov.s   $f6, $f1
    PASS_END
END f_select_eq_likely

# Likely over its slot alone: b < c ? nothing : f5 = c.
FN f_select_lt_slot
    PASS_START
    c.lt.s  $f2, $f3
    bc1fl   2f
    mov.s   $f5, $f3
    PASS_END
END f_select_lt_slot

# b <= a swaps f4 and f5 through f8.
FN f_select_swap
    PASS_START
    c.le.s  $f2, $f1
    bc1f    2f
    nop
    mov.s   $f8, $f4
    mov.s   $f4, $f5
    mov.s   $f5, $f8
    PASS_END
END f_select_swap

# The side block also counts: a < b ? nothing : (f4 = b, v1 += 1).
FN f_select_counts
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    2f
    nop
    mov.s   $f4, $f2
    addiu   $3, $3, 1
    PASS_END
END f_select_counts

# The side block also stores: a < b ? nothing : (f4 = b, word 5 = c).
FN f_select_stores
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    2f
    nop
    mov.s   $f4, $f2
    swc1    $f3, 20($5)
    PASS_END
END f_select_stores

# The side block past the loop, jumping back: a < b ? f4 = b : nothing.
FN f_select_rotated
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    3f
    nop
    PASS_END
    jr      $31
    nop
3:  b       2b
    mov.s   $f4, $f2
END f_select_rotated

# The same with a count in the side block: a < b ? (f4 = b, v1 += 1) : nothing.
FN f_select_rotated_counts
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    3f
    nop
    PASS_END
    jr      $31
    nop
3:  addiu   $3, $3, 1
    b       2b
    mov.s   $f4, $f2
END f_select_rotated_counts

# gcc's clamp: a < b ? f4 = b : (c < a ? f4 = c : nothing), the low bound's side block past the loop
# jumping back past the high bound's choice.
FN f_select_clamp
    PASS_START
    c.lt.s  $f1, $f2
    bc1t    3f
    nop
    c.lt.s  $f3, $f4
    bc1f    2f
    nop
    mov.s   $f4, $f3
    PASS_END
    jr      $31
    nop
3:  b       2b
    mov.s   $f4, $f2
END f_select_clamp

# The clamp with the low bound's way forward over the high bound's choice (a likely one), the slot loading
# the bound on both ways: f4 = a < b ? b : (c < a ? c : a), f5 = c.
FN f_select_clamp_ahead
    PASS_START
    mov.s   $f4, $f2
    c.lt.s  $f1, $f2
    bc1t    2f
    mov.s   $f5, $f3
    c.lt.s  $f5, $f1
    bc1fl   2f
    mov.s   $f4, $f1
    mov.s   $f4, $f5
    PASS_END
END f_select_clamp_ahead
