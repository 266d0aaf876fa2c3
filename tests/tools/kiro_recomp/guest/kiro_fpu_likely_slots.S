# A rotated float loop whose side block writes a register that a likely branch's slot writes again later in the
# pass: the slot runs on the taken lanes alone, so the lanes that fall past it still read the register as the
# side block (or the pass before it) left it. a0: parameters; a1: inputs (two words a pass); a2: outputs; a3:
# passes.
#include "kiro_asm.h"

# r = x < p0 ? x p1 : y; then where y < p1, r = (x + p2) + p1 (the sum in the likely slot, the rest past the
# return); out = r p2.
FN ls_likely
    blez    $7, 9f
    sll     $9, $7, 3
    addu    $9, $5, $9
    lwc1    $f20, 0($4)
    lwc1    $f21, 4($4)
    lwc1    $f22, 8($4)
1:  lwc1    $f0, 0($5)
    lwc1    $f1, 4($5)
    mov.s   $f4, $f1
    c.lt.s  $f0, $f20
    nop
    bc1t    5f
    nop
2:  c.lt.s  $f1, $f21
    nop
    bc1tl   6f
    add.s   $f4, $f0, $f22
3:  mul.s   $f5, $f4, $f22
    swc1    $f5, 0($6)
    addiu   $5, $5, 8
    bne     $5, $9, 1b
    addiu   $6, $6, 4
9:  jr      $31
    nop
5:  mul.s   $f4, $f0, $f21
    b       2b
    nop
6:  add.s   $f4, $f4, $f21
    b       3b
    nop
    .end ls_likely
