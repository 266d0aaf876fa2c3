/* A resident module that exports "testlib": export 4 adds its two arguments, export 5 returns 7. */
    .set noreorder
    .text
    .globl _start
_start:
    addiu $sp, $sp, -24
    sw $ra, 16($sp)
    lui $a0, %hi(exports)
    jal RegisterLibraryEntries
    addiu $a0, $a0, %lo(exports)
    lw $ra, 16($sp)
    move $v0, $zero /* stays resident */
    jr $ra
    addiu $sp, $sp, 24

add_numbers:
    jr $ra
    addu $v0, $a0, $a1

seven:
    jr $ra
    li $v0, 7

    .data
    .align 2
exports:
    .word 0x41C00000
    .word 0
    .word 0x0102
    .ascii "testlib\0"
    .word _start, _start, _start, _start, add_numbers, seven
    .word 0
