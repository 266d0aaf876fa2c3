/* Started by the test BIOS's loader with no kernel behind it: marks that it runs, then counts for ever,
   so that the machine around it can be run frame by frame and its progress read from RAM. */
#define VM_BOOT_MARK ((volatile unsigned int *)0x00080000)

void __attribute__((section(".text.start"), noreturn)) _start(void)
{
    VM_BOOT_MARK[0] = 0x51B00700u;
    for (;;)
        VM_BOOT_MARK[1]++;
}
