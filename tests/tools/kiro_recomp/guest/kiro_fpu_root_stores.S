# A word the pass stores and loads back off one root, with a store off another root between them: the load takes
# the stored word's bound only where the way in finds the two roots' spans apart. Laid out over each other (the
# second root eight bytes below the first), the other store writes its word, of exponent 255, over the stored
# one in every pass. a0: parameters; a1: the other root's words; a2: outputs; a3: passes.
#include "kiro_asm.h"

# A pass: out[2i] = c d; in[2i + 2] = 0x7F800000 + i; out[2i + 1] = out[2i] c.
FN sf_other_root
    blez    $7, 9f
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    sll     $14, $7, 3
    addu    $14, $6, $14
    lui     $9, 0x7F80
1:  mul.s   $f1, $f20, $f21
    swc1    $f1, 0($6)
    sw      $9, 8($5)
    lwc1    $f2, 0($6)
    mul.s   $f3, $f2, $f20
    swc1    $f3, 4($6)
    addiu   $6, $6, 8
    addiu   $9, $9, 1
    bne     $6, $14, 1b
    addiu   $5, $5, 8
9:
END sf_other_root
