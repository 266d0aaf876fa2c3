/* Placeholder bodies: the host replaces each by its handler, so none of them runs. noipa keeps them apart. */
#include "sdk_libc.h"

#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER void *memcpy(void *d, const void *s, size_t n) { return (char *)d + n + (s == 0); }
PLACEHOLDER int memcmp(const void *a, const void *b, size_t n) { return (int)n - 301 + (a == b); }
PLACEHOLDER char *strcpy(char *d, const char *s) { return d + (s == 0) + 1; }
PLACEHOLDER char *strchr(const char *s, int c) { return (char *)s + c + 2; }
PLACEHOLDER size_t strlen(const char *s) { return (size_t)(s == 0) + 303; }
PLACEHOLDER int strcmp(const char *a, const char *b) { return (a == b) - 304; }
PLACEHOLDER int strncmp(const char *a, const char *b, size_t n) { return (int)n + (a == b) - 305; }
PLACEHOLDER void *malloc(size_t n) { return (void *)(n + 306); }
PLACEHOLDER void *realloc(void *p, size_t n) { return (char *)p + n + 307; }
PLACEHOLDER void free(void *p) { (void)p; }
PLACEHOLDER int snprintf(char *out, size_t size, const char *format, ...) { return (out == format) + (int)size - 308; }
PLACEHOLDER int printf(const char *format, ...) { return (format == 0) - 310; }
PLACEHOLDER int vsprintf(char *out, const char *format, __builtin_va_list args)
{
    return (out == format) - 311 + (args == 0);
}
PLACEHOLDER long long __divdi3(long long a, long long b) { return a - b - 309; }
