/* Code that rewrites instructions it then runs: a called function, the next instruction of a straight run,
   and the body of a loop, once per round. Prints one line with the sum. */
    .set noreorder
    .set noat
    .text
    .globl _start
_start:
    addiu $sp, $sp, -32
    sw $ra, 28($sp)
    sw $s0, 24($sp)
    sw $s1, 20($sp)

    /* A function called once, rewritten, called again. */
    jal patched
    nop
    move $s1, $v0                 /* 1 */
    lui $t0, %hi(replacement)
    lw $t1, %lo(replacement)($t0)
    lui $t2, %hi(patched)
    addiu $t2, $t2, %lo(patched)
    sw $t1, 0($t2)
    jal patched
    nop
    sll $s1, $s1, 4
    addu $s1, $s1, $v0            /* 0x17 */

    /* A store that rewrites the instruction two words on, in the same straight run. */
    lui $t0, %hi(replacement2)
    lw $t1, %lo(replacement2)($t0)
    lui $t2, %hi(next_insn)
    addiu $t2, $t2, %lo(next_insn)
    sw $t1, 0($t2)
    nop
next_insn:
    addiu $s1, $s1, 0x100         /* runs as addiu $s1, $s1, 0x200 */

    /* A loop whose body's immediate grows by one before each run of it: 1 + 2 + 3 + 4. */
    li $t3, 4
    lui $t4, %hi(body)
    addiu $t4, $t4, %lo(body)
1:
    lw $t5, 0($t4)
    nop
    addiu $t5, $t5, 1
    sw $t5, 0($t4)
body:
    addiu $s1, $s1, 0
    addiu $t3, $t3, -1
    bnez $t3, 1b
    nop

    lui $a0, %hi(fmt)
    addiu $a0, $a0, %lo(fmt)
    jal printf
    move $a1, $s1

    lw $s1, 20($sp)
    lw $s0, 24($sp)
    lw $ra, 28($sp)
    li $v0, 1
    jr $ra
    addiu $sp, $sp, 32

patched:
    addiu $v0, $zero, 1
    jr $ra
    nop

    .data
    .align 2
replacement:
    addiu $v0, $zero, 7
replacement2:
    addiu $s1, $s1, 0x200
fmt:
    .asciz "rewritten code %x\n"
