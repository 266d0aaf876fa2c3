/* The float square root of both builds of a benchmark workload. */
#pragma once

#if defined(__mips__)
/* SQRT.S reads ft, where the assembler puts its operand in fs: the word is written out on fixed registers. */
static inline float bench_root(float v)
{
    register float in __asm__("$f6") = v;
    register float out __asm__("$f14");
    __asm__(".word 0x46060384" : "=f"(out) : "f"(in));
    return out;
}
#else
static inline float bench_root(float v)
{
    return __builtin_sqrtf(v);
}
#endif
