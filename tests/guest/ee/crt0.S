# Start-up of the guest test programs: clear .bss, ask the kernel for the stack and heap, run main, Exit.
    .set noreorder
    .section .text.start, "ax"
    .globl _start
    .ent _start
_start:
    la      $8, _bss_start
    la      $9, _end
1:  sltu    $10, $8, $9
    beq     $10, $0, 2f
    nop
    sw      $0, 0($8)
    b       1b
    addiu   $8, $8, 4
2:
    # SetupThread(gp, stack, stack_size, args, root): the kernel picks the stack top when stack is -1.
    la      $4, _gp
    li      $5, -1
    li      $6, 0x20000
    move    $7, $0
    la      $8, _exit_thread
    li      $3, 60
    syscall
    move    $29, $2
    # SetupHeap(start, size)
    la      $4, _end
    li      $5, -1
    li      $3, 61
    syscall
    move    $4, $0
    jal     main
    move    $5, $0
    move    $4, $2
    li      $3, 4          # Exit(code)
    syscall
    nop
    .end _start

    .ent _exit_thread
_exit_thread:
    li      $3, 35         # ExitThread
    syscall
    nop
    .end _exit_thread
