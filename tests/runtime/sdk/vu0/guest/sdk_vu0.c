/* VU0 microprograms started from EE code: VCALLMS runs a product, a sum, a division and a store; VCALLMSR
   (CMSAR0 set by CTC2) runs a counted loop whose branch follows an integer write (so it reads the count from
   before that write and adds five times, leaving VI2 at 0xFFFF). The results come back
   through the COP2 registers and VU0 data memory, one line each. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_text.h"

#define UPPER(op, dest, fd, fs, ft) ((dest) << 21 | (ft) << 16 | (fs) << 11 | (fd) << 6 | (op))
#define ADD(fd, fs, ft) UPPER(40, 15u, fd, fs, ft)
#define MUL(fd, fs, ft) UPPER(42, 15u, fd, fs, ft)
#define SUB(fd, fs, ft) UPPER(44, 15u, fd, fs, ft)
#define MULQ(fd, fs) UPPER(28, 15u, fd, fs, 0)
#define UNOP 0x000002FFu
#define EBIT (1u << 30)
#define LNOP 0x8000033Cu
#define IMM11(i) ((unsigned)(i) & 0x7FF)
#define SQ(fs, it, imm) (1u << 25 | 15u << 21 | (it) << 16 | (fs) << 11 | IMM11(imm))
#define IADDIU(t, s, imm) (8u << 25 | (t) << 16 | (s) << 11 | IMM11(imm))
#define ISUBIU(t, s, imm) (9u << 25 | (t) << 16 | (s) << 11 | IMM11(imm))
#define IBNE(it, is, imm) (41u << 25 | (it) << 16 | (is) << 11 | IMM11(imm))
#define DIVX(fs, ft) (0x80000000u | (ft) << 16 | (fs) << 11 | 14u << 6 | 60u)
#define WAITQ 0x800003BFu

static const unsigned program[][2] = {
    /* 0: VCALLMS 0 */
    {LNOP, MUL(3, 1, 2)},
    {IADDIU(1, 1, 5), ADD(4, 1, 2)},
    {DIVX(1, 2), UNOP},
    {WAITQ, UNOP},
    {LNOP, MULQ(5, 1)},
    {SQ(3, 0, 0), UNOP},
    {LNOP, UNOP | EBIT},
    {LNOP, UNOP},
    {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP}, {LNOP, UNOP},
    /* 16: VCALLMSR with CMSAR0 = 16. IBNE reads VI2 as it was before the ISUBIU beside it. */
    {IADDIU(2, 0, 4), SUB(6, 6, 6)},
    {ISUBIU(2, 2, 1), ADD(6, 6, 1)},
    {IBNE(0, 2, -2), UNOP},
    {LNOP, UNOP},
    {SQ(6, 0, 1), UNOP},
    {LNOP, UNOP | EBIT},
    {LNOP, UNOP},
};

static const float in1[4] __attribute__((aligned(16))) = {2.0f, 3.0f, 4.0f, 5.0f};
static const float in2[4] __attribute__((aligned(16))) = {8.0f, 0.5f, -1.0f, 2.0f};
static unsigned out[4][4] __attribute__((aligned(16)));
static char line[200];

static void print_vector(const char *name, const unsigned *v)
{
    sprintf(line, "%s %08x %08x %08x %08x", name, v[0], v[1], v[2], v[3]);
    puts(line);
}

int main(void)
{
    volatile unsigned *micro = (volatile unsigned *)0x11000000;
    volatile unsigned *data = (volatile unsigned *)0x11004000;
    for (unsigned i = 0; i < sizeof program / sizeof program[0]; ++i) {
        micro[2 * i] = program[i][0];
        micro[2 * i + 1] = program[i][1];
    }
    int vi1 = 10, vi2 = 0, cmsar = 16;
    __asm__ volatile("lqc2 $vf1, 0(%1)\n\t"
                     "lqc2 $vf2, 0(%2)\n\t"
                     "ctc2 %0, $vi1\n\t"
                     "vcallms 0\n\t"
                     "sqc2 $vf3, 0(%3)\n\t"
                     "sqc2 $vf4, 16(%3)\n\t"
                     "sqc2 $vf5, 32(%3)\n\t"
                     "cfc2 %0, $vi1\n\t"
                     : "+r"(vi1)
                     : "r"(in1), "r"(in2), "r"(out)
                     : "memory");
    print_vector("vcallms product", out[0]);
    print_vector("vcallms sum", out[1]);
    print_vector("vcallms quotient", out[2]);
    unsigned stored[4] = {data[0], data[1], data[2], data[3]};
    print_vector("vu0 data", stored);
    sprintf(line, "vi1 %d", vi1);
    puts(line);

    __asm__ volatile("ctc2 %1, $vi27\n\t"
                     "vcallmsr $vi27\n\t"
                     "sqc2 $vf6, 48(%2)\n\t"
                     "cfc2 %0, $vi2\n\t"
                     : "=r"(vi2)
                     : "r"(cmsar), "r"(out)
                     : "memory");
    print_vector("vcallmsr loop", out[3]);
    sprintf(line, "vi2 %d", vi2);
    puts(line);
    return 0;
}
