/* One way for a guest program to go wrong, chosen by GUEST_FAULT, or none: it then sleeps for good. */
#include "kernel.h"

volatile unsigned int words[4] = {1, 2, 3, 4};

int main(void)
{
#if GUEST_FAULT == 1
    /* A store into kernel space that no TLB entry maps. */
    *(volatile unsigned int *)0xC0000000 = 1;
#elif GUEST_FAULT == 2
    /* A word load from an address that is not a multiple of four (lw itself, not the compiler's lwl/lwr). */
    unsigned int value;
    __asm__ volatile("lw %0, 1(%1)" : "=r"(value) : "r"(words));
    return (int)value;
#elif GUEST_FAULT == 3
    /* A call to code that does not exist. */
    void (*nowhere)(void) = (void (*)(void))0x00F00000;
    nowhere();
#else
    SleepThread();
#endif
    return 0;
}
