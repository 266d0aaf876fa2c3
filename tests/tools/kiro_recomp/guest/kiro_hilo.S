# Products whose HI/LO the function reads only in some places: the recompiler makes a product 32 bits wide
# where nothing reads HI/LO before the next product, and the high word only where a way out may see it.
#include "kiro_asm.h"

# a0 steps of a chain of two products a pass (x = x * a1 + 1, then by a2): only the return reads the last
# product's HI/LO. v0: the chain's value.
FN hl_chain
    move    $2, $5
1:  mult    $2, $2, $5
    addiu   $2, $2, 1
    mult    $2, $2, $6
    addiu   $4, $4, -1
    bne     $4, $0, 1b
    addiu   $2, $2, 1
    END hl_chain

# The unsigned chain, its last product by a2 in the back branch's slot (no rd).
FN hl_chain_u
    move    $2, $5
1:  multu   $2, $2, $5
    addiu   $4, $4, -1
    addiu   $2, $2, 3
    bne     $4, $0, 1b
    multu   $2, $6
    END hl_chain_u

# Each pass sums HI of a0 * a1 (a0 stepping by a2), a product whose HI/LO the next one overwrites first in
# between: a0 * a0. v0: the sum; HI/LO at the end: the last a0 * a1.
FN hl_read
    move    $2, $0
    li      $8, 5
1:  mult    $9, $4, $4
    mult    $4, $5
    mfhi    $10
    addu    $2, $2, $10
    addu    $2, $2, $9
    addiu   $8, $8, -1
    bne     $8, $0, 1b
    addu    $4, $4, $6
    END hl_read

# HI/LO seen only by a callee: a product, then a call that reads both (v0 = HI - LO), then one whose HI a
# MTHI replaces before the call, so LO must still be the product's.
FN hl_peek
    mfhi    $2
    mflo    $3
    END hl_peek

FN hl_call
    move    $16, $31
    mult    $8, $4, $5
    jal     hl_peek
    nop
    subu    $17, $2, $3
    multu   $9, $4, $6
    mthi    $5
    jal     hl_peek
    nop
    move    $31, $16
    daddu   $2, $17, $3
    END hl_call
