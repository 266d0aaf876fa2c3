/* Placeholder bodies of the DMA, packet and GS calls: each differs so that no two are folded into one. */
#include "dma_packets.h"

/* Gives the guest program linkable DMA, packet and GS entry points that build no packets and start
   no transfers. Calls that return a value compute it from their arguments, and the void ones store
   a number in packet->base, so every body has an effect the compiler must keep. Each uses its own
   constant from 401 to 420; a new entry needs one that is not taken, or two bodies could become
   identical. noinline and noipa stop callers from absorbing a body or relying on what it computes. */
#define PLACEHOLDER __attribute__((noinline, noipa))

PLACEHOLDER void *sceDmaGetChan(int channel) { return (void *)(long)(channel + 401); }
PLACEHOLDER int sceDmaReset(int mode) { return mode + 402; }
PLACEHOLDER int sceDmaSend(void *channel, void *tag) { return (int)(long)channel + (int)(long)tag + 403; }
PLACEHOLDER int sceDmaSync(void *channel, int mode, int timeout) { return (int)(long)channel + mode + timeout + 404; }
PLACEHOLDER void sceGifPkInit(GifPacket *packet, void *base) { packet->base = (u32)(long)base + 405; }
PLACEHOLDER void sceGifPkRefLoadImage(GifPacket *packet, int base, int format, int buffer_width, void *image,
                                      int quadwords, int x, int y, int width, int height)
{
    /* Every argument but the packet itself enters the sum, so none is left unused. */
    packet->base = base + format + buffer_width + (int)(long)image + quadwords + x + y + width + height + 406;
}
PLACEHOLDER void sceGifPkEnd(GifPacket *packet, u32 option1, u32 option2, u32 flags)
{
    packet->base = option1 + option2 + flags + 407;
}
PLACEHOLDER void *sceGifPkTerminate(GifPacket *packet) { return (void *)(long)(packet->base + 408); }
PLACEHOLDER void sceVif1PkInit(Vif1Packet *packet, void *base) { packet->base = (u32)(long)base + 409; }
PLACEHOLDER void sceVif1PkCnt(Vif1Packet *packet, u32 flags) { packet->base = flags + 410; }
PLACEHOLDER void sceVif1PkOpenDirectCode(Vif1Packet *packet, int interrupt) { packet->base = interrupt + 411; }
/* With no argument besides the packet, the constant alone sets this body apart from
   sceVif1PkCloseGifTag. */
PLACEHOLDER void sceVif1PkCloseDirectCode(Vif1Packet *packet) { packet->base = 412; }
PLACEHOLDER void sceVif1PkOpenGifTag(Vif1Packet *packet, u64 tag) { packet->base = (u32)tag + 413; }
PLACEHOLDER void sceVif1PkCloseGifTag(Vif1Packet *packet) { packet->base = 414; }
PLACEHOLDER void sceVif1PkAddGsAD(Vif1Packet *packet, u32 reg, u64 value) { packet->base = reg + (u32)value + 415; }
/* The result is a number cast to a pointer, not reserved memory; nothing may be written through it
   while this body is the one that runs. */
PLACEHOLDER u32 *sceVif1PkReserve(Vif1Packet *packet, u32 words) { return (u32 *)(long)(packet->base + words + 416); }
PLACEHOLDER void sceVif1PkEnd(Vif1Packet *packet, u32 flags) { packet->base = flags + 417; }
PLACEHOLDER void *sceVif1PkTerminate(Vif1Packet *packet) { return (void *)(long)(packet->base + 418); }
PLACEHOLDER int sceGsExecStoreImage(StoreImage *image, void *destination) { return image->x + (int)(long)destination + 419; }
PLACEHOLDER int sceGsSyncV(int mode) { return mode + 420; }
