# Probes of what the console does where compilers never go: branches in delay slots, control registers
# and their masks. Each takes a0-a3 and returns v0.
#include "kiro_asm.h"

# ---- a branch in a delay slot: v0 gathers a bit from each instruction that runs ----
# Bits: 1 the second branch's own slot, 2 the instruction after it, 4 the first target, 8 the one after it, 16
# the second target. first and second: each branch up to its label's place; cond: what comes before them.
.macro BDS_BODY name, cond, first, second
    FN \name
    \cond
    li      $2, 0
    \first  1f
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
# The first branch is taken when a0 is zero, the second when a1 is zero.
.macro BDS name, first, second
    BDS_BODY \name, , "\first $4, $0,", "\second $5, $0,"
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

# A register jump with a branch in its slot, taken when a1 is zero: the jump target's one instruction (bit 4)
# runs in the branch's slot, then the branch target (16) and our return; not taken, the jump goes on as
# any jump, to the target (4, 8) and its return.
FN t_bds_jr_beq
    li      $2, 0
    la      $6, t_bds_jr_target
    jr      $6
    beq     $5, $0, 2f
    ori     $2, $2, 1
    jr      $31
    nop
2:  ori     $2, $2, 16
END t_bds_jr_beq
FN t_bds_jr_target
    ori     $2, $2, 4
    ori     $2, $2, 8
END t_bds_jr_target
# A function that begins with a system call: the step table holds that instruction too, and leaves there.
FN t_bds_syscall_first
    syscall
END t_bds_syscall_first

# A third branch at the first target: with the first two taken it runs in the second one's slot, with its own
# slot at the second target. Taken when a2 is zero. Bits: 1 the second branch's slot, 2 after it, 8 the third
# branch's slot, 32 after it, 16 the second target, 64 after it, 128 the third target.
.macro BDS3 name, third
    FN \name
    li      $2, 0
    beq     $4, $0, 1f
    beq     $5, $0, 2f
    ori     $2, $2, 1
    ori     $2, $2, 2
    jr      $31
    nop
1:  \third  $6, $0, 3f
    ori     $2, $2, 8
    ori     $2, $2, 32
    jr      $31
    nop
2:  ori     $2, $2, 16
    ori     $2, $2, 64
    jr      $31
    nop
3:  ori     $2, $2, 128
    END \name
.endm
BDS3 t_bds3_beq, beq
BDS3 t_bds3_beql, beql

# The FPU condition is true when the register is zero (1 compares 2.0 with zero).
.macro FPU_COND reg
    sll     $8, \reg, 30
    mtc1    $8, $f0
    mtc1    $0, $f1
    c.eq.s  $f0, $f1
.endm
# The condition on a1.
.macro BDS_FPU name, second
    BDS_BODY \name, "FPU_COND $5", "beq $4, $0,", \second
.endm
BDS_FPU t_bds_beq_bc1t, bc1t
BDS_FPU t_bds_beq_bc1tl, bc1tl
BDS_FPU t_bds_beq_bc1f, bc1f

# The first branch a COP1 one, on a condition that is true when a0 is zero (a0 = 1 compares 2.0 with zero);
# the second taken when a1 is zero, or on the same condition, or a jump.
BDS_BODY t_bds_bc1t_beq, "FPU_COND $4", bc1t, "beq $5, $0,"
BDS_BODY t_bds_bc1tl_beq, "FPU_COND $4", bc1tl, "beq $5, $0,"
BDS_BODY t_bds_bc1f_beq, "FPU_COND $4", bc1f, "beq $5, $0,"
BDS_BODY t_bds_bc1t_bc1t, "FPU_COND $4", bc1t, bc1t
BDS_BODY t_bds_bc1t_bc1f, "FPU_COND $4", bc1t, bc1f
BDS_BODY t_bds_bc1t_j, "FPU_COND $4", bc1t, j
BDS_BODY t_bds_bc1tl_bc1t, "FPU_COND $4", bc1tl, bc1t
BDS_BODY t_bds_bc1t_bc1tl, "FPU_COND $4", bc1t, bc1tl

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

# Two bits into v0, then back through ret.
.macro BITS2 first, second, ret=$31
    ori     $2, $2, \first
    ori     $2, $2, \second
    jr      \ret
    nop
.endm

# A chain of six branches, each in the one before's slot: branch k (1-6) is taken when bit k-1 of a0 is 0.
# The first two are beq, the others \op (so a1 = 0 gives the likely form from the fifth on). Bits: 1 and 2
# after the second, then two bits after each target: 4 and 8 after the first, ... 1024 and 2048 after the
# fifth, 4096 and 8192 after the sixth.
.macro BDS6 name, op
    FN \name
    li      $2, 0
    andi    $8, $4, 1
    andi    $9, $4, 2
    andi    $10, $4, 4
    andi    $11, $4, 8
    andi    $12, $4, 16
    andi    $13, $4, 32
    beq     $8, $0, 1f
    beq     $9, $0, 2f
    BITS2   1, 2
1:  beq     $10, $0, 3f
    BITS2   4, 8
2:  beq     $11, $0, 4f
    BITS2   16, 32
3:  \op     $12, $0, 5f
    BITS2   64, 128
4:  \op     $13, $0, 6f
    BITS2   256, 512
5:  BITS2   1024, 2048
6:  ori     $2, $2, 4096
    ori     $2, $2, 8192
    END \name
.endm
BDS6 t_bds6_beq, beq
BDS6 t_bds6_beql, beql

# A chain that comes back to itself: the first branch (taken when a0 is 0) has the second (taken when a1 is
# 0) in its slot; from the third level on the branches at 1, 4 and 3 repeat every four levels. The one at 1
# is taken while ra holds what it held on entry; the one at 3 links, so the chain leaves on its second pass,
# at 4 as plain code: 4 loops once over its own slot and ends with bit 64. Bits: 1 and 2 after the second,
# 4 and 8 after 1, 16 and 32 after 3.
FN t_bds_cycle
    move    $7, $31
    li      $31, -1
    li      $10, -1
    li      $11, 0
    li      $2, 0
    beq     $4, $0, 1f
    beq     $5, $0, 4f
    BITS2   1, 2, $7
1:  beq     $31, $10, 3f
    BITS2   4, 8, $7
3:  bgezal  $0, 1b
    BITS2   16, 32, $7
4:  bgez    $11, 4b
    li      $11, -1
    ori     $2, $2, 64
    jr      $7
    nop
    .end t_bds_cycle

# A register jump through a table with a branch in its slot, taken when a1 is zero: a0 picks the target.
# Taken, the target's instruction runs in the branch's slot and the branch target follows (64); not taken,
# the jump goes on at the target, past its first instruction for \op = beql. Bits: 4, 8 at the first
# target, 16, 32 at the second.
.macro BDS_JR_TABLE name, op
    FN \name
    li      $2, 0
    la      $8, \name\()_table
    sll     $9, $4, 2
    addu    $8, $8, $9
    lw      $6, 0($8)
    jr      $6
    \op     $5, $0, 3f
    ori     $2, $2, 1
    jr      $31
    nop
1:  BITS2   4, 8
2:  BITS2   16, 32
3:  ori     $2, $2, 64
    END \name
    .section .rodata
    .align 2
\name\()_table:
    .word 1b, 2b
    .text
.endm
BDS_JR_TABLE t_bds_jr_table_beq, beq
BDS_JR_TABLE t_bds_jr_table_beql, beql

# A register jump to an address built by arithmetic, two instructions past a label, with a branch in its
# slot taken when a1 is zero: bit 4 is the target's instruction, 8 the one after it, 64 the branch target.
.macro BDS_JR_BUILT name, op
    FN \name
    li      $2, 0
    la      $6, 1f
    addiu   $6, $6, 8
    jr      $6
    \op     $5, $0, 3f
    ori     $2, $2, 1
1:  ori     $2, $2, 256
    ori     $2, $2, 512
    BITS2   4, 8
3:  ori     $2, $2, 64
    END \name
.endm
BDS_JR_BUILT t_bds_jr_built_beq, beq
BDS_JR_BUILT t_bds_jr_built_beql, beql

# A branch at a register jump's target: the jump's slot holds a branch (\op, taken when a1 is zero) and its
# target another one (\at, taken when a2 is zero; a jump by register goes to 3). With the slot's branch taken,
# the target's branch runs in that one's slot, its own slot at the slot branch's target (\t there): that
# instruction runs, then the target branch's target. Bits: 2 and 4 after the jump target, 8 the default
# instruction at the slot branch's target, 16 and 32 after it, 64 and 128 at 3, 256 and 512 at 4.
.macro BDS_JR_AT_BODY name, cond, op, at, t
    FN \name
    \cond
    li      $2, 0
    la      $8, 1f
    la      $9, 3f
    jr      $8
    \op
    ori     $2, $2, 1
1:  \at
    BITS2   2, 4
2:  \t
    BITS2   16, 32
3:  BITS2   64, 128
4:  BITS2   256, 512
    END \name
.endm
.macro BDS_JR_AT name, op, at, t="ori $2, $2, 8"
    BDS_JR_AT_BODY \name, , "\op $5, $0, 2f", "\at", "\t"
.endm
BDS_JR_AT t_bds_jr_at_beq_beq, beq, "beq $6, $0, 3f"
BDS_JR_AT t_bds_jr_at_beq_beql, beq, "beql $6, $0, 3f"
BDS_JR_AT t_bds_jr_at_beql_beq, beql, "beq $6, $0, 3f"
BDS_JR_AT t_bds_jr_at_beq_j, beq, "j 3f"
BDS_JR_AT t_bds_jr_at_beq_jr, beq, "jr $9"
# The slot branch's target is a branch as well (taken when a3 is zero): the pipeline goes on a third level.
BDS_JR_AT t_bds_jr_at_beq_beq_beq, beq, "beq $6, $0, 3f", "beq $7, $0, 4f"

# The same with a COP1 branch, on the FPU condition of \reg: taken, it lets the branch in its slot go on as a
# branch of its own, with its slot the instruction after it; where that one is not taken, the COP1 branch's
# target follows. \op or \at is the COP1 branch, each up to its operands.
.macro BDS_JR_AT_FPU name, reg, op, at, t="ori $2, $2, 8"
    BDS_JR_AT_BODY \name, "FPU_COND \reg", "\op", "\at", "\t"
.endm
# In the jump's slot, taken when a1 is zero; at the jump's target a branch taken when a2 is zero.
BDS_JR_AT_FPU t_bds_jr_at_bc1t_beq, $5, "bc1t 2f", "beq $6, $0, 3f"
# At the jump's target, taken when a2 is zero, in the slot of a branch taken when a1 is zero; its slot is then
# that branch's target, another branch (taken when a3 is zero).
BDS_JR_AT_FPU t_bds_jr_at_beq_bc1t_beq, $6, "beq $5, $0, 2f", "bc1t 3f", "beq $7, $0, 4f"

# The same through a table (a0 picks the target), whose first target is a branch (taken when a2 is zero) and
# whose second is not: the translator cannot know which one runs.
FN t_bds_jr_at_table
    li      $2, 0
    la      $8, t_bds_jr_at_table_targets
    sll     $9, $4, 2
    addu    $8, $8, $9
    lw      $8, 0($8)
    jr      $8
    beq     $5, $0, 2f
    ori     $2, $2, 1
1:  beq     $6, $0, 3f
    BITS2   2, 4
2:  ori     $2, $2, 8
    BITS2   16, 32
3:  BITS2   64, 128
    .end t_bds_jr_at_table
    .section .rodata
    .align 2
t_bds_jr_at_table_targets:
    .word 1b, 3b
    .text

# A branch in the slot of a register jump inside a chain: the first branch (taken when a0 is zero) has the
# jump in its slot, whose own slot is then the first target, where \op (taken when a1 is zero; a jump by
# register goes to 3) runs with its slot at the jump's target. Bits: 1 the jump's own slot, 2 and 4 after the
# first target, 8 and 16 at 3, 32 and 64 at the jump target.
.macro BDS_IN_JR name, op
    FN \name
    li      $2, 0
    la      $8, 4f
    la      $9, 3f
    beq     $4, $0, 1f
    jr      $8
    ori     $2, $2, 1
1:  \op
    BITS2   2, 4
3:  BITS2   8, 16
4:  BITS2   32, 64
    END \name
.endm
BDS_IN_JR t_bds_in_jr_beq, "beq $5, $0, 3f"
BDS_IN_JR t_bds_in_jr_beql, "beql $5, $0, 3f"
BDS_IN_JR t_bds_in_jr_j, "j 3f"
BDS_IN_JR t_bds_in_jr_jr, "jr $9"

# ---- FPU control registers: a0 is written to control register a1's slot, then a2's is read ----
.macro FCR name, write, read
    FN \name
    ctc1    $4, \write
    cfc1    $2, \read
    END \name
.endm
FCR t_fcr_31_31, $31, $31
FCR t_fcr_31_0, $31, $0
FCR t_fcr_31_5, $31, $5
FCR t_fcr_31_16, $31, $16
FCR t_fcr_31_25, $31, $25
FCR t_fcr_16_31, $16, $31
FCR t_fcr_0_0, $0, $0

# ---- the shift amount: set it, read it back (a1 = 0) or funnel-shift a2:a3 by it (a1 = 1) ----
.macro SA name, set
    FN \name
    \set
    bne     $5, $0, 1f
    nop
    mfsa    $2
    jr      $31
    nop
1:  pcpyld  $8, $6, $6
    pcpyld  $9, $7, $7
    qfsrv   $2, $8, $9
    END \name
.endm
SA t_mtsa, "mtsa $4"
SA t_mtsab_0, "mtsab $4, 0"
SA t_mtsab_5, "mtsab $4, 5"
SA t_mtsah_0, "mtsah $4, 0"
SA t_mtsah_2, "mtsah $4, 2"

# ---- VU0 control registers: a0 written to control register n, then n read back ----
.macro VCR name, reg
    FN \name
    ctc2    $4, \reg
    cfc2    $2, \reg
    END \name
.endm
VCR t_vcr_vi5, $5
VCR t_vcr_status, $16
VCR t_vcr_mac, $17
VCR t_vcr_clip, $18
VCR t_vcr_r, $20
VCR t_vcr_i, $21
VCR t_vcr_tpc, $26
VCR t_vcr_cmsar0, $27
VCR t_vcr_fbrst, $28
VCR t_vcr_vpu_stat, $29

# cfc2 of R writes the low word only: v0 keeps a0's upper word.
FN t_cfc2_r_keeps_upper
    move    $2, $4
    cfc2    $2, $20
END t_cfc2_r_keeps_upper

# The start of a microprogram call is its TPC (in instructions) when the call returns without running.
FN t_tpc_after_vcallms
    vcallms 0x208
    cfc2    $2, $26
END t_tpc_after_vcallms

# lqc2/qmfc2 and qmtc2/sqc2 move all 128 bits; VF0 reads as (0, 0, 0, 1) whatever is written to it.
FN t_vf_moves
    lqc2    $vf3, 0($4)
    qmfc2   $8, $vf3
    qmtc2   $8, $vf4
    sqc2    $vf4, 16($4)
    qmtc2   $8, $vf0
    sqc2    $vf0, 32($4)
    lqc2    $vf0, 0($4)
    qmfc2   $2, $vf0
END t_vf_moves

# ---- COP0 performance counters ----
# mtps a0 (the control), mtpc 0 to both counters, a loop of a1 passes, then v0 = PCR0, v1 = PCR1.
FN t_perf_count
    mtps    $4, 0
    mtpc    $0, 0
    mtpc    $0, 1
1:  addiu   $5, $5, -1
    bgtz    $5, 1b
    nop
    mfpc    $2, 0
    mfpc    $3, 1
    mtps    $0, 0
END t_perf_count
# The counters keep what they held while disabled: mtpc a0, no counting, then read back.
# mtps a0, then v0 = what mfps reads back.
FN t_perf_control
    mtps    $4, 0
    mfps    $2, 0
END t_perf_control

FN t_perf_hold
    mtps    $0, 0
    mtpc    $4, 0
    mtpc    $4, 1
1:  addiu   $5, $5, -1
    bgtz    $5, 1b
    nop
    mfpc    $2, 0
    mfpc    $3, 1
    mfps    $6, 0
    or      $2, $2, $6
END t_perf_hold

# ---- COP0 branches on the DMA condition: v0 = 1 when bc0t branched, + 2 when bc0f did ----
FN t_bc0
    li      $2, 0
    bc0t    1f
    nop
    b       2f
    nop
1:  ori     $2, $2, 1
2:  bc0f    3f
    nop
    jr      $31
    nop
3:  ori     $2, $2, 2
END t_bc0

# ---- named like the host's SDK handlers (not generated slots): the host's handler runs instead ----
FN rand
    li      $2, 7
END rand
FN _srand
    li      $2, 7
END _srand
# A static function of that name is the program's own.
    .ent strlen
strlen:
    li      $2, 7
END strlen

# ---- stores of each width at a0: a word of data in the executable segment, outside the code sections ----
    .section .rodata
    .globl console_rodata
    .align 4
console_rodata:
    .word 0, 0, 0, 0
    .text
.macro STORE name, op
    FN \name
    \op     $5, 0($4)
    END \name
.endm
STORE t_store_sb, sb
STORE t_store_sh, sh
STORE t_store_sw, sw
STORE t_store_swl, swl
STORE t_store_sd, sd
STORE t_store_sq, sq

# ---- FPU: multiply-add and the largest value; ACC = a2 * a3 (mula), then fd = ACC +/- a0 * a1 ----
.macro FMADD name, op
    FN \name
    mtc1    $4, $f0
    mtc1    $5, $f1
    mtc1    $6, $f2
    mtc1    $7, $f3
    mula.s  $f2, $f3
    \op     $f4, $f0, $f1
    mfc1    $2, $f4
    END \name
.endm
FMADD t_madd_s, madd.s
FMADD t_msub_s, msub.s
# ACC = a2 * a3, then ACC = ACC + a0 * a1 (madda), then v0 = ACC + 1 * 1 (madd).
FN t_madda_then_madd
    mtc1    $4, $f0
    mtc1    $5, $f1
    mtc1    $6, $f2
    mtc1    $7, $f3
    mula.s  $f2, $f3
    madda.s $f0, $f1
    lui     $8, 0x3F80
    mtc1    $8, $f5
    madd.s  $f4, $f5, $f5
    mfc1    $2, $f4
END t_madda_then_madd

# ---- FPU: the flags of division and roots; v0 = the result, v1 = FCR31 after it ----
.macro FFLAGS name, op
    FN \name
    ctc1    $0, $31
    mtc1    $4, $f0
    mtc1    $5, $f1
    \op
    mfc1    $2, $f2
    cfc1    $3, $31
    END \name
.endm
FFLAGS t_div_flags, "div.s $f2, $f0, $f1"
FFLAGS t_sqrt_flags, ".word 0x46010084" # sqrt.s $f2 of ft = $f1 (the assembler puts it in fs)
FFLAGS t_rsqrt_flags, "rsqrt.s $f2, $f0, $f1"
# Two divisions: the second clears I and D, the sticky copies stay.
FFLAGS t_div_twice_flags, "div.s $f2, $f0, $f1; mtc1 $6, $f0; mtc1 $7, $f1; div.s $f2, $f0, $f1"
# Overflow and underflow of the adder and the multiplier; a2 and a3 feed a second operation.
FFLAGS t_add_flags, "add.s $f2, $f0, $f1"
FFLAGS t_mul_flags, "mul.s $f2, $f0, $f1"
FFLAGS t_mul_then_add_flags, "mul.s $f2, $f0, $f1; mtc1 $6, $f0; add.s $f2, $f0, $f0"
FFLAGS t_madd_flags, "mtc1 $6, $f3; mtc1 $7, $f4; mula.s $f3, $f4; madd.s $f2, $f0, $f1"
FFLAGS t_add_then_abs_flags, "add.s $f3, $f0, $f0; abs.s $f2, $f1"
FFLAGS t_add_then_div_flags, "add.s $f3, $f0, $f0; div.s $f2, $f1, $f1"
