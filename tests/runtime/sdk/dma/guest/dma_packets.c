/* Uploads two images into GS memory through chains built with the packet calls (a GIF chain that refers to
 * the pixels, a VIF1 chain that carries them after a DIRECT code), sends them with the DMA library, reads
 * GS memory back and reports what arrived and how often the GIF channel's DMAC handler ran (the two
 * reads of GS memory go through the GIF channel too). */
#include "dma_packets.h"
#include "guest_text.h"
#include "sdk.h"

enum { kWide = 64, kSmall = 16 };

static u32 big[kWide * kWide] __attribute__((aligned(16)));
static u32 small[kSmall * kSmall] __attribute__((aligned(16)));
static u32 back[kWide * kWide] __attribute__((aligned(64)));
static u8 chain[0x1000] __attribute__((aligned(16)));
static GifPacket gif;
static Vif1Packet vif;
static volatile int gif_handler_calls;
static char line[96];

static int on_gif_done(int channel)
{
    if (channel == 2)
        ++gif_handler_calls;
    return 0;
}

static int mismatches(const u32 *a, const u32 *b, int n)
{
    int i, bad = 0;
    for (i = 0; i < n; ++i)
        bad += a[i] != b[i];
    return bad;
}

static void report(const char *what, int value)
{
    char *p = put_text(line, what);
    p = put_int(p, value);
    *p = 0;
    puts(line);
}

static int read_back(int base, int buffer_width, int width, int height)
{
    StoreImage s;
    s.x = 0;
    s.y = 0;
    s.width = (u16)width;
    s.height = (u16)height;
    s.base = (u16)(base >> 3);
    s.buffer_width = (u8)buffer_width;
    s.format = 0;
    return sceGsExecStoreImage(&s, back);
}

int main(void)
{
    int i;
    u32 *data;
    void *gif_channel = sceDmaGetChan(2);
    for (i = 0; i < kWide * kWide; ++i)
        big[i] = 0x80000000u | (u32)i * 2654435761u >> 8;
    for (i = 0; i < kSmall * kSmall; ++i)
        small[i] = 0x40000000u | (u32)i * 40503u;

    sceDmaReset(1);
    AddDmacHandler(2, on_gif_done, 0);
    _EnableDmac(2);

    sceGifPkInit(&gif, chain);
    sceGifPkRefLoadImage(&gif, 0x1A0, 0, 1, big, kWide * kWide / 4, 0, 0, kWide, kWide);
    sceGifPkEnd(&gif, 0, 0, 0);
    sceGifPkTerminate(&gif);
    report("gif send ", sceDmaSend(gif_channel, chain));
    report("gif poll ", sceDmaSync(gif_channel, 1, 0));
    report("gif wait ", sceDmaSync(gif_channel, 0, 0));
    read_back(0x1A0, 1, kWide, kWide);
    report("gif image mismatches ", mismatches(big, back, kWide * kWide));

    /* The VIF passes the DIRECT code in the tag's upper half on to its VIF only with tag transfer on. */
    *(volatile u32 *)0x10009000 = 0x40;
    sceVif1PkInit(&vif, chain + 0x800);
    sceVif1PkCnt(&vif, 0);
    sceVif1PkOpenDirectCode(&vif, 0);
    vif1_open_gif_tag(&vif, 0x1000000000000000ull, 0xE);
    sceVif1PkAddGsAD(&vif, 0x50, 0x300ull << 32 | 1ull << 48);
    sceVif1PkAddGsAD(&vif, 0x51, 0);
    sceVif1PkAddGsAD(&vif, 0x52, kSmall | (u64)kSmall << 32);
    sceVif1PkAddGsAD(&vif, 0x53, 0);
    sceVif1PkCloseGifTag(&vif);
    vif1_open_gif_tag(&vif, 0x0800000000008000ull, 0);
    data = sceVif1PkReserve(&vif, kSmall * kSmall);
    for (i = 0; i < kSmall * kSmall; ++i)
        data[i] = small[i];
    sceVif1PkCloseGifTag(&vif);
    sceVif1PkCloseDirectCode(&vif);
    sceVif1PkEnd(&vif, 0);
    sceVif1PkTerminate(&vif);
    report("vif1 send ", sceDmaSend(sceDmaGetChan(1), chain + 0x800));
    report("vif1 wait ", sceDmaSync(sceDmaGetChan(1), 0, 0));
    read_back(0x300, 1, kSmall, kSmall);
    report("vif1 image mismatches ", mismatches(small, back, kSmall * kSmall));

    sceDmaSend(gif_channel, chain);
    sceGsSyncV(0);
    report("gif handler calls ", gif_handler_calls);
    return 0;
}
