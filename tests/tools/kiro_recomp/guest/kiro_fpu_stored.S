# A pass that stores a signed word and then squares it into the register the leaf run in place loads that
# word into: the leaf's root must take the stored word's bound (any sign), not what its register held before.
#include "kiro_asm.h"

# f1 the root of the word a0 points at, loaded into f2 (SQRT.S takes ft; the assembler would fill fs).
FN sf_root
    lwc1    $f2, 0($4)
    .word   0x46020044 # sqrt.s $f1, $f2
    END sf_root

# out[2i] = in[i]; out[2i + 1] = sf_root(&out[2i]) + in[i] * in[i], for i < n (a0 k, a1 in, a2 out, a3 n).
FN sf_roots
    move    $16, $31
    move    $18, $5
    move    $19, $6
    beq     $7, $0, 9f
    move    $20, $7
1:  lwc1    $f0, 0($18)
    mul.s   $f2, $f0, $f0
    swc1    $f0, 0($19)
    jal     sf_root
    move    $4, $19
    add.s   $f3, $f1, $f2
    swc1    $f3, 4($19)
    addiu   $18, $18, 4
    addiu   $20, $20, -1
    bne     $20, $0, 1b
    addiu   $19, $19, 8
9:  move    $31, $16
    END sf_roots
