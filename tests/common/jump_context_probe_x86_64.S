# u64 JumpContextProbe(JumpContext* context, u64 out[7])
# Loads known values into the callee-saved registers and xmm6/xmm15, saves the context, wipes them and
# jumps back with 5; on the second return stores what the registers hold and returns the value.
    .text
    .globl JumpContextProbe
    .type JumpContextProbe, @function
JumpContextProbe:
    pushq %rbp
    movq %rsp, %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    pushq %rsi
    subq $8, %rsp
    pushq %rdi

    movq $0x1111, %rbx
    movq $0x1212, %r12
    movq $0x1313, %r13
    movq $0x1414, %r14
    movq $0x1515, %r15
    movq $0x6666, %rax
    movq %rax, %xmm6
    movq $0xF5F5, %rax
    movq %rax, %xmm15

    call SaveJumpContext
    testl %eax, %eax
    jnz 1f

    xorl %ebx, %ebx
    xorl %r12d, %r12d
    xorl %r13d, %r13d
    xorl %r14d, %r14d
    xorl %r15d, %r15d
    pxor %xmm6, %xmm6
    pxor %xmm15, %xmm15
    movq (%rsp), %rdi
    movl $5, %esi
    call RestoreJumpContext

1:
    movq 16(%rsp), %rsi
    movq %rbx, 0(%rsi)
    movq %r12, 8(%rsi)
    movq %r13, 16(%rsi)
    movq %r14, 24(%rsi)
    movq %r15, 32(%rsi)
    movq %xmm6, %rcx
    movq %rcx, 40(%rsi)
    movq %xmm15, %rcx
    movq %rcx, 48(%rsi)
    movl %eax, %eax

    addq $16, %rsp
    popq %rsi
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size JumpContextProbe, .-JumpContextProbe

    .section .note.GNU-stack,"",@progbits
