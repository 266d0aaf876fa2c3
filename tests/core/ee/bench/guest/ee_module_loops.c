/* The EE benchmarks' four loops as guest functions, word for word the bodies the interpreter and the
 * recompiler run, for the statically recompiled module beside them. Each runs its body passes times. */
static unsigned loop_data[16] __attribute__((aligned(16)));

#define LOOP(body)                                                                                           \
    register unsigned t0 __asm__("$8") = passes;                                                             \
    register unsigned *a0 __asm__("$4") = loop_data;                                                         \
    __asm__ volatile(".set push\n.set noreorder\n1:\n" body "addiu $8, $8, -1\nbne $8, $0, 1b\nnop\n.set pop\n" \
                     : "+r"(t0)                                                                              \
                     : "r"(a0)                                                                               \
                     : "$9", "$10", "$11", "$f1", "$f3", "$f4", "$f5", "memory");                             \
    return t0

unsigned rec_loop_integer(unsigned passes)
{
    LOOP("addu $9, $9, $8\nxor $10, $10, $9\nsll $11, $10, 3\nor $10, $11, $9\n");
}

unsigned rec_loop_load_store(unsigned passes)
{
    LOOP("lw $9, 0($4)\naddiu $9, $9, 1\nsw $9, 4($4)\n.word 0xdc8a0008\n"); /* ld $10, 8($4): no 32-bit ABI macro */
}

unsigned rec_loop_fpu(unsigned passes)
{
    __asm__ volatile("lui $9, 0x3f80\nori $9, $9, 1\nmtc1 $9, $f2\nmtc1 $0, $f1\n" : : : "$9", "$f1", "$f2");
    LOOP("add.s $f1, $f1, $f2\nmul.s $f3, $f1, $f2\nsub.s $f4, $f1, $f3\nmax.s $f5, $f3, $f4\n");
}

unsigned rec_loop_mmi(unsigned passes)
{
    LOOP("paddw $10, $10, $9\npextlw $11, $9, $10\npxor $10, $11, $9\npadduw $9, $10, $11\n");
}

int main(void)
{
    return (int)(rec_loop_integer(1) + rec_loop_load_store(1) + rec_loop_fpu(1) + rec_loop_mmi(1));
}
