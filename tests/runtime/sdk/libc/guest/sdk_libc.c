/* The C library groups through the SDK: the format engine's cases, memory and string functions on guest
   memory (a copy that wraps at the end of RDRAM, a search on a kseg0 address), and the heap. Each result is
   one line. */
#include "kernel.h"
#include "sdk.h"
#include "sdk_libc.h"
#include "sdk_text.h"

#include <stdarg.h>

static char line[256];
static char small[16];
/* volatile: each quotient comes from the compiler's 64-bit division call */
static volatile long long dividends[] = {1961640871917306LL, -151045894004LL, 8227693472526393LL};
static volatile long long divisors[] = {1000003LL, -77LL, 4194304LL};

/* A va_list of the compiler's own making for vsprintf. */
static int format_into(char *out, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    int n = vsprintf(out, format, args);
    va_end(args);
    return n;
}

int main(void)
{
    sprintf(line, "format: [%5d] [%-4s] [%*d] [%x] [%c]", 42, "ab", 6, -7, 0xBEEF, 'q');
    puts(line);
    int n = snprintf(small, sizeof small, "%s-%d", "abcdefghij", 12345);
    sprintf(line, "snprintf: %d [%s]", n, small);
    puts(line);

    unsigned char *top = (unsigned char *)0x01FFFFF8;
    unsigned char *bottom = (unsigned char *)0x00000000;
    for (int i = 0; i < 8; ++i) top[i] = (unsigned char)('A' + i);
    unsigned char keep[8];
    memcpy(keep, bottom, 8);
    char copy[17];
    memcpy(copy, (void *)0x01FFFFF8, 16);        /* 8 bytes at the end of RDRAM, then 8 from its start */
    int wrapped = memcmp(copy, "ABCDEFGH", 8) == 0 && memcmp(copy + 8, keep, 8) == 0;
    sprintf(line, "memcpy wraps at the end of RDRAM: %d", wrapped);
    puts(line);

    strcpy(line + 128, "hello world");
    char *k0 = (char *)(0x80000000u | (unsigned)(line + 128));
    sprintf(line, "strchr on kseg0: +%d", (int)(strchr(k0, 'w') - (line + 128)));
    puts(line);
    sprintf(line, "strlen %d strcmp %d strncmp %d", (int)strlen("four"), strcmp("abc", "abd") < 0,
            strncmp("abc", "abd", 2));
    puts(line);

    for (int i = 0; i < 3; ++i) {
        long long q = dividends[i] / divisors[i];
        sprintf(line, "divdi3: %d %lld %d", (int)(q >> 32), q, i); /* the long long in an odd register */
        puts(line);
    }
    sprintf(line, "long long first: %lld %s", -dividends[1], "end");
    puts(line);

    /* From the ninth argument on, each one travels in an 8-byte stack slot: ints, 64-bit values, doubles and
       strings mixed. */
    sprintf(line, "nine on: %d %d %d %d %d %d|%d %d %d %d %d", 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11);
    puts(line);
    sprintf(line, "mixed: %d %d %d %d %d %d|%lld %s %f %d %llx %.2f %s", 1, 2, 3, 4, 5, 6, -5000000000LL, "str",
            -0.75, -9, 0x0123456789ABCDEFLL, 2.5, "end");
    puts(line);
    n = snprintf(small, sizeof small, "%d%d%d%d%d|%s%lld%c", 1, 2, 3, 4, 5, "xy", -7LL, 'z');
    sprintf(line, "snprintf nine on: %d [%s]", n, small);
    puts(line);
    /* A double after three fixed arguments travels whole in the fourth register, the int after it in the fifth:
       no register pair, no skipped register. */
    n = snprintf(small, sizeof small, "%.1f %d", 1.5, 7);
    sprintf(line, "double in a3: %d [%s]", n, small);
    puts(line);
    format_into(line, "vsprintf: %d %lld %s %f %d %d %d %d %d %s %lld", 1, 2LL, "three", 4.5, 5, 6, 7, 8, 9, "ten",
                -11LL);
    puts(line);
    n = printf("%d %d %d %d %d %d %d %d %s %lld\n", 1, 2, 3, 4, 5, 6, 7, 8, "nine", 10LL);
    sprintf(line, "printf nine on: %d", n);
    puts(line);

    char *block = malloc(100);
    strcpy(block, "on the heap");
    block = realloc(block, 4000);
    sprintf(line, "realloc keeps: %s", block);
    puts(line);
    free(block);

    return 0;
}
