/* Placeholder bodies of the CD library: each differs so that no two are folded into one address. */
#include "cd_library.h"

/* Gives the guest program linkable CD entry points whose results are mere arithmetic on the
   arguments, with noinline and noipa keeping each call a real call to its own address. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int sceCdInit(int mode) { return mode + 101; }
/* Pointers are cast to int, which holds a whole address only on a 32-bit target. Each body adds
   its own constant, 101 to 109. */
PLACEHOLDER int sceCdSearchFile(sceCdlFILE *file, const char *name) { return (int)file + (int)name + 102; }
PLACEHOLDER int sceCdRead(unsigned int lbn, unsigned int sectors, void *buffer, sceCdRMode *mode)
{
    return (int)(lbn + sectors + (unsigned int)buffer + (unsigned int)mode + 103);
}
PLACEHOLDER int sceCdSync(int mode) { return mode + 104; }
PLACEHOLDER int sceCdGetError(void) { return 105; }
PLACEHOLDER int sceCdStInit(unsigned int bufmax, unsigned int bankmax, unsigned int iop_buffer)
{
    return (int)(bufmax + bankmax + iop_buffer + 106);
}
PLACEHOLDER int sceCdStStart(unsigned int lbn, sceCdRMode *mode) { return (int)(lbn + (unsigned int)mode + 107); }
PLACEHOLDER int sceCdStRead(unsigned int sectors, unsigned int *buffer, unsigned int mode, unsigned int *error)
{
    return (int)(sectors + (unsigned int)buffer + mode + (unsigned int)error + 108);
}
PLACEHOLDER int sceCdStStop(void) { return 109; }
