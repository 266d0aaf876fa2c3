/*
 * Runs DMAC channel 2 through the GIF DMA and ties the GIF unit to the DMAC, the VIFs and VU1. The
 * DMA works on a file-wide copy of the registers: a step fills it from the register image, runs,
 * and puts the channel's part back. A step started inside another would refill that copy and drop
 * the outer one's unsaved changes. EeGifReset makes the connections, after which channel starts,
 * events and the MFIFO drain enter through step.
 */
#include "core/ee/gif/EeGif.h"

#include "core/GifDma/GifDma.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/hw/HwPages.h"
#include "core/MTGS/MTGS.h"
#include "core/ee/state/EeEvents.h"
#include "core/vif/VifDma.h"
#include "core/vif/VifGif.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/vu_glue/VuExec.h"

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
// Only the four channel registers go back. The control, stall and ring values in g_dmac are
// inputs, so a change made to them during a step would be lost.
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

// The tag's upper half replaces that of CHCR and its lower half becomes the quadword count. With
// chcr 0x145 and tag[0] 0x70000005, chcr becomes 0x70000145 and qwc 5; the second word is the
// address.
bool take_tag(GifDma::Channel& ch, const u32* tag) {
    ch.chcr = (ch.chcr & 0xFFFF) | (tag[0] & 0xFFFF0000u);
    ch.qwc = tag[0] & 0xFFFF;
    ch.madr = tag[1];
    return true;
}

// The DMAC's chain rules, with the call stack kept in the channel's ASR registers.
bool follow_tag(GifDma::Channel& c, u32 id) {
    // DmaChannelFollowTag works on the register image, so the working copy has to be written there
    // first.
    DMACh& ch = DmacChannel(kGif);
    ch.chcr = c.chcr;
    ch.madr = c.madr;
    ch.qwc = c.qwc;
    ch.tadr = c.tadr;
    // For id 1 the next tag's address is then set from the data: madr 0x1000 with qwc 2 gives
    // 0x1000 + 32 = 0x1020.
    const bool end = DmaChannelFollowTag(ch, id);
    // The GIF DMA reads its next tag where a cnt's data ends.
    if (id == 1) ch.tadr = ch.madr + 16 * ch.qwc;
    // Taking all four back keeps a later put_registers from overwriting the image with values from
    // before the tag.
    c = GifDma::Channel{ch.chcr, ch.madr, ch.qwc, ch.tadr};
    return end;
}

const u8* address_to_host(u32 address) {
    return DmaAddressToHost(address, false);
}

// The VIFs' and VU1's side of the unit: path states, DIRECT, XGKICK and the FIFO accessors.
void install_vif_side(Gif::GifUnit& unit) {
    // The hooks are lambdas without captures, so they reach the unit through this static pointer,
    // which each call sets anew.
    static Gif::GifUnit* u;
    u = &unit;
    qor::vif::VifGifHooks h;
    h.path1_done = [] {
        // In thread mode the count of outstanding VU1 packets alone decides; otherwise path 1 must
        // be empty and inactive, with no XGKICK under way.
        if (u->Vu1ThreadMode()) return u->Path(0).vu1_packets == 0;
        return !u->Path(0).HasData() && u->APath() != 1 && !qor::vu::vu1Regs.xgkick_enable;
    };
    h.path2_busy = [] { return u->Path(1).HasData() || u->APath() == 2 || (u->Stat() & Gif::P2Q) != 0; };
    h.path3_busy = [] {
        return u->Path(2).HasData() || u->APath() == 3 || (u->Stat() & Gif::P3Q) != 0 || DmacChannel(kGif).str();
    };
    h.path3_idle = [] { return u->Path(2).state == Gif::kIdle; };
    h.stat = [] { return u->Stat(); };
    h.set_stat = [](u32 v) { u->SetStat(v); };
    h.transfer_path2 = [](bool hl, const u8* data, u32 bytes) {
        return u->TransferPacketData(hl ? Gif::kPath2DirectHL : Gif::kPath2Direct, data, bytes);
    };
    h.direct_blocked = [](bool hl) {
        const u32 gs = u->Stat(), apath = u->APath();
        // These conditions hold back both kinds. The HL kind then waits on status bit 10 alone,
        // while the plain kind waits for an active path 1, or for path 3 unless IMT is set and
        // path 3 is inside an image.
        if ((gs & (Gif::PSE | Gif::DIR)) || u->Signal().queued) return true;
        if (hl) return (gs & (1u << 10)) != 0;
        return apath == 1 || (apath == 3 && !((gs & Gif::IMT) && u->Path(2).state == Gif::kImage));
    };
    h.release_path2 = [] {
        // Path 2 gives up the unit only between packets. The active path is cleared before Execute
        // so that data waiting on path 3 or path 1 can be taken up.
        if (u->APath() != 2 || u->Path(1).InsidePacket()) return false;
        u->SetStat(u->Stat() & ~(Gif::OPH | Gif::APATH_MASK));
        if (u->Path(2).HasData() || u->Path(0).HasData()) u->Execute(false);
        return true;
    };
    h.resume_path3 = [] {
        if (u->Path(2).HasData() || DmacChannel(kGif).str()) EeScheduleEvent(EeEventGif, 16);
    };
    h.read_download = [](u8* dst, u32 qwc) { MTGS::ReadFIFO(dst, qwc); };
    qor::vif::VifSetGifHooks(h);
    qor::vu::VuSetPath1Sink([](const u8* data, u32 bytes) { u->TransferPacketData(Gif::kPath1Inject, data, bytes); });
    qor::vu::Vu1ThreadGifHooks t;
    t.set_mode = [](bool on) { u->SetVu1ThreadMode(on); };
    t.program_begin = [] { u->Vu1ThreadProgramBegin(); };
    t.program_end = [] { u->Vu1ThreadProgramEnd(); };
    t.kick = [](const u8* data, u32 bytes) { u->TransferPacketData(Gif::kPath1Inject, data, bytes); };
    t.take_news = [](u64* signal, u64* label) {
        Gif::Vu1ThreadRegs& r = u->Vu1Regs();
        // The caller must look at the returned bits: *label and *signal are written only when
        // their bit is set.
        u32 news = 0;
        // Looked at before they are cleared: after most programs nothing is pending, and an exchange is a
        // locked operation at every program's end.
        if (r.label_pending.load(std::memory_order_relaxed) && r.label_pending.exchange(false)) {
            *label = r.label.exchange(0);
            news |= qor::vu::kVu1IntLabel;
        }
        if (r.signal_pending.load()) {
            *signal = r.signal.load();
            // The value is read before the flag drops, so a producer that waits for the flag
            // cannot replace the signal too early.
            r.signal_pending.store(false);
            news |= qor::vu::kVu1IntSignal;
        }
        if (r.finish_pending.load(std::memory_order_relaxed) && r.finish_pending.exchange(false))
            news |= qor::vu::kVu1IntFinish;
        return news;
    };
    t.program_queued = [] {
        if (u->Vu1ThreadMode()) u->QueueVu1Program();
        else u->TransferPacketData(Gif::kPath1Vu1Packet, nullptr, 0);
    };
    t.apply_signal = [](u32 data, u32 mask) { u->ApplyVu1Signal(data, mask); };
    t.apply_finish = [] { u->ApplyVu1Finish(); };
    t.apply_label = [](u32 data, u32 mask) { u->ApplyVu1Label(data, mask); };
    qor::vu::VU1ThreadSetGifHooks(t);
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
    m.vif1_waits_for_gif = [] { return (qor::vif::VifReg(1, qor::vif::kStat) & qor::vif::Stat::VGW) != 0; };
    m.schedule_vif1_dma = [] { EeScheduleEvent(EeEventVif1, 1); };
    // The unit gets the addresses of the VIF status registers, so it works on the live values and
    // not on copies.
    m.vif.stat[0] = &qor::vif::VifReg(0, qor::vif::kStat);
    m.vif.stat[1] = &qor::vif::VifReg(1, qor::vif::kStat);
    m.vif.stalled = [](int vif) { return qor::vif::Vif(static_cast<u32>(vif)).stalled; };
    m.vif.partial_command = [](int vif) { return qor::vif::Vif(static_cast<u32>(vif)).cmd != 0; };
    m.vif.command = [](int vif, const u8* qw) { return qor::vif::VifFifoWrite(static_cast<u32>(vif), qw); };
    unit.SetMachine(m);
    install_vif_side(unit);
    GifDma::SetMachine(&unit, &g_dmac, &g_channel);
    GifDma::Reset();
    DmacSetChannelStart(kGif, step<GifDma::Start>);
    eeEventNeighbours.slot_handler[EeEventGif] = step<GifDma::Interrupt>;
    eeEventNeighbours.slot_handler[EeEventGifMfifo] = step<GifDma::MfifoInterrupt>;
    DmacSetMfifoDrainWake(3, step<GifDma::MfifoRefilled>);
    // HwReset empties these hooks, so this function has to run after it.
    HwGifHooks hooks;
    hooks.soft_reset = [] { EeGifUnit().Reset(true); };
    hooks.path3_pending = [] {
        Gif::GifUnit& u = EeGifUnit();
        return (u.Stat() & Gif::P3Q) || u.Path(2).HasData();
    };
    hooks.set_mode = [](u32 mode) {
        Gif::GifUnit& u = EeGifUnit();
        // The mode is ORed in unmasked, so the caller must limit it to the two bits cleared here;
        // the GIF mode register's write passes value & 5.
        u.SetStat((u.Stat() & ~(Gif::M3R | Gif::IMT)) | mode);
    };
    HwSetGifHooks(hooks);
}
