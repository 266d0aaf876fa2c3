# Probes of what the console does where compilers never go: branches in delay slots, control registers
# and their masks. Each takes a0-a3 and returns v0.
    .set noreorder
    .set gp=64
    .text

.macro FN name
    .globl \name
    .ent \name
\name:
.endm
.macro END name
    jr      $31
    nop
    .end \name
.endm

# ---- a branch in a delay slot: v0 gathers a bit from each instruction that runs ----
# The first branch is taken when a0 is zero, the second when a1 is zero. Bits: 1 the second branch's own
# slot, 2 the instruction after it, 4 the first target, 8 the one after it, 16 the second target.
.macro BDS name, first, second
    FN \name
    li      $2, 0
    \first  $4, $0, 1f
    \second $5, $0, 2f
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $31
    nop
2:  ori     $2, $2, 16
    END \name
.endm
BDS t_bds_beq_beq, beq, beq
BDS t_bds_beql_beq, beql, beq
BDS t_bds_beq_beql, beq, beql
BDS t_bds_beql_bnel, beql, bnel

FN t_bds_j_beq
    li      $2, 0
    j       1f
    beq     $5, $0, 2f
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $31
    nop
2:  ori     $2, $2, 16
END t_bds_j_beq

FN t_bds_beq_j
    li      $2, 0
    beq     $4, $0, 1f
    j       2f
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $31
    nop
2:  ori     $2, $2, 16
END t_bds_beq_j

FN t_bds_beq_jr
    li      $2, 0
    la      $6, 2f
    beq     $4, $0, 1f
    jr      $6
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $31
    nop
2:  ori     $2, $2, 16
END t_bds_beq_jr

# The FPU condition is true when a1 is zero (a1 = 1 compares 2.0 with zero).
.macro BDS_FPU name, second
    FN \name
    sll     $8, $5, 30
    mtc1    $8, $f0
    mtc1    $0, $f1
    c.eq.s  $f0, $f1
    li      $2, 0
    beq     $4, $0, 1f
    \second 2f
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $31
    nop
2:  ori     $2, $2, 16
    END \name
.endm
BDS_FPU t_bds_beq_bc1t, bc1t
BDS_FPU t_bds_beq_bc1tl, bc1tl
BDS_FPU t_bds_beq_bc1f, bc1f

# The second branch links: its callee returns after the second branch's slot (bit 2), then to our caller.
FN t_bds_beq_bal
    move    $7, $31
    li      $2, 0
    beq     $4, $0, 1f
    bal     t_bds_callee
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $7
    nop
1:  ori     $2, $2, 4
    ori     $2, $2, 8
    jr      $7
    nop
    .end t_bds_beq_bal
FN t_bds_callee
    ori     $2, $2, 16
END t_bds_callee
