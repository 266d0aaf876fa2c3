/* An RPC server as a game's IOP module registers one, with the answers the tests check. */
#include "iop_kernel.h"

struct SifDmaTransfer {
    void* source;
    unsigned destination;
    int size;
    int attributes;
};

int sceSifInit(void);
int sceSifSetDma(struct SifDmaTransfer* transfers, int count);
int sceSifCheckInit(void);
int sceSifSendCmd(int command, void* packet, int size, void* extra, unsigned extra_destination, int extra_size);
void* sceSifRegisterRpc(void* server, unsigned sid, void* (*function)(int, void*, int), void* buffer, void* cfunc,
                        void* cbuffer, void* queue);

#define RPC_SID 0x12340001

static unsigned server[16];
static unsigned buffer[64];
static unsigned reply[16];
static unsigned dma_words[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
static unsigned packet[8];

static void* serve(int function, void* data, int size) {
    unsigned* in = data;
    switch (function) {
    case 1: /* doubles the words it was sent, after a count of them */
        reply[0] = size / 4;
        for (int i = 0; i < size / 4 && i < 15; ++i) reply[i + 1] = in[i] * 2;
        return reply;
    case 2: /* the top 0x40 bytes of IOP RAM */
        return (void*)0x1FFFC0;
    case 3: /* never returns */
        for (;;) {
        }
    case 4: /* a reply outside IOP RAM */
        return (void*)0x00300000;
    default: /* the reply is the server's own buffer */
        in[0] = 0xABCD0000u | function;
        return 0;
    }
}

int _start(int argc, char** argv) {
    sceSifInit();
    sceSifRegisterRpc(server, RPC_SID, serve, buffer, 0, 0, 0);
    struct SifDmaTransfer t = {dma_words, 0x00100000, sizeof dma_words, 0};
    const int dma = sceSifSetDma(&t, 1);
    const int cmd = sceSifSendCmd(0x80000010, packet, sizeof packet, 0, 0, 0);
    printf("rpc_server init=%d dma=%d cmd=%d\n", sceSifCheckInit(), dma, cmd);
    return 0;
}
