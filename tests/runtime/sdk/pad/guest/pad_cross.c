/* Opens pad 1, waits a vblank at a time and reports the first frame at which CROSS is held. */
#include "kernel.h"
#include "guest_text.h"
#include "sdk.h"

/* Polls port 0 once per vblank for at most 600 vblanks and prints a single result line, whether
   opening fails, CROSS is seen or time runs out. Vblanks without a stable pad or data still count. */
int scePadInit(int mode);
int scePadPortOpen(int port, int slot, void *buffer);
int scePadRead(int port, int slot, unsigned char *data);
int scePadGetState(int port, int slot);
int sceGsSyncV(int mode);

static unsigned char dma[256] __attribute__((aligned(64)));
static unsigned char data[32] __attribute__((aligned(16)));
static char line[64];

int main(void)
{
    int frame;
    scePadInit(0);
    if (!scePadPortOpen(0, 0, dma)) {
        puts("open failed");
        return 0;
    }
    for (frame = 0; frame < 600; ++frame) {
        sceGsSyncV(0);
        if (scePadGetState(0, 0) != 6 || !scePadRead(0, 0, data))
            continue;
        /* 0x41 marks digital mode. Buttons are active low, so a cleared 0x40 bit means CROSS is
           held. */
        if (data[1] == 0x41 && !(data[3] & 0x40)) {
            char *p = put_text(line, "cross held after vblanks ");
            p = put_int(p, frame);
            *p = 0;
            puts(line);
            return 0;
        }
    }
    puts("cross never held");
    return 0;
}
