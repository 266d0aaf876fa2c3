/* A system call in a branch delay slot: the runtime refuses it and the game thread ends with an error. */
#include "kernel.h"

int main(void)
{
    __asm__ volatile(".set push\n.set noreorder\nbeq $0, $0, 1f\nsyscall\n1:\n.set pop\n");
    return 0;
}
