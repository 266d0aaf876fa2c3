/* Placeholder bodies: the host replaces each by its handler, so none of them runs. noipa keeps them apart. */
#include "font_library.h"

#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int sceeFontInit(int c, int w, int h, int m) { return c + w + h + m - 401; }
PLACEHOLDER int sceeFontLoadFont(void *f, int s, int a, int t) { return (f == 0) + s + a + t - 402; }
PLACEHOLDER int sceeFontGenerateString(void *p, int x, int y, int w, int h, unsigned c, int al, int s, float sx,
                                       float sy, const char *t, int u9, int u10, int e)
{
    return (p == 0) + x + y + w + h + (int)c + al + s + (sx > sy) + (t == 0) + u9 + u10 + e - 403;
}
PLACEHOLDER int sceeFontPrintfAt(void *p, int x, int y, const char *f, ...) { return (p == f) + x + y - 405; }
PLACEHOLDER int sceeFontClose(int s) { return s - 404; }
