/* A compute-heavy workload, built both for the guest and for the host: integer loops, memory traffic and
 * float arithmetic. bench_run returns a checksum so that both builds can be compared. */
#define BENCH_WORDS 4096
#define BENCH_MATRIX 16

static unsigned bench_data[BENCH_WORDS];
static unsigned bench_copy[BENCH_WORDS];
static float bench_a[BENCH_MATRIX * BENCH_MATRIX], bench_b[BENCH_MATRIX * BENCH_MATRIX], bench_c[BENCH_MATRIX * BENCH_MATRIX];

static unsigned bench_integer(unsigned seed)
{
    unsigned h = seed;
    for (int i = 0; i < BENCH_WORDS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bench_data[i] = seed ^ (seed >> 13);
        h = (h ^ bench_data[i]) * 16777619u;
        h += (h << 5) | (h >> 27);
    }
    return h;
}

static unsigned bench_memory(void)
{
    unsigned sum = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (int i = 0; i < BENCH_WORDS; ++i) bench_copy[(i * 7 + pass) & (BENCH_WORDS - 1)] = bench_data[i] + pass;
        for (int i = 0; i < BENCH_WORDS; i += 4)
            sum += bench_copy[i] ^ bench_copy[i + 1] ^ (bench_copy[i + 2] >> 3) ^ (bench_copy[i + 3] << 2);
    }
    return sum;
}

static unsigned bench_float(void)
{
    for (int i = 0; i < BENCH_MATRIX * BENCH_MATRIX; ++i) {
        bench_a[i] = (float)(bench_data[i] & 0xFF) * 0.0625f;
        bench_b[i] = (float)((bench_data[i] >> 8) & 0xFF) * 0.03125f - 2.0f;
    }
    for (int r = 0; r < BENCH_MATRIX; ++r)
        for (int c = 0; c < BENCH_MATRIX; ++c) {
            float s = 0.0f;
            for (int k = 0; k < BENCH_MATRIX; ++k) s += bench_a[r * BENCH_MATRIX + k] * bench_b[k * BENCH_MATRIX + c];
            bench_c[r * BENCH_MATRIX + c] = s;
        }
    unsigned h = 0;
    for (int i = 0; i < BENCH_MATRIX * BENCH_MATRIX; ++i) h = h * 31u + (unsigned)(int)(bench_c[i] * 8.0f);
    return h;
}

unsigned bench_run(unsigned rounds)
{
    unsigned h = 0;
    for (unsigned i = 0; i < rounds; ++i) h += bench_integer(h + i) + bench_memory() + bench_float();
    return h;
}

/* The FPU on its own: vertices through a 4x4 matrix, divided by w and clamped, as a game's transform loop
 * does; products, sums, a quotient and compares per vertex. */
#define BENCH_VERTICES 512
static float bench_vertices[BENCH_VERTICES * 4], bench_screen[BENCH_VERTICES * 2];

unsigned bench_fpu(unsigned rounds)
{
    float m[16];
    for (int i = 0; i < 16; ++i) m[i] = (float)((i * 7) % 5) * 0.25f + (i % 5 == 0 ? 1.0f : 0.0f);
    for (int i = 0; i < BENCH_VERTICES * 4; ++i) bench_vertices[i] = (float)((i * 37) % 101) * 0.125f - 6.0f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        for (int v = 0; v < BENCH_VERTICES; ++v) {
            const float *p = &bench_vertices[v * 4];
            const float x = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
            const float y = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
            float w = m[3] * p[0] + m[7] * p[1] + m[11] * p[2] + m[15];
            if (w < 0.125f) w = 0.125f;
            const float inv = 1.0f / w;
            float sx = x * inv * 320.0f + 2048.0f, sy = y * inv * 224.0f + 2048.0f;
            sx = sx > 4095.0f ? 4095.0f : sx < 0.0f ? 0.0f : sx;
            sy = sy > 4095.0f ? 4095.0f : sy < 0.0f ? 0.0f : sy;
            bench_screen[v * 2] = sx;
            bench_screen[v * 2 + 1] = sy;
        }
        for (int i = 0; i < BENCH_VERTICES * 2; i += 16) h = h * 31u + (unsigned)(int)bench_screen[i];
        m[12] += 0.5f;
    }
    return h;
}

/* The accumulator, roots, sign changes and the word conversion: per point a squared length and a dot
 * product through ACC (MULA, MADDA, MADD, MSUB), its root and reciprocal root, |d|, -d and two conversions
 * to words. The console forms are written out for the guest build; the host's are the plain C ones. */
#include "kiro_bench_root.h"

#define BENCH_POINTS 512
static float bench_points[BENCH_POINTS * 4];

#if defined(__mips__)
static inline float bench_length2(const float *p)
{
    float r;
    __asm__("mula.s %1, %2\n\tmadda.s %3, %4\n\tmadd.s %0, %5, %6"
            : "=f"(r)
            : "f"(p[0]), "f"(p[0]), "f"(p[1]), "f"(p[1]), "f"(p[2]), "f"(p[2]));
    return r;
}
static inline float bench_cross_term(const float *p, const float *q)
{
    float r;
    __asm__("mula.s %1, %2\n\tmadda.s %3, %4\n\tmsub.s %0, %5, %6"
            : "=f"(r)
            : "f"(p[0]), "f"(q[0]), "f"(p[1]), "f"(q[1]), "f"(p[2]), "f"(q[2]));
    return r;
}
static inline float bench_rroot(float a, float b)
{
    float r;
    __asm__("rsqrt.s %0, %1, %2" : "=f"(r) : "f"(a), "f"(b));
    return r;
}
#else
static inline float bench_length2(const float *p)
{
    return p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
}
static inline float bench_cross_term(const float *p, const float *q)
{
    return p[0] * q[0] + p[1] * q[1] - p[2] * q[2];
}
static inline float bench_rroot(float a, float b)
{
    return a / __builtin_sqrtf(b);
}
#endif

unsigned bench_fpu_madd(unsigned rounds)
{
    for (int i = 0; i < BENCH_POINTS * 4; ++i) bench_points[i] = (float)((i * 53) % 97) * 0.0625f - 3.0f;
    unsigned h = 0;
    float scale = 1.0f;
    for (unsigned r = 0; r < rounds; ++r) {
        for (int v = 1; v < BENCH_POINTS; ++v) {
            const float *p = &bench_points[v * 4], *q = &bench_points[(v - 1) * 4];
            const float n = bench_length2(p), d = bench_cross_term(p, q);
            const float len = bench_root(n), inv = bench_rroot(scale, n + 1.0f);
            const float e = __builtin_fabsf(d) * inv - len;
            h = h * 31u + (unsigned)(int)(e * 16.0f) + (unsigned)(int)(-d);
        }
        scale += 0.25f;
    }
    return h;
}
