# A loop whose helper, run in place, stores into the caller's stack slot a word it makes as bits from a table no
# float load reads (a tag with its exponent's bits set), which the caller reads back as a float at the start of
# the next pass: the slot's words are the helper's, whatever the way in found there. a0: parameters; a1: inputs (n floats, then n tags);
# a2: outputs; a3: passes.
#include "kiro_asm.h"

# *a2 = a0[a1] with its exponent's bits all set: tag a1, marked, into the slot (a word of exponent 255).
FN sl_tag
    sll     $5, $5, 2
    addu    $5, $4, $5
    lw      $2, 0($5)
    lui     $3, 0x7F80
    or      $2, $2, $3
    jr      $31
    sw      $2, 0($6)
    .end sl_tag

# The slot starts from p1; each pass sum += slot p0 (from p2), acc += x p0, then the helper puts tag i in the
# slot. out: sum, acc, the slot's last word.
FN sl_carry
    addiu   $29, $29, -40
    sw      $31, 36($29)
    sw      $16, 32($29)
    sw      $17, 28($29)
    sw      $18, 24($29)
    sw      $19, 20($29)
    move    $19, $6
    lwc1    $f20, 0($4)
    lwc1    $f0, 4($4)
    swc1    $f0, 16($29)
    lwc1    $f2, 8($4)
    mtc1    $0, $f3
    blez    $7, 8f
    move    $18, $7
    sll     $17, $7, 2
    addu    $17, $5, $17
    move    $16, $5
1:  lwc1    $f0, 16($29)
    mul.s   $f0, $f0, $f20
    add.s   $f2, $f2, $f0
    lwc1    $f1, 0($16)
    mul.s   $f1, $f1, $f20
    add.s   $f3, $f3, $f1
    move    $4, $17
    subu    $5, $16, $17
    sra     $5, $5, 2
    addu    $5, $5, $18
    jal     sl_tag
    addiu   $6, $29, 16
    addiu   $16, $16, 4
    bne     $16, $17, 1b
    nop
8:  swc1    $f2, 0($19)
    swc1    $f3, 4($19)
    lwc1    $f0, 16($29)
    swc1    $f0, 8($19)
    lw      $19, 20($29)
    lw      $18, 24($29)
    lw      $17, 28($29)
    lw      $16, 32($29)
    lw      $31, 36($29)
    jr      $31
    addiu   $29, $29, 40
    .end sl_carry
