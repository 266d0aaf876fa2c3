/* Code brought into RAM by sound DMA (sound memory to IOP RAM) and run, three rounds into the same buffer;
   the sound processor's side decides what each round's code returns. Prints one line with the results. */
    .set noreorder
    .set noat
    .text
    .globl _start
_start:
    addiu $sp, $sp, -32
    sw $ra, 28($sp)
    sw $s0, 24($sp)
    sw $s1, 20($sp)
    sw $s2, 16($sp)
    li $s1, 0
    li $s2, 3
    lui $s0, %hi(buffer)
    addiu $s0, $s0, %lo(buffer)
    lui $t0, 0x1F80
1:
    sw $s0, 0x10C0($t0)           /* channel 4 address */
    li $t1, 0x00010004            /* one block of four words */
    sw $t1, 0x10C4($t0)
    li $t1, 0x01000200            /* start, towards IOP RAM */
    sw $t1, 0x10C8($t0)
    jalr $s0
    nop
    sll $s1, $s1, 4
    addu $s1, $s1, $v0
    addiu $s2, $s2, -1
    bnez $s2, 1b
    nop

    lui $a0, %hi(fmt)
    addiu $a0, $a0, %lo(fmt)
    jal printf
    move $a1, $s1

    lw $s2, 16($sp)
    lw $s1, 20($sp)
    lw $s0, 24($sp)
    lw $ra, 28($sp)
    li $v0, 1
    jr $ra
    addiu $sp, $sp, 32

    .data
    .align 4
buffer:
    jr $ra
    addiu $v0, $zero, 0
    nop
    nop
fmt:
    .asciz "dma code %x\n"
