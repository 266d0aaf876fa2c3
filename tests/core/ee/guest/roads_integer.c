/* Integer work whose results stay in the registers at the end: products and quotients through HI/LO,
 * 64-bit shifts and compares, and a loop whose sums are printed. */
#include "console_io.h"
#include "guest_text.h"

static volatile int seed = 12345;

int main(void)
{
    char line[160];
    char *p;
    unsigned a = (unsigned)seed, sum = 0, x = 0;
    long long wide = 0;
    int i;
    say("-- TEST BEGIN\n");
    for (i = 1; i <= 200; i++) {
        a = a * 1103515245u + 12345u;
        sum += a / (unsigned)i + a % 7u;
        x ^= (a >> (i & 31)) | (a << ((32 - (i & 31)) & 31));
        wide += (long long)(int)a * (long long)(i - 100);
        if ((int)a < 0)
            wide >>= 1;
    }
    p = put_text(line, "sum ");
    p = put_int(p, (int)sum);
    p = put_text(p, " xor ");
    p = put_int(p, (int)x);
    p = put_text(p, " wide ");
    p = put_int(p, (int)(wide >> 17));
    p = put_text(p, " quotient ");
    p = put_int(p, -(int)sum / 37);
    *p++ = '\n';
    *p = 0;
    say(line);
    say("-- TEST END\n");
    return (int)sum;
}
