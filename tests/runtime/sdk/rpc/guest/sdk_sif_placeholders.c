/* Placeholder bodies: the host replaces each by its handler, so none of them runs. noipa keeps them apart. */
#include "sdk_sif.h"

/* Gives each SDK call a linkable body whose symbol the host can bind to, with noinline keeping
   every use a real call. The bodies compute a value from their arguments, and those that return
   int also subtract a constant of their own, 101 to 108, so no two are alike. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int SifInitRpc(int mode) { return mode - 101; }
PLACEHOLDER int SifLoadModule(const char *path, int n, const char *args) { return n - 102 + (path == args); }
PLACEHOLDER int SifStopModule(int id, int n, const char *args, int *result) { return id + n - 103 + (args == 0) + (result == 0); }
PLACEHOLDER int SifBindRpc(sif_client_t *c, unsigned sid, int mode) { return (int)sid + mode - 104 + (c == 0); }
PLACEHOLDER int SifCallRpc(sif_client_t *c, int f, int mode, void *s, int ss, void *r, int rs, sif_end_func_t e, void *p)
{
    return f + mode + ss + rs - 105 + (c == 0) + (s == r) + (e == 0) + (p == 0);
}
PLACEHOLDER int SifCheckStatRpc(sif_client_t *c) { return (c == 0) - 106; }
PLACEHOLDER int SifSetRpcQueue(sif_queue_t *q, int thread) { return thread - 107 + (q == 0); }
PLACEHOLDER int SifRegisterRpc(sif_server_t *s, unsigned sid, sif_rpc_func_t f, void *b, sif_rpc_func_t f2, void *b2,
                               sif_queue_t *q)
{
    return (int)sid - 108 + (s == 0) + (f == 0) + (b == 0) + (f2 == 0) + (b2 == 0) + (q == 0);
}
/* Returns a pointer, so it needs no constant to differ from the others. */
PLACEHOLDER sif_server_t *SifRemoveRpc(sif_server_t *s, sif_queue_t *q) { return (q == 0) ? s : 0; }
