# Loops whose carried value enters in its 64-bit form (loaded with LD, its upper half any value): called as
# probe(k, in, out, n), the value from k, n bytes from in, the value after the loop stored to out with SD.
#include "kiro_asm.h"

# h = h * 31 + byte: shifts, adds and subtractions, which read only the low word and give a sign-extended one.
FN wc_hash
    ld      $2, 0($4)
    beq     $7, $0, 2f
    addu    $11, $5, $7
    move    $8, $5
1:  lbu     $9, 0($8)
    sll     $10, $2, 5
    subu    $10, $10, $2
    addiu   $8, $8, 1
    bne     $8, $11, 1b
    addu    $2, $9, $10
2:  sd      $2, 0($6)
    END wc_hash

# h = h ^ byte, an XOR of the whole register: its upper half stays as it came.
FN wc_mixed
    ld      $2, 0($4)
    beq     $7, $0, 2f
    addu    $11, $5, $7
    move    $8, $5
1:  lbu     $9, 0($8)
    addiu   $8, $8, 1
    bne     $8, $11, 1b
    xor     $2, $2, $9
2:  sd      $2, 0($6)
    END wc_mixed
