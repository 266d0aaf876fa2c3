/* Single-precision work on the console's FPU: sums, products, divisions, square roots, conversions, compares
 * and a product that passes the largest value (where the console has no infinity), printed as integers. */
#include "console_io.h"
#include "guest_text.h"

static volatile float start = 1.5f;

static float root(float v)
{
    float r;
    __asm__ volatile("sqrt.s %0, %1" : "=f"(r) : "f"(v));
    return r;
}

int main(void)
{
    char line[160];
    char *p;
    float f = start, acc = 0.0f, big = 1.0f;
    int i, below = 0;
    say("-- TEST BEGIN\n");
    for (i = 1; i <= 100; i++) {
        f = f * 1.25f - (float)i / 3.0f;
        acc += root(f < 0.0f ? -f : f) / (float)i;
        big *= 1000.0f;
        if (f < acc)
            below++;
    }
    p = put_text(line, "acc ");
    p = put_int(p, (int)(acc * 1000.0f));
    p = put_text(p, " below ");
    p = put_int(p, below);
    p = put_text(p, " big ");
    p = put_int(p, (int)(big / 1.0e30f));
    p = put_text(p, " last ");
    p = put_int(p, (int)f);
    *p++ = '\n';
    *p = 0;
    say(line);
    say("-- TEST END\n");
    return below;
}
