# Instruction-group probes for the recompiler tests: each takes a0-a3 and returns v0 (all 64 bits).
#include "kiro_asm.h"
.macro OP3 name, op
    FN \name
    \op     $2, $4, $5
    END \name
.endm
.macro SHIFT name, op, amount
    FN \name
    \op     $2, $4, \amount
    END \name
.endm

# ---- 64-bit and 32-bit integer ----
OP3 t_dadd, dadd
OP3 t_daddu, daddu
OP3 t_dsub, dsub
OP3 t_dsubu, dsubu
OP3 t_add, add
OP3 t_addu, addu
OP3 t_sub, sub
OP3 t_subu, subu
OP3 t_and, and
OP3 t_or, or
OP3 t_xor, xor
OP3 t_nor, nor
OP3 t_slt, slt
OP3 t_sltu, sltu
SHIFT t_sll5, sll, 5
SHIFT t_srl5, srl, 5
SHIFT t_sra5, sra, 5
SHIFT t_dsll7, dsll, 7
SHIFT t_dsrl7, dsrl, 7
SHIFT t_dsra7, dsra, 7
SHIFT t_dsll32_3, dsll32, 3
SHIFT t_dsrl32_3, dsrl32, 3
SHIFT t_dsra32_3, dsra32, 3

FN t_sllv
    sllv    $2, $4, $5
END t_sllv
FN t_srav
    srav    $2, $4, $5
END t_srav
FN t_dsllv
    dsllv   $2, $4, $5
END t_dsllv
FN t_dsrlv
    dsrlv   $2, $4, $5
END t_dsrlv
FN t_dsrav
    dsrav   $2, $4, $5
END t_dsrav
FN t_movz
    move    $2, $6
    movz    $2, $4, $5
END t_movz
FN t_movn
    move    $2, $6
    movn    $2, $4, $5
END t_movn
FN t_daddiu
    daddiu  $2, $4, -3
END t_daddiu
FN t_sltiu
    sltiu   $2, $4, -1
END t_sltiu
FN t_lui
    lui     $2, 0x8123
    ori     $2, $2, 0x4567
END t_lui

# ---- HI/LO, both pipelines ----
FN t_mult_lo
    mult    $2, $4, $5
END t_mult_lo
FN t_mult_hi
    mult    $4, $5
    mfhi    $2
END t_mult_hi
FN t_multu_hi
    multu   $4, $5
    mfhi    $2
END t_multu_hi
FN t_div_lo
    div     $0, $4, $5
    mflo    $2
END t_div_lo
FN t_div_hi
    div     $0, $4, $5
    mfhi    $2
END t_div_hi
FN t_divu_lo
    divu    $0, $4, $5
    mflo    $2
END t_divu_lo
FN t_div1_lo
    div1    $0, $4, $5
    mflo1   $2
END t_div1_lo
FN t_mult1_hi
    mult1   $4, $5
    mfhi1   $2
END t_mult1_hi
FN t_madd_lo
    mtlo    $6
    mthi    $7
    madd    $2, $4, $5
END t_madd_lo
FN t_maddu1_hi
    mtlo1   $6
    mthi1   $7
    maddu1  $4, $5
    mfhi1   $2
END t_maddu1_hi

# ---- branches and delay slots ----
# Likely: the slot runs only when taken. v0 = 1 taken, 10 not taken.
FN t_beql
    li      $2, 0
    beql    $4, $5, 1f
    addiu   $2, $2, 1
    addiu   $2, $2, 10
1:  jr      $31
    nop
    .end t_beql
# Ordinary: the slot always runs. v0 = 1 taken, 11 not taken.
FN t_bne
    li      $2, 0
    bne     $4, $5, 1f
    addiu   $2, $2, 1
    addiu   $2, $2, 10
1:  jr      $31
    nop
    .end t_bne
# The condition is read before the slot changes its operand: 100 when a0 == a1 on entry.
FN t_slot_changes_operand
    li      $2, 0
    beq     $4, $5, 1f
    addiu   $4, $4, 1
    jr      $31
    nop
1:  li      $2, 100
    jr      $31
    nop
    .end t_slot_changes_operand
# bgezal links whether or not it is taken; the callee adds 7.
FN t_bgezal
    move    $12, $31
    li      $2, 1
    bgezal  $4, 2f
    addiu   $2, $2, 2
    move    $3, $31
    move    $31, $12
    dsubu   $3, $3, $12
    jr      $31
    nop
2:  jr      $31
    addiu   $2, $2, 7
    .end t_bgezal
# bltzall: a likely link; the slot only runs when taken.
FN t_bltzall
    move    $12, $31
    li      $2, 1
    bltzall $4, 2f
    addiu   $2, $2, 2
    move    $31, $12
    jr      $31
    nop
2:  jr      $31
    addiu   $2, $2, 7
    .end t_bltzall
# jr takes its target before the slot changes the register.
FN t_jr_slot
    la      $8, 1f
    jr      $8
    li      $8, 0
    li      $2, 1
    jr      $31
    nop
1:  li      $2, 5
    jr      $31
    nop
    .end t_jr_slot
# A loop with a backward likely branch: v0 = sum of 1..a0.
FN t_sum_loop
    li      $2, 0
1:  addu    $2, $2, $4
    addiu   $4, $4, -1
    bgtzl   $4, 1b
    nop
    jr      $31
    nop
    .end t_sum_loop
# Words and doublewords across nested loops that go back to the run loop: v0 = -(a0 * (a1 + ... + 1)) as a
# sign-extended word, v1 = a doubleword built before the loops that only the outer loop reads, t5 = the
# outer loop's last copy of it.
FN t_forms_loop
    li      $2, 0
    lui     $12, 0x8765
    dsll32  $12, $12, 0
    ori     $12, $12, 0x4321
    move    $9, $4
1:  move    $10, $5
2:  subu    $2, $2, $10
    addiu   $10, $10, -1
    bgtz    $10, 2b
    nop
    daddu   $13, $12, $0
    addiu   $9, $9, -1
    bne     $9, $0, 1b
    nop
    move    $3, $12
END t_forms_loop
# sc after ll stores and sets its register to 1, also when the loop keeps it in a local: v0 = a1 passes
# storing to (a0). The assembler knows no ll/sc for this processor.
FN t_sc_loop
    li      $2, 0
1:  .word   0xC0890000          # ll $9, 0($4)
    move    $8, $5
    .word   0xE0880000          # sc $8, 0($4)
    addu    $2, $2, $8
    addiu   $5, $5, -1
    bgtz    $5, 1b
    nop
END t_sc_loop
# sc without a preceding ll stores nothing and sets its register to 0.
FN t_sc_alone
    li      $8, 7
    .word   0xE0880000          # sc $8, 0($4)
    move    $2, $8
END t_sc_alone

# ERET returns through ErrorEPC while Status.ERL is set (a0 != 0), else through EPC; a1 = Status to set.
# v0 = 1 at the EPC target, 2 at the ErrorEPC target.
FN t_eret
    la      $8, 1f
    mtc0    $8, $14
    la      $8, 2f
    mtc0    $8, $30
    mtc0    $5, $12
    eret
1:  li      $2, 1
    jr      $31
    nop
2:  li      $2, 2
END t_eret

# A running float sum in a loop: s = s * a2 + v[i] over the a1 words at a0; v0 = the bits of s.
FN t_float_chain
    mtc1    $6, $f4
    mtc1    $0, $f0
1:  lwc1    $f2, 0($4)
    mul.s   $f0, $f0, $f4
    add.s   $f0, $f0, $f2
    addiu   $4, $4, 4
    addiu   $5, $5, -1
    bgtz    $5, 1b
    nop
    mfc1    $2, $f0
END t_float_chain

# ---- traps and system calls ----
FN t_syscall
    li      $3, 60
    syscall
    addiu   $2, $2, 1
END t_syscall
FN t_break
    li      $2, 3
    break
    li      $2, 4
END t_break
FN t_teq
    teq     $4, $5
    li      $2, 8
END t_teq
FN t_unaligned_lw
    lw      $2, 1($4)
END t_unaligned_lw
FN t_reserved
    .word   0xEC000000
END t_reserved

# v0 = a1 times the sum of the two words at ((a0 & 0xFFFF) << 16) * 2, read twice, the second time off
# (a0 & 0xFFFF) << 17: an address that wraps past 32 bits for a0's bit 15. Runs of loads in a loop, off a
# sum and a shift of words known to fit 32 bits or not.
FN t_wrapped_run
    move    $2, $0
1:  andi    $8, $4, 0xFFFF
    sll     $10, $8, 17
    sll     $8, $8, 16
    addu    $9, $8, $8
    lw      $3, 0($9)
    lw      $7, 4($9)
    addu    $2, $2, $3
    addu    $2, $2, $7
    lw      $3, 0($10)
    lw      $7, 4($10)
    addu    $2, $2, $3
    addiu   $5, $5, -1
    bgtz    $5, 1b
    addu    $2, $2, $7
END t_wrapped_run

# v0 = a2 times the sum of the two words at t0 = ((a0 & 0xFFFF) << 16 | (a1 & 0xFFFF)) + 16, a word of all
# 32 bits known whose step past 2^32 wraps round to RAM's first words.
FN t_wrapped_step
    move    $2, $0
1:  andi    $8, $4, 0xFFFF
    sll     $8, $8, 16
    andi    $9, $5, 0xFFFF
    or      $8, $8, $9
    addiu   $8, $8, 16
    lw      $3, 0($8)
    lw      $7, 4($8)
    addu    $2, $2, $3
    addiu   $6, $6, -1
    bgtz    $6, 1b
    addu    $2, $2, $7
END t_wrapped_step

# ---- memory: a0 points at 32 readable bytes, a1 at 32 writable bytes ----
FN t_ldl_ldr
    ldl     $2, 10($4)
    ldr     $2, 3($4)
END t_ldl_ldr
FN t_lwl_lwr
    lwl     $2, 6($4)
    lwr     $2, 3($4)
END t_lwl_lwr
FN t_sdl_sdr
    sdl     $5, 10($4)
    sdr     $5, 3($4)
    li      $2, 0
END t_sdl_sdr
FN t_swl_swr
    swl     $5, 6($4)
    swr     $5, 3($4)
    li      $2, 0
END t_swl_swr
FN t_lb_lh
    lb      $2, 0($4)
    lh      $3, 2($4)
    daddu   $2, $2, $3
END t_lb_lh
FN t_lq_sq
    lq      $8, 7($4)
    sq      $8, 9($5)
    ld      $2, 8($4)
END t_lq_sq
# A straight run of accesses off one base: v0 = the sum of three words at a0, a1 stored twice after them.
FN t_run
    lw      $2, 0($4)
    lw      $8, 4($4)
    lw      $9, 8($4)
    sw      $5, 12($4)
    sw      $5, 16($4)
    addu    $2, $2, $8
    addu    $2, $2, $9
END t_run
# The same run of loads above its base: v0 = the words at a0 + 8 and a0 + 12, also for a0 just below 0.
FN t_run_above
    lw      $2, 8($4)
    lw      $8, 12($4)
    addu    $2, $2, $8
END t_run_above
FN t_sw_code
    la      $8, t_sw_code
    sw      $0, 0x40($8)
    li      $2, 0
END t_sw_code

# ---- MMI: a0 -> rs (16 bytes) then rt (16 bytes); a1 <- rd (16 bytes) ----
.macro MMI name, op
    FN \name
    lq      $8, 0($4)
    lq      $9, 16($4)
    \op     $10, $8, $9
    sq      $10, 0($5)
    END \name
.endm
MMI m_paddw, paddw
MMI m_psubsh, psubsh
MMI m_paddub, paddub
MMI m_pcgtb, pcgtb
MMI m_pmaxh, pmaxh
MMI m_pextlw, pextlw
MMI m_ppacb, ppacb
MMI m_pcpyud, pcpyud
MMI m_pcpyld, pcpyld
MMI m_pinth, pinth
MMI m_pand, pand
MMI m_pnor, pnor
MMI m_psllvw, psllvw
MMI m_psravw, psravw
MMI m_ppach, ppach
MMI m_pextub, pextub
MMI m_pinteh, pinteh
MMI m_padsbh, padsbh
FN m_pabsw
    lq      $9, 16($4)
    pabsw   $10, $9
    sq      $10, 0($5)
END m_pabsw
FN m_prot3w
    lq      $9, 16($4)
    prot3w  $10, $9
    sq      $10, 0($5)
END m_prot3w
.macro MMI1 name, op
    FN \name
    lq      $9, 16($4)
    \op     $10, $9
    sq      $10, 0($5)
    END \name
.endm
MMI1 m_pexeh, pexeh
MMI1 m_prevh, prevh
MMI1 m_pexcw, pexcw
MMI1 m_pcpyh, pcpyh
MMI1 m_pexch, pexch
FN m_psraw3
    lq      $9, 16($4)
    psraw   $10, $9, 3
    sq      $10, 0($5)
END m_psraw3
FN m_plzcw
    lq      $8, 0($4)
    plzcw   $10, $8
    sq      $10, 0($5)
END m_plzcw
# QFSRV after MTSAB a2: rd = (rs:rt) >> (a2 bytes)
FN m_qfsrv
    lq      $8, 0($4)
    lq      $9, 16($4)
    mtsab   $6, 0
    qfsrv   $10, $8, $9
    sq      $10, 0($5)
END m_qfsrv
# The same after MTSA a2: the register holds a2 as it is.
FN m_qfsrv_mtsa
    lq      $8, 0($4)
    lq      $9, 16($4)
    mtsa    $6
    qfsrv   $10, $8, $9
    sq      $10, 0($5)
END m_qfsrv_mtsa
# PMADDW on HI/LO = 0, then PMFHI/PMFLO: a1 <- lo (16), hi (16), rd (16)
FN m_pmultw
    lq      $8, 0($4)
    lq      $9, 16($4)
    pmultw  $10, $8, $9
    pmflo   $11
    pmfhi   $12
    sq      $11, 0($5)
    sq      $12, 16($5)
    sq      $10, 32($5)
END m_pmultw
FN m_pmfhl_slw
    lq      $8, 0($4)
    lq      $9, 16($4)
    pmtlo   $8
    pmthi   $9
    pmfhl.slw $10
    sq      $10, 0($5)
END m_pmfhl_slw

# ---- FPU: a0, a1 are the operand bits, v0 the result bits ----
.macro FPU2 name, op
    FN \name
    mtc1    $4, $f1
    mtc1    $5, $f2
    \op     $f0, $f1, $f2
    mfc1    $2, $f0
    END \name
.endm
FPU2 f_add, add.s
FPU2 f_sub, sub.s
FPU2 f_mul, mul.s
FPU2 f_div, div.s
FPU2 f_max, max.s
FPU2 f_min, min.s
FN f_madd
    mtc1    $4, $f1
    mtc1    $5, $f2
    mtc1    $6, $f3
    mula.s  $f3, $f3
    madd.s  $f0, $f1, $f2
    mfc1    $2, $f0
END f_madd
FN f_cvt_w_s
    mtc1    $4, $f1
    .word   0x46000824      # cvt.w.s $f0, $f1
    mfc1    $2, $f0
END f_cvt_w_s
FN f_cvt_s_w
    mtc1    $4, $f1
    cvt.s.w $f0, $f1
    mfc1    $2, $f0
END f_cvt_s_w
# v0 = 1 when a0 < a1 as console floats, by c.lt.s and bc1t.
FN f_lt_branch
    mtc1    $4, $f1
    mtc1    $5, $f2
    c.lt.s  $f1, $f2
    li      $2, 0
    bc1t    1f
    nop
    jr      $31
    nop
1:  li      $2, 1
    jr      $31
    nop
    .end f_lt_branch

# ---- VU0 macro mode: a0 -> vf1 (16), vf2 (16); a1 <- result (16) ----
FN v_vadd_xyz
    lqc2    $vf1, 0($4)
    lqc2    $vf2, 16($4)
    vsub.xyzw $vf3, $vf0, $vf0
    vadd.xyz $vf3, $vf1, $vf2
    sqc2    $vf3, 0($5)
END v_vadd_xyz
FN v_vmulbc
    lqc2    $vf1, 0($4)
    lqc2    $vf2, 16($4)
    vmulw.xyzw $vf3, $vf1, $vf2w
    qmfc2   $8, $vf3
    sq      $8, 0($5)
END v_vmulbc
FN v_viadd
    ctc2    $4, $vi1
    ctc2    $5, $vi2
    viadd   $vi3, $vi1, $vi2
    cfc2    $2, $vi3
END v_viadd
FN v_vcallms
    vcallms 0x100
    cfc2    $2, $29
END v_vcallms
FN v_ctc2_cmsar1
    ctc2    $4, $31
END v_ctc2_cmsar1

# ---- flow across functions, jump tables, delay slots that are targets ----
# Named like an SDK function that the host implements: the module calls the host's handler.
FN sceCdInit
    li      $2, 1
END sceCdInit
# A fault in a delay slot names the branch in EPC.
FN t_ds_fault
    beq     $0, $0, 1f
    lw      $2, 1($4)
1:  jr      $31
    nop
    .end t_ds_fault
# A jump into the middle of the next function.
FN t_jump_into
    li      $2, 1
    j       9f
    nop
    .end t_jump_into
FN t_jump_host
    li      $2, 100
9:  addiu   $2, $2, 5
END t_jump_host
# jr through a table of addresses in data.
FN t_table
    sll     $8, $4, 2
    la      $9, t_table_cases
    addu    $8, $8, $9
    lw      $8, 0($8)
    jr      $8
    nop
2:  li      $2, 10
    jr      $31
    nop
3:  li      $2, 20
    jr      $31
    nop
4:  li      $2, 30
    jr      $31
    nop
    .end t_table
    .section .rodata
    .align 2
t_table_cases:
    .word 2b, 3b, 4b
    .text
# A delay slot that is also a branch target: 101 when a0 is 0, else 1.
FN t_slot_target
    li      $2, 0
    beq     $4, $0, 2f
    nop
    b       1f
2:  addiu   $2, $2, 1
    addiu   $2, $2, 100
1:  jr      $31
    nop
    .end t_slot_target
# VU0 flags after a subtract: v0 = MAC flag, v1 = status flag.
FN v_flags
    lqc2    $vf1, 0($4)
    lqc2    $vf2, 16($4)
    vsub.xyzw $vf3, $vf1, $vf2
    cfc2    $2, $vi17
    cfc2    $3, $vi16
END v_flags
# More VU0 macro forms. a0 -> vf1, vf2 (floats), vf4 (integers); a1 <- six results; v0 = CLIP flag.
FN v_misc
    lqc2    $vf1, 0($4)
    lqc2    $vf2, 16($4)
    lqc2    $vf4, 32($4)
    vitof4.xyzw $vf3, $vf4
    sqc2    $vf3, 0($5)
    vftoi0.xyzw $vf3, $vf2
    sqc2    $vf3, 16($5)
    vdiv    $Q, $vf1x, $vf2y
    vwaitq
    vmulq.xyzw $vf3, $vf1, $Q
    sqc2    $vf3, 32($5)
    vmr32.xyzw $vf3, $vf1
    sqc2    $vf3, 48($5)
    vsub.xyzw $vf3, $vf0, $vf0
    vopmula.xyz $ACC, $vf1, $vf2
    vopmsub.xyz $vf3, $vf2, $vf1
    sqc2    $vf3, 64($5)
    vmulax.xyzw $ACC, $vf1, $vf2x
    vmaddy.xyzw $vf3, $vf1, $vf2y
    sqc2    $vf3, 80($5)
    ctc2    $0, $vi18
    vclipw.xyz $vf1, $vf2w
    cfc2    $2, $vi18
END v_misc

# ---- loops whose register liveness at the head is known; each returns v0 and resumes at its head ----
# t0 and HI/LO are written before any read in the loop: dead at the head.
FN lv_mult_temp
    move    $2, $0
1:  mult    $8, $4, $5
    addu    $2, $2, $8
    addiu   $4, $4, -1
    bne     $4, $0, 1b
    nop
    jr      $31
    nop
    .end lv_mult_temp

# A load may fault: before it every register is read.
FN lv_load
    move    $2, $0
1:  lw      $8, 0($5)
    addu    $2, $2, $8
    addiu   $4, $4, -1
    bne     $4, $0, 1b
    nop
    jr      $31
    nop
    .end lv_load

# A walk along a chain of pointers that faults on an odd one. At the faulting load v0 (passes), t1 (a sum read
# after the loop) and a1 (the base) are live, t2 is dead (written before every read, and again after the loop).
FN lv_fault_walk
    move    $2, $0
    move    $9, $0
1:  lw      $5, 0($5)
    addiu   $10, $5, 3
    addu    $9, $9, $10
    addiu   $2, $2, 1
    bne     $5, $0, 1b
    nop
    addu    $2, $2, $9
    move    $10, $0
    jr      $31
    nop
    .end lv_fault_walk

# ---- loops whose accesses step with a counter to a bound: checked once for all passes on the way in ----
# Copies words from a1 to a0 until a1 reaches a2, storing the pass count at 0(a3) on every pass: the
# counter steps before the compare, the destination in the slot, the count's address never. With words set,
# the bases are made words first, as computed addresses are: a copy that holds them in locals of its own.
.macro COPY name, words
    FN \name
    .if \words
    addiu   $4, $4, 0
    addiu   $5, $5, 0
    .endif
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    sw      $8, 0($4)
    addiu   $2, $2, 1
    sw      $2, 0($7)
    bne     $5, $6, 1b
    addiu   $4, $4, 4
    END \name
.endm
    COPY lc_copy, 0
    COPY lc_copy_words, 1

# Copies words from a1 to a0 until a1 reaches a2, each raised to at least a3 (signed), and counts the raised
# ones in v0, in gcc's rotated form: the way in jumps into the body, and a raised word goes on past the back
# branch in a copy of the pass's first part (store, steps, its own test) that jumps back into the body. The far
# form also marks a raised word's slot 16 words on with a3, a store that no pass of the body makes.
.macro RAISE_COPY name, far
    FN \name
    move    $2, $0
    b       2f
    nop
1:  sw      $8, 0($4)
    addiu   $5, $5, 4
    beq     $5, $6, 3f
    addiu   $4, $4, 4
2:  lw      $8, 0($5)
    slt     $9, $8, $7
    beq     $9, $0, 1b
    nop
    move    $8, $7
    addiu   $2, $2, 1
    .if \far
    sw      $7, 64($4)
    .endif
    sw      $8, 0($4)
    addiu   $5, $5, 4
    bne     $5, $6, 2b
    addiu   $4, $4, 4
3:  END \name
.endm
    RAISE_COPY lc_raise_copy, 0
    RAISE_COPY lc_raise_copy_far, 1

# Adds the words from a1 up to a2 into v0 with ADD, which traps on overflow: a checked copy that counts its
# passes but may reach the host between checkpoints.
FN lc_add_words
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    add     $2, $2, $8
    bne     $5, $6, 1b
    nop
    jr      $31
    nop
    .end lc_add_words

# Sums a1[0] ^ a1[1] ^ (a1[2] >> 3) ^ (a1[3] << 2) over the quadruples from a1 up to a2 into v0: a plain
# counted body, the kind the host compiler vectorises. The bounds are made words first, as computed
# addresses are; with a3 set, t0-t2 are cleared after the loop (nothing reads their last values).
.macro SUM_QUADS name, clear
    FN \name
    addiu   $5, $5, 0
    addiu   $6, $6, 0
    move    $2, $0
1:  lw      $8, 0($5)
    lw      $9, 4($5)
    lw      $10, 8($5)
    addiu   $5, $5, 16
    xor     $9, $8, $9
    srl     $10, $10, 3
    xor     $9, $9, $10
    lw      $10, -4($5)
    sll     $10, $10, 2
    xor     $9, $9, $10
    bne     $5, $6, 1b
    addu    $2, $2, $9
    .if \clear
    move    $8, $0
    move    $9, $0
    move    $10, $0
    .endif
    END \name
.endm
    SUM_QUADS lc_sum_quads, 0
    SUM_QUADS lc_sum_quads_dead, 1

# Adds the doublewords from a1 up to a2 into v0: a register dead at the head takes a 64-bit value.
FN lc_add_doubles
    move    $2, $0
1:  ld      $8, 0($5)
    addiu   $5, $5, 8
    bne     $5, $6, 1b
    daddu   $2, $2, $8
    jr      $31
    nop
    .end lc_add_doubles

# The same with the counter stepping in the slot, after the compare: the pass that meets a2 still runs.
FN lc_copy_late
1:  lw      $8, 0($5)
    sw      $8, 0($4)
    addiu   $4, $4, 4
    bne     $5, $6, 1b
    addiu   $5, $5, 4
    jr      $31
    move    $2, $4
    .end lc_copy_late

# Sums the words from a1 while a1 is below a2 (SLT: the whole registers), the counter stepping in the slot:
# an a1 that is no sign-extended word compares as its 64 bits.
FN lc_sum_below_late
    move    $2, $0
1:  lw      $8, 0($5)
    addu    $2, $2, $8
    slt     $9, $5, $6
    bne     $9, $0, 1b
    addiu   $5, $5, 4
END lc_sum_below_late

# Sums the words from a1 on while a2 is above zero (BGTZ: the whole register), a2 stepping down in the slot:
# a counted copy, for which an a2 that is no sign-extended word tests as its 64 bits too.
FN lc_sum_while_above
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    addu    $2, $2, $8
    bgtz    $6, 1b
    addiu   $6, $6, -1
END lc_sum_while_above

# Fills the words below a0 down to a2 with a1, the store after the step.
FN lc_fill_down
1:  addiu   $4, $4, -4
    bne     $4, $6, 1b
    sw      $5, 0($4)
    jr      $31
    move    $2, $4
    .end lc_fill_down

# Sums the words from a0 + 4 down to a2 + 8 into v0, a0 stepping down by 4 before its load at 8: the last
# pass's base lies below the word it loads, below address 0 when the words reach down to 4. With word set,
# a0 is made a word first.
.macro SUM_DOWN name, word
    FN \name
    .if \word
    addiu   $4, $4, 0
    .endif
    move    $2, $0
1:  addiu   $4, $4, -4
    lw      $8, 8($4)
    bne     $4, $6, 1b
    addu    $2, $2, $8
    END \name
.endm
    SUM_DOWN lc_sum_down, 0
    SUM_DOWN lc_sum_down_word, 1

# Sums, from a0 down to a2 by 4, the word at a0 + 8 and, after a0's step, the two words 8 and 12 past
# a0 + (a1 & 0xC): the last pass's base goes below 0 when a2 is -4, where its sum with the index is a run of
# loads in RAM's first words.
FN lc_down_pairs
    move    $2, $0
1:  lw      $8, 8($4)
    addiu   $4, $4, -4
    andi    $9, $5, 0xC
    addu    $10, $4, $9
    lw      $11, 8($10)
    lw      $12, 12($10)
    addu    $2, $2, $8
    addu    $2, $2, $11
    bne     $4, $6, 1b
    addu    $2, $2, $12
END lc_down_pairs

# Sums a0's table of 16 words at index (7 * pass) & 15 over a2 passes into v0, through a base 4 below the
# word it loads: below address 0 for index 0 of a table at 0.
FN lc_gather_below
    move    $2, $0
    move    $10, $0
1:  andi    $9, $10, 0xF
    sll     $9, $9, 2
    addu    $9, $4, $9
    addiu   $9, $9, -4
    lw      $8, 4($9)
    addiu   $6, $6, -1
    addu    $2, $2, $8
    bne     $6, $0, 1b
    addiu   $10, $10, 7
    jr      $31
    nop
    .end lc_gather_below

# Scatters the words from a1 up to a2 into a0's table of 16 at index (7 * pass) & 15: the store's base is the
# table plus a masked index. With words set, the table's base is made a 32-bit result first, which the
# generated code keeps as a word, and with words 2 the source too.
.macro SCATTER name, words
    FN \name
    .if \words
    addiu   $4, $4, 0
    .endif
    .if \words == 2
    addiu   $5, $5, 0
    .endif
    move    $10, $0
1:  lw      $8, 0($5)
    andi    $9, $10, 0xF
    sll     $9, $9, 2
    addu    $9, $4, $9
    addiu   $5, $5, 4
    sw      $8, 0($9)
    bne     $5, $6, 1b
    addiu   $10, $10, 7
    jr      $31
    move    $2, $10
    .end \name
.endm
    SCATTER lc_scatter, 0
    SCATTER lc_scatter_word, 1
    SCATTER lc_scatter_words, 2

# Sums a0's and a1's tables of words at one index over a2 passes into v0 (through one base built from either
# table), the index from the pass before: masked to 0-15 in the back branch's slot, so the first pass takes a3
# as it comes.
FN lc_gather_carried
    move    $2, $0
    move    $10, $7
1:  sll     $9, $10, 2
    addu    $8, $4, $9
    lw      $11, 0($8)
    addu    $8, $5, $9
    lw      $12, 0($8)
    addu    $2, $2, $11
    addu    $2, $2, $12
    addiu   $6, $6, -1
    addiu   $7, $7, 7
    bne     $6, $0, 1b
    andi    $10, $7, 0xF
    jr      $31
    nop
    .end lc_gather_carried

# The slot of a likely branch runs only when taken: t0 is read after the loop unless the slot wrote it.
FN lv_likely_slot
    move    $2, $0
    move    $8, $5
1:  addu    $2, $2, $4
    addiu   $4, $4, -1
    bnel    $4, $0, 1b
    move    $8, $0
    addu    $2, $2, $8
    jr      $31
    nop
    .end lv_likely_slot

# A conditional move reads its destination, and MTHI leaves LO: neither kills.
FN lv_partial
    move    $2, $0
    move    $8, $5
1:  movz    $8, $0, $4
    mthi    $4
    addu    $2, $2, $8
    addiu   $4, $4, -1
    bne     $4, $0, 1b
    nop
    mflo    $9
    jr      $31
    addu    $2, $2, $9
    .end lv_partial

# A register the slot writes and the code after the loop overwrites is dead at the head; f0 too.
FN lv_slot_kill
    move    $2, $0
1:  mul.s   $f0, $f12, $f14
    add.s   $f2, $f2, $f0
    addu    $2, $2, $4
    addiu   $4, $4, -1
    bne     $4, $0, 1b
    move    $10, $2
    move    $10, $0
    jr      $31
    nop
    .end lv_slot_kill

# ---- a loop inside another: rows of a0 words from a1 on, a2 rows, a3 bytes from one row to the next. The
# outer loop's registers stay live across the inner loop (v0 the total, a0, a1 the row, a2 the rows left,
# a3), and t6, the last row's sum, is dead in it (written after it, before any read). v0: the total plus the
# last row's sum. ----
.macro ROWS name, links
FN \name
    move    $2, $0
    sll     $4, $4, 2
1:  move    $8, $5
    addu    $9, $5, $4
    move    $12, $0
2:  lw      $10, 0($8)
.if \links
    lw      $10, 0($10)
.endif
    addiu   $8, $8, 4
    bne     $8, $9, 2b
    addu    $12, $12, $10
    move    $14, $12
    addu    $2, $2, $14
    addiu   $6, $6, -1
    bne     $6, $0, 1b
    addu    $5, $5, $7
    jr      $31
    addu    $2, $2, $14
    .end \name
.endm
# The inner loop sums the row's words: a counted copy that never reaches the host.
ROWS ln_rows, 0
# The row's words are addresses of the words it sums: a load through an address known only per pass, which
# faults on an odd one.
ROWS ln_row_links, 1

# ---- loops with branches inside, other tests and several exits: each copies words from a1 to a0 and also
# stores each word through an address known only per pass: a marked word (bit 31) is itself the address, an
# unmarked one indexes the table at a3 by its bits 2-5; v0 counts the passes that stored. ----
.macro PER_PASS_STORE
    bltz    $8, 2f
    move    $9, $8
    andi    $9, $8, 0x3C
    addu    $9, $7, $9
2:  sw      $8, 0($9)
.endm
# If/else inside, closed by BNE against the end of the source (a2).
FN lf_if_else
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    bltz    $8, 2f
    nop
    andi    $9, $8, 0x3C
    addu    $9, $7, $9
    b       3f
    nop
2:  move    $9, $8
3:  sw      $8, 0($9)
    addiu   $2, $2, 1
    sw      $8, 0($4)
    bne     $5, $6, 1b
    addiu   $4, $4, 4
    jr      $31
    nop
    .end lf_if_else

# Counting a2 words down, the count stepped before the test; closed by BGTZL, whose slot steps the
# destination only when it goes round again.
FN lf_count_down
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $6, $6, -1
    PER_PASS_STORE
    addiu   $5, $5, 4
    sw      $8, 0($4)
    addiu   $2, $2, 1
    bgtzl   $6, 1b
    addiu   $4, $4, 4
    jr      $31
    nop
    .end lf_count_down

# While the source is below a2 (SLTU after the step), closed by BNE on the flag.
FN lf_below
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    PER_PASS_STORE
    sltu    $10, $5, $6
    addiu   $2, $2, 1
    sw      $8, 0($4)
    bne     $10, $0, 1b
    addiu   $4, $4, 4
    jr      $31
    nop
    .end lf_below

# Tested at the top (SLT before the step, BEQ out) and left early at a zero word; closed by B.
FN lf_top_exit
    move    $2, $0
1:  slt     $10, $5, $6
    beq     $10, $0, 3f
    nop
    lw      $8, 0($5)
    beq     $8, $0, 3f
    addiu   $5, $5, 4
    PER_PASS_STORE
    addiu   $2, $2, 1
    sw      $8, 0($4)
    b       1b
    addiu   $4, $4, 4
3:  jr      $31
    nop
    .end lf_top_exit

# Returns from inside the loop at a zero word; closed by BNE against the end of the source.
FN lf_return_inside
    move    $2, $0
1:  lw      $8, 0($5)
    bne     $8, $0, 4f
    addiu   $5, $5, 4
    jr      $31
    nop
4:  PER_PASS_STORE
    addiu   $2, $2, 1
    sw      $8, 0($4)
    bne     $5, $6, 1b
    addiu   $4, $4, 4
    jr      $31
    nop
    .end lf_return_inside

# gcc's layout with the loop's common path before its test: entered at the load (5), the usual pass goes
# back to the side block (4), which stores and tests the end and falls into the load; a negative word ends
# its pass after the test instead.
FN lf_side_before_head
    move    $2, $0
    b       5f
    nop
4:  sw      $8, 0($4)
    addiu   $2, $2, 1
    beq     $5, $6, 6f
    addiu   $4, $4, 4
5:  lw      $8, 0($5)
    addiu   $5, $5, 4
    PER_PASS_STORE
    bgez    $8, 4b
    nop
    sw      $8, 0($4)
    addiu   $2, $2, 1
    bne     $5, $6, 5b
    addiu   $4, $4, 4
6:  jr      $31
    nop
    .end lf_side_before_head

# The same side block (4) holding the per-pass store; a zero word leaves at the load (5).
.macro SIDE_BLOCK_LOOP
4:  PER_PASS_STORE
    addiu   $2, $2, 1
    sw      $8, 0($4)
    beq     $5, $6, 6f
    addiu   $4, $4, 4
5:  lw      $8, 0($5)
    bne     $8, $0, 4b
    addiu   $5, $5, 4
6:  jr      $31
    nop
.endm
FN lf_side_store
    move    $2, $0
    b       5f
    nop
    SIDE_BLOCK_LOOP
    .end lf_side_store

# The side block also entered from before the loop, with the first word loaded there.
FN lf_side_shared
    move    $2, $0
    lw      $8, 0($5)
    bne     $8, $0, 4f
    addiu   $5, $5, 4
    b       6f
    nop
    SIDE_BLOCK_LOOP
    .end lf_side_shared

# A negative word's store moved past the return, a block that jumps back into the body (gcc's place for a
# rare path): the word is its own address there, and that block stores the destination too.
.macro RETURN_THEN_DETOUR back
    jr      $31
    nop
7:  sw      $8, 0($8)
    b       \back
    sw      $8, 0($4)
.endm
FN lf_detour
    move    $2, $0
1:  lw      $8, 0($5)
    addiu   $5, $5, 4
    bltz    $8, 7f
    andi    $9, $8, 0x3C
    addu    $9, $7, $9
    sw      $8, 0($9)
    sw      $8, 0($4)
2:  addiu   $2, $2, 1
    bne     $5, $6, 1b
    addiu   $4, $4, 4
    RETURN_THEN_DETOUR 2b
    .end lf_detour

# Counting a2 unmarked words down: a marked word's pass takes the block past the return, which skips the
# count's step, so the loop runs a pass more for each marked word.
FN lf_detour_count
    move    $2, $0
1:  lw      $8, 0($5)
    bltz    $8, 7f
    addiu   $5, $5, 4
    andi    $9, $8, 0x3C
    addu    $9, $7, $9
    sw      $8, 0($9)
    addiu   $6, $6, -1
    sw      $8, 0($4)
3:  addiu   $2, $2, 1
    bgtz    $6, 1b
    addiu   $4, $4, 4
    RETURN_THEN_DETOUR 3b
    .end lf_detour_count
