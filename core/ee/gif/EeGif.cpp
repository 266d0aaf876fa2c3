#include "core/ee/gif/EeGif.h"

#include "core/GifDma/GifDma.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/hw/HwPages.h"
#include "core/ee/state/EeEvents.h"

namespace {
constexpr u32 kGif = 2, kGifCtrl = 0x10003000, kSpr0Madr = 0x1000D010;
constexpr u32 kIntcGs = 0, kStatMfifoEmpty = 14;

GifDma::Dmac g_dmac;
// The channel's registers as the GIF DMA works on them, taken from the register image before each of
// its steps and put back after it.
GifDma::Channel g_channel;

void take_registers() {
    const DMACh& ch = DmacChannel(kGif);
    g_channel = GifDma::Channel{ch.chcr, ch.madr, ch.qwc, ch.tadr};
    g_dmac.gif_ctrl = DmacHw32(kGifCtrl);
    g_dmac.dmac_ctrl = DmacHw32(DmacReg::D_CTRL);
    g_dmac.stadr = DmacHw32(DmacReg::D_STADR);
    g_dmac.rbor = DmacHw32(DmacReg::D_RBOR);
    g_dmac.rbsr = DmacHw32(DmacReg::D_RBSR);
}
void put_registers() {
    DMACh& ch = DmacChannel(kGif);
    ch.chcr = g_channel.chcr;
    ch.madr = g_channel.madr;
    ch.qwc = g_channel.qwc;
    ch.tadr = g_channel.tadr;
}
template <void (*Step)()> void step() {
    take_registers();
    Step();
    put_registers();
}

bool take_tag(GifDma::Channel& ch, const u32* tag) {
    ch.chcr = (ch.chcr & 0xFFFF) | (tag[0] & 0xFFFF0000u);
    ch.qwc = tag[0] & 0xFFFF;
    ch.madr = tag[1];
    return true;
}

// The DMAC's chain rules, with the call stack kept in the channel's ASR registers.
bool follow_tag(GifDma::Channel& c, u32 id) {
    DMACh& ch = DmacChannel(kGif);
    ch.chcr = c.chcr;
    ch.madr = c.madr;
    ch.qwc = c.qwc;
    ch.tadr = c.tadr;
    const bool end = DmaChannelFollowTag(ch, id);
    // The GIF DMA reads its next tag where a cnt's data ends.
    if (id == 1) ch.tadr = ch.madr + 16 * ch.qwc;
    c = GifDma::Channel{ch.chcr, ch.madr, ch.qwc, ch.tadr};
    return end;
}

const u8* address_to_host(u32 address) {
    return DmaAddressToHost(address, false);
}
} // namespace

Gif::GifUnit& EeGifUnit() {
    return Gif::GetGifUnit();
}

void EeGifReset() {
    g_dmac = GifDma::Dmac{};
    g_dmac.schedule_event = [](int slot, u32 cycles) { EeScheduleEvent(slot, static_cast<int>(cycles)); };
    g_dmac.set_event_mask = [](int slot, bool masked) { EeSetEventMaskBit(slot, masked); };
    g_dmac.raise_irq = [](int bit) { DmacRaiseIrq(static_cast<u32>(bit)); };
    g_dmac.address_to_host = address_to_host;
    g_dmac.take_tag = take_tag;
    g_dmac.follow_tag = follow_tag;
    g_dmac.mfifo_producer = [] { return DmacHw32(kSpr0Madr); };
    g_dmac.raise_mfifo_empty = [] { DmacRaiseIrq(kStatMfifoEmpty); };
    Gif::GifUnit& unit = EeGifUnit();
    unit.Reset();
    Gif::Machine m;
    m.raise_gs_interrupt = [] { IntcRaiseIrq(kIntcGs); };
    m.schedule_gif_dma = [] { EeScheduleEvent(EeEventGif, 16); };
    unit.SetMachine(m);
    GifDma::SetMachine(&unit, &g_dmac, &g_channel);
    GifDma::Reset();
    DmacSetChannelStart(kGif, step<GifDma::Start>);
    eeEventNeighbours.slot_handler[EeEventGif] = step<GifDma::Interrupt>;
    eeEventNeighbours.slot_handler[EeEventGifMfifo] = step<GifDma::MfifoInterrupt>;
    DmacSetMfifoDrainWake(3, step<GifDma::MfifoRefilled>);
    HwGifHooks hooks;
    hooks.soft_reset = [] { EeGifUnit().Reset(true); };
    hooks.path3_pending = [] {
        Gif::GifUnit& u = EeGifUnit();
        return (u.Stat() & Gif::P3Q) || u.Path(2).HasData();
    };
    hooks.set_mode = [](u32 mode) {
        Gif::GifUnit& u = EeGifUnit();
        u.SetStat((u.Stat() & ~(Gif::M3R | Gif::IMT)) | mode);
    };
    HwSetGifHooks(hooks);
}
