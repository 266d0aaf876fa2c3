/* The DMA library and packet builder calls of the guest program, with the records they work on. */
#ifndef DMA_PACKETS_H
#define DMA_PACKETS_H

#include "kernel.h"

typedef struct {
    u32 current, base, dma_tag, gif_tag;
} GifPacket;

typedef struct {
    u32 current, base, dma_tag, direct_code, unused, gif_tag;
} Vif1Packet;

typedef struct {
    u16 x, y, width, height, base;
    u8 buffer_width, format;
} StoreImage;

void *sceDmaGetChan(int channel);
int sceDmaReset(int mode);
int sceDmaSend(void *channel, void *tag);
int sceDmaSync(void *channel, int mode, int timeout);

void sceGifPkInit(GifPacket *packet, void *base);
void sceGifPkRefLoadImage(GifPacket *packet, int base, int format, int buffer_width, void *image, int quadwords,
                          int x, int y, int width, int height);
void sceGifPkEnd(GifPacket *packet, u32 option1, u32 option2, u32 flags);
void *sceGifPkTerminate(GifPacket *packet);

void sceVif1PkInit(Vif1Packet *packet, void *base);
void sceVif1PkCnt(Vif1Packet *packet, u32 flags);
void sceVif1PkOpenDirectCode(Vif1Packet *packet, int interrupt);
void sceVif1PkCloseDirectCode(Vif1Packet *packet);
void sceVif1PkOpenGifTag(Vif1Packet *packet, u64 tag);
/* The GIF tag is one 128-bit argument: this entry joins the two halves into a1 first. */
void vif1_open_gif_tag(Vif1Packet *packet, u64 low, u64 high);
void sceVif1PkCloseGifTag(Vif1Packet *packet);
void sceVif1PkAddGsAD(Vif1Packet *packet, u32 reg, u64 value);
u32 *sceVif1PkReserve(Vif1Packet *packet, u32 words);
void sceVif1PkEnd(Vif1Packet *packet, u32 flags);
void *sceVif1PkTerminate(Vif1Packet *packet);

int sceGsExecStoreImage(StoreImage *image, void *destination);
int sceGsSyncV(int mode);

#endif
