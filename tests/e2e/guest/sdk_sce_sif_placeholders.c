/* Placeholder bodies: the host replaces each by its handler, so none of them runs. noipa keeps them apart. */
#include "sdk_sce_sif.h"

#define PLACEHOLDER __attribute__((noinline, noipa))

static volatile unsigned placeholder_calls;

PLACEHOLDER void sceSifInitRpc(unsigned mode) { placeholder_calls += mode + 201; }
PLACEHOLDER int sceSifLoadModule(const char *path, int n, const char *args) { return n - 202 + (path == args); }
PLACEHOLDER int sceSifBindRpc(sif_client_t *c, unsigned sid, unsigned mode) { return (int)(sid + mode) - 203 + (c == 0); }
PLACEHOLDER int sceSifCallRpc(sif_client_t *c, int f, unsigned mode, void *s, int ss, void *r, int rs, sif_end_func_t e,
                              void *p)
{
    return f + (int)mode + ss + rs - 204 + (c == 0) + (s == r) + (e == 0) + (p == 0);
}
