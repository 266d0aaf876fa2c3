# x86-64 System V: the first argument is in rdi, the second in esi.
    .text

    .globl SaveJumpContext
    .type SaveJumpContext, @function
SaveJumpContext:
    movq (%rsp), %rax
    movq %rax, 0(%rdi)
    movq %rbx, 8(%rdi)
    leaq 8(%rsp), %rax
    movq %rax, 16(%rdi)
    movq %rbp, 24(%rdi)
    movq %rsi, 32(%rdi)
    movq %rdi, 40(%rdi)
    movq %r12, 48(%rdi)
    movq %r13, 56(%rdi)
    movq %r14, 64(%rdi)
    movq %r15, 72(%rdi)
    movaps %xmm6, 80(%rdi)
    movaps %xmm7, 96(%rdi)
    movaps %xmm8, 112(%rdi)
    movaps %xmm9, 128(%rdi)
    movaps %xmm10, 144(%rdi)
    movaps %xmm11, 160(%rdi)
    movaps %xmm12, 176(%rdi)
    movaps %xmm13, 192(%rdi)
    movaps %xmm14, 208(%rdi)
    movaps %xmm15, 224(%rdi)
    xorl %eax, %eax
    ret
    .size SaveJumpContext, .-SaveJumpContext

    .globl RestoreJumpContext
    .type RestoreJumpContext, @function
RestoreJumpContext:
    movl %esi, %eax
    movq 8(%rdi), %rbx
    movq 16(%rdi), %rsp
    movq 24(%rdi), %rbp
    movq 48(%rdi), %r12
    movq 56(%rdi), %r13
    movq 64(%rdi), %r14
    movq 72(%rdi), %r15
    movaps 80(%rdi), %xmm6
    movaps 96(%rdi), %xmm7
    movaps 112(%rdi), %xmm8
    movaps 128(%rdi), %xmm9
    movaps 144(%rdi), %xmm10
    movaps 160(%rdi), %xmm11
    movaps 176(%rdi), %xmm12
    movaps 192(%rdi), %xmm13
    movaps 208(%rdi), %xmm14
    movaps 224(%rdi), %xmm15
    movq 32(%rdi), %rsi
    movq 0(%rdi), %rdx
    movq 40(%rdi), %rdi
    jmp *%rdx
    .size RestoreJumpContext, .-RestoreJumpContext

    .section .note.GNU-stack,"",@progbits
