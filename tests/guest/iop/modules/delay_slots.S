/* Load-delay and branch-delay cases, each printed as one line. */
    .set noreorder
    .set noat
    .text
    .globl _start
_start:
    addiu $sp, $sp, -32
    sw $ra, 24($sp)
    sw $s0, 20($sp)
    lui $s0, %hi(values)
    addiu $s0, $s0, %lo(values)

    /* 1: the instruction after a load still sees the old value; the next one sees the new. */
    li $t0, 1
    lw $t0, 0($s0)          /* values[0] = 0x55 */
    addu $t1, $t0, $zero    /* old t0 = 1 */
    addu $t2, $t0, $zero    /* new t0 = 0x55 */
    lui $a0, %hi(fmt_load)
    addiu $a0, $a0, %lo(fmt_load)
    move $a1, $t1
    jal printf
    move $a2, $t2

    /* 2: a write in the load delay slot wins over the pending load. */
    lw $t0, 0($s0)
    addiu $t0, $zero, 5
    nop
    lui $a0, %hi(fmt_overwrite)
    addiu $a0, $a0, %lo(fmt_overwrite)
    jal printf
    move $a1, $t0

    /* 3: the delay slot of a taken branch runs; the instruction after the slot does not. */
    li $t3, 0
    beq $zero, $zero, 1f
    addiu $t3, $t3, 1       /* delay slot: runs */
    addiu $t3, $t3, 100     /* skipped */
1:
    /* 4: a not-taken branch runs its delay slot too. */
    bne $zero, $zero, 2f
    addiu $t3, $t3, 10
2:
    /* 5: jal links to the instruction after its delay slot. */
    jal 3f
    addiu $t3, $t3, 1000
    b 4f
    nop
3:
    jr $ra
    nop
4:
    /* 6: lwl/lwr back to back load an unaligned word whole. */
    lwl $t4, 4($s0)
    lwr $t4, 1($s0)
    nop
    lui $a0, %hi(fmt_branch)
    addiu $a0, $a0, %lo(fmt_branch)
    move $a1, $t3
    jal printf
    move $a2, $t4

    lw $s0, 20($sp)
    lw $ra, 24($sp)
    li $v0, 1
    jr $ra
    addiu $sp, $sp, 32

    .data
    .align 2
values:
    .word 0x55
    .word 0x44332211
    .word 0x88776655
fmt_load:
    .asciz "load-delay old=%x new=%x\n"
fmt_overwrite:
    .asciz "load-overwrite t0=%d\n"
fmt_branch:
    .asciz "branch t3=%d unaligned=%08x\n"
