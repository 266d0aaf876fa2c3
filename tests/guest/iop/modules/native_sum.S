/* A module whose summing routine the native-runner tests translate by hand: 10 + 9 + ... + 1 into 0x1F0000. */
    .set noreorder
    .text
    .globl _start
_start:
    addiu $sp, $sp, -24
    sw $ra, 16($sp)
    jal sum_down
    li $a0, 10
    lw $ra, 16($sp)
    li $v0, 1 /* not resident */
    jr $ra
    addiu $sp, $sp, 24

/* The translated stretch runs from here to the jr, which it leaves to the interpreter. */
    .globl sum_down
sum_down:
    move $v0, $zero
1:  addu $v0, $v0, $a0
    addiu $a0, $a0, -1
    bnez $a0, 1b
    nop
    lui $t0, 0x001F
    sw $v0, 0($t0)
    jr $ra
    nop
