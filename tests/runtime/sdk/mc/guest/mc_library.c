/* Placeholder bodies of the memory-card library: each differs so that no two are folded into one address. */
#include "mc_library.h"

#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int sceMcInit(void) { return 201; }
PLACEHOLDER int sceMcSync(int mode, int *command, int *result) { return mode + (int)command + (int)result + 202; }
PLACEHOLDER int sceMcMkdir(int port, int slot, const char *name) { return port + slot + (int)name + 203; }
PLACEHOLDER int sceMcOpen(int port, int slot, const char *name, int mode) { return port + slot + (int)name + mode + 204; }
PLACEHOLDER int sceMcWrite(int fd, const void *buffer, int size) { return fd + (int)buffer + size + 205; }
PLACEHOLDER int sceMcClose(int fd) { return fd + 206; }
PLACEHOLDER int sceMcGetDir(int port, int slot, const char *name, unsigned mode, int maxent, sceMcTblGetDir *table)
{
    return port + slot + (int)name + (int)mode + maxent + (int)table + 207;
}
PLACEHOLDER int sceMcDelete(int port, int slot, const char *name) { return port + slot + (int)name + 208; }
