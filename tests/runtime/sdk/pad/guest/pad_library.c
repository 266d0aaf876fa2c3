/* Placeholder bodies of the pad and GS calls: each differs so that no two are folded into one address. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER int scePadInit(int mode) { return mode + 301; }
PLACEHOLDER int scePadPortOpen(int port, int slot, void *buffer) { return port + slot + (int)buffer + 302; }
PLACEHOLDER int scePadRead(int port, int slot, unsigned char *data) { return port + slot + (int)data + 303; }
PLACEHOLDER int scePadGetState(int port, int slot) { return port + slot + 304; }
PLACEHOLDER int sceGsSyncV(int mode) { return mode + 305; }
