/*
 * Decides which of the three GIF paths owns the GS bus and passes its packets to the GS thread.
 * TransferPacketData stores incoming bytes in a path or refuses them, then Execute picks a path,
 * PATH1 first and PATH3 last, and sends packets until data runs out, a SIGNAL blocks or a packet
 * is left incomplete. stat holds the owner and the queue flags. While walking, a path passes A+D
 * writes back here, to HandleAD, or on the VU1 thread to HandleADVu1, which leaves its results in
 * atomics. Freeze and Defrost save and restore the state.
 */
#include "core/Gif/GifUnit.h"

#include "core/MTGS/MTGS.h"
#include "common/Assertions.h"
#include "common/Console.h"
#include "common/GsFacts.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace Gif {
namespace {

constexpr u32 kCsr = 0x1000, kImr = 0x1010, kSiglblid = 0x1080;

u64& priv64(u32 offset) { return *reinterpret_cast<u64*>(GSPrivRegs::Page() + offset); }
u32 imr() { return *reinterpret_cast<u32*>(GSPrivRegs::Page() + kImr); }

} // namespace

GifUnit& GetGifUnit() {
    static GifUnit unit;
    return unit;
}

GifUnit::GifUnit() {
    for (GifPath& p : path) p.Reset();
    ClearTransferState();
}

// A soft reset leaves PATH1 alone in VU1 thread mode, because that thread owns its offsets. The
// CSR write sets the two FIFO bits to the empty value that UpdateFifoCount uses.
void GifUnit::Reset(bool soft) {
    for (u32 i = 0; i < 3; i++) {
        if (!soft) path[i].Reset();
        else if (i != 0 || !vu1_thread_mode) path[i].SoftReset();
    }
    ClearTransferState();
    u64& csr = priv64(kCsr);
    csr = (csr & ~(3ull << 14)) | 1ull << 14;
}

void GifUnit::ClearTransferState() {
    stat = 0;
    signal = {};
    finish_raised = false;
    fifo_count = 0;
    download_qwc = 0;
    vu1_packet_count = 0;
    last_type = 0;
    vu1_last_type.store(0, std::memory_order_relaxed);
    vu1_regs.signal_pending = vu1_regs.finish_pending = vu1_regs.label_pending = false;
    vu1_regs.signal = vu1_regs.label = 0;
}

// PATH3 may send if it owns the bus, or if the bus is free and it is not masked. M3R and M3P act
// only between packets: a packet already begun may go on despite the mask. PSE, DIR or a queued
// SIGNAL block it in either case.
bool GifUnit::CanDoPath3() const {
    const u32 ap = APath();
    const bool between = !path[2].InsidePacket();
    return (ap == 3 || (ap == 0 && (!(stat & (M3R | M3P)) || !between))) && !(stat & (PSE | DIR)) && !signal.queued;
}

// Returns false only for a SIGNAL that arrives while CSR still shows the last one; ExecuteGSPacket
// then cuts the packet and Execute stops. The low 8 bytes of the quadword are the value and byte 8
// the register address.
bool GifUnit::HandleAD(const u8* qw) {
    u64 value;
    std::memcpy(&value, qw, 8);
    switch (qw[8]) {
    case gs_reg(GsRegister::BITBLTBUF):
    case gs_reg(GsRegister::TRXPOS):
    // The three registers have consecutive addresses, so they land in xfer[0], xfer[1] and
    // xfer[2].
    case gs_reg(GsRegister::TRXREG): xfer[qw[8] - gs_reg(GsRegister::BITBLTBUF)] = value; break;
    case gs_reg(GsRegister::TRXDIR):
        if ((value & 3) == 1) {
            const u64 blit = xfer[0], trxreg = xfer[2];
            u32 psm = (blit >> 24) & 0x3F;
            if (psm & 4) {
                LogError("Illegal format for GS upload: SPSM=0%02o", psm);
                psm = 0;
            }
            const u64 bpp = 32 - (psm & 7) * 8;
            // Size of a GS to EE transfer in quadwords: 640x448 at 32 bits is 32 * 640 * 448 / 128
            // = 71680. ReadFIFO_VIF1 counts it down.
            download_qwc = static_cast<u32>(bpp * (trxreg & 0xFFF) * ((trxreg >> 32) & 0xFFF) / 128);
        }
        break;
    case gs_reg(GsRegister::SIGNAL): {
        const u32 data = static_cast<u32>(value), mask = static_cast<u32>(value >> 32);
        if (!(priv64(kCsr) & 1)) {
            u32& sigid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid);
            // Only bits set in mask change: an old 0x1234 with data 0xFF and mask 0xFF becomes
            // 0x12FF.
            sigid = (data & mask) | (sigid & ~mask);
            if (!(imr() & 0x100) && machine.raise_gs_interrupt) machine.raise_gs_interrupt();
            priv64(kCsr) |= 1;
        } else if (!signal.queued) {
            signal.queued = true;
            signal.data = data;
            signal.mask = mask;
            return false;
        }
        break;
    }
    case gs_reg(GsRegister::FINISH): signal.finish_pending = 1; break;
    case gs_reg(GsRegister::LABEL): {
        const u32 data = static_cast<u32>(value), mask = static_cast<u32>(value >> 32);
        u32& lblid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid + 4);
        lblid = (data & mask) | (lblid & ~mask);
        break;
    }
    default: break;
    }
    return true;
}

// Runs on the VU1 thread, so the writes are left in atomics instead of the GS registers.
void GifUnit::HandleADVu1(const u8* qw) {
    u64 value;
    std::memcpy(&value, qw, 8);
    const u8 reg = qw[8];
    Vu1ThreadRegs& r = vu1_regs;
    if (reg == gs_reg(GsRegister::SIGNAL)) {
        if (r.signal_pending.load()) {
            LogDev("GIF Handler VU1 thread - Double SIGNAL Not Handled");
            return;
        }
        r.signal.store(value);
        // Set after the value, so a thread that sees the flag also finds the value in place.
        r.signal_pending.store(true);
    } else if (reg == gs_reg(GsRegister::FINISH)) {
        if (r.finish_pending.exchange(true)) LogDev("GIF Handler VU1 thread - Double FINISH Not Handled");
    } else if (reg == gs_reg(GsRegister::LABEL)) {
        const u32 data = static_cast<u32>(value), mask = static_cast<u32>(value >> 32);
        u64 old = r.label.load();
        for (;;) {
            const u32 lbl = (data & mask) | (static_cast<u32>(old) & ~mask);
            // The low half collects the label and the high half the bits written so far: 0x12
            // under mask 0xFF, then 0x3400 under 0xFF00, gives 0x3412 with mask 0xFFFF. The
            // exchange is retried with the fresh value if another thread changed it in between.
            const u64 merged = lbl | (static_cast<u64>(static_cast<u32>(old >> 32) | mask) << 32);
            if (r.label.compare_exchange_weak(old, merged)) break;
        }
        r.label_pending.store(true);
    } else if (reg > gs_reg(GsRegister::LABEL) && reg <= 0x7E) {
        LogDev("GIF Handler Debug - Write to unknown register! [reg=%x]", reg);
    }
}

// Queues a packet of size zero with the last argument true, and if the queue does not take it,
// wakes the GS thread and retries until it does or MTGS closes.
void GifUnit::Vu1ThreadProgramEnd() {
    vu1_in_program = false;
    if (!MTGS::IsOpen() || MTGS::QueueVU1Packet(0, 0, 0, true)) return;
    MTGS::WakeGSThread();
    while (MTGS::IsOpen() && !MTGS::QueueVU1Packet(0, 0, 0, true)) std::this_thread::yield();
}

void GifUnit::ApplyVu1Signal(u32 data, u32 mask) {
    if (priv64(kCsr) & 1) {
        // The GS has not had its last SIGNAL acknowledged: this one waits like a PATH's would.
        signal.queued = true;
        signal.data = data;
        signal.mask = mask;
        return;
    }
    priv64(kCsr) |= 1;
    u32& sigid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid);
    sigid = (sigid & ~mask) | (data & mask);
    if (!(imr() & 0x100) && machine.raise_gs_interrupt) machine.raise_gs_interrupt();
}

// CSR is updated at once only if PATH2 and PATH3 are idle and not queued; otherwise the pending
// flag stays for a later CheckFinish.
void GifUnit::ApplyVu1Finish() {
    signal.finish_pending = 1;
    signal.finish_fired = 0;
    const bool busy23 = path[1].HasData() || path[2].HasData() || APath() == 2 || APath() == 3;
    if (!busy23 && !(stat & (P3Q | P2Q))) CheckFinish();
}

void GifUnit::ApplyVu1Label(u32 data, u32 mask) {
    u32& lblid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid + 4);
    lblid = (lblid & ~mask) | (data & mask);
}

// finish_raised limits each FINISH to one interrupt. If IMR masks it now, the flag stays false, so
// a call after unmasking still raises it.
void GifUnit::CheckFinish() {
    if (signal.finish_pending) {
        priv64(kCsr) |= 2;
        signal.finish_pending = 0;
        finish_raised = false;
    }
    if ((priv64(kCsr) & 2) && !(imr() & 0x200) && !finish_raised) {
        finish_raised = true;
        if (machine.raise_gs_interrupt) machine.raise_gs_interrupt();
    }
}

// For a program start, the type the VU1 thread actually kicked is folded in once it is known; zero
// means no kick yet.
u32 GifUnit::LastType() {
    if (last_type == kPath1Vu1Packet) {
        const u32 kicked = vu1_last_type.load(std::memory_order_relaxed);
        if (kicked) last_type = kicked;
    }
    return last_type;
}

void GifUnit::QueueVu1Program() {
    // It reads nothing of PATH1's walk, which the VU1 thread writes.
    last_type = kPath1Vu1Packet;
    ++vu1_packet_count;
    // The usual case, the bus free and no path waiting: PATH1 takes it for this start alone, as Execute
    // would give it.
    if (APath() == 0 && !Busy() && !(stat & (P1Q | P2Q | P3Q)) && !path[0].HasData() && !path[1].HasData() &&
        !path[2].HasData()) {
        MTGS::SendVU1GSPacket();
        if (machine.vif1_waits_for_gif && machine.vif1_waits_for_gif() && machine.schedule_vif1_dma)
            machine.schedule_vif1_dma();
        stat &= ~OPH;
        CheckFinish();
        return;
    }
    ++path[0].vu1_packets;
    if (!Busy()) Execute(false);
}

// Returns the bytes accepted. A refused transfer returns 0 with nothing stored, so the caller has
// to send it again. PATH1 data is stored even when P1Q is set, and goes out in a later Execute.
u32 GifUnit::TransferPacketData(u32 type, const u8* data, u32 size) {
    // The CPU thread's program start, first.
    if (type == kPath1Vu1Packet && vu1_thread_mode) {
        QueueVu1Program();
        return size;
    }
    // On the VU1 thread, only what is its own is touched.
    const bool vu1_thread_kick = type == kPath1Inject && path[0].vu1_thread_walks;
    if (vu1_thread_kick) vu1_last_type.store(type, std::memory_order_relaxed);
    else last_type = type;
    if (vu1_thread_kick) {
        // On the VU1 thread: whole packets join the GS thread's VU1 queue as soon as they are walked.
        GifPath& p1 = path[0];
        // Inside a program the GS thread takes this start's packets as they come, so the buffer can wait for
        // it to be done with what it was handed before its unread part moves down.
        // The CPU thread wakes the GS thread only now and then, and it may itself be waiting for this thread.
        if (vu1_in_program && !p1.Fits(size) && p1.InFlight().load() != 0) {
            MTGS::WakeGSThread();
            while (vu1_in_program && !p1.Fits(size) && p1.InFlight().load() != 0) std::this_thread::yield();
        }
        p1.AppendData(data, size);
        for (GSPacket packet = p1.ExecuteGSPacket(*this, 0); packet.size; packet = p1.ExecuteGSPacket(*this, 0)) {
            // With no GS thread the packet has nowhere to go.
            if (!MTGS::IsOpen()) continue;
            // Counted before queueing, so the GS thread cannot finish the packet before it is
            // counted.
            p1.InFlight().Add(static_cast<s32>(packet.size));
            if (!MTGS::QueueVU1Packet(packet.offset, packet.size, 0, !vu1_in_program)) {
                MTGS::WakeGSThread();
                while (!MTGS::QueueVU1Packet(packet.offset, packet.size, 0, !vu1_in_program) && vu1_in_program &&
                       MTGS::IsOpen())
                    std::this_thread::yield();
            }
        }
        return size;
    }
    const u32 ap = APath();
    // With IMT set, an open PATH3 image can be sliced, so it does not hold up PATH1 or DIRECT.
    // DIRECTHL still waits for it.
    const bool image3 = (stat & IMT) && path[2].state == kImage;
    switch (type) {
    case kPath1Inject:
        if (ap == 2 || (ap == 3 && !image3) || Busy()) stat |= P1Q;
        break;
    case kPath2Direct:
        if (ap == 1 || (ap == 3 && !image3) || Busy()) {
            stat |= P2Q;
            return 0;
        }
        break;
    case kPath2DirectHL:
        if (ap == 1 || ap == 3 || Busy()) {
            stat |= P2Q;
            return 0;
        }
        break;
    case kPath3Dma:
        if (!CanDoPath3()) {
            // A transfer held back by the mask between packets is not marked as queued.
            if (!(stat & (M3R | M3P)) || path[2].InsidePacket()) stat |= P3Q;
            return 0;
        }
        break;
    case kPath3Fifo:
        if (!CanDoPath3()) LogDev("Gif Unit - Path 3 FIFO transfer while !CanDoPath3()");
        break;
    default: break;
    }
    path[type & 3].AppendData(data, size);
    if (type == kPath1Inject && (stat & P1Q)) return size;
    return size - Execute((type & 3) == 2);
}

u32 GifUnit::Execute(bool is_path3) {
    if (Busy()) {
        LogDev("Gif Unit - Signal or PSE Set or Dir = GS to EE");
        return 0;
    }
    stat |= OPH;
    bool switched = false;
    for (;;) {
        if (APath() == 0) {
            if (signal.queued) break;
            if (path[0].HasData()) {
                SetAPath(1);
                stat &= ~P1Q;
            } else if (path[1].HasData()) {
                SetAPath(2);
                stat &= ~P2Q;
            } else if (path[2].HasData() && !((stat & (M3R | M3P)) && !path[2].InsidePacket())) {
                // A masked PATH3 is chosen only to finish a packet it has begun.
                SetAPath(3);
                stat &= ~(P3Q | IP3);
            } else {
                break;
            }
        }
        const u32 p = APath() - 1;
        if (p == 0 && vu1_thread_mode) {
            // The VU1 thread walked its packets already; the GS thread takes them from its queue.
            if (path[0].vu1_packets) {
                --path[0].vu1_packets;
                MTGS::SendVU1GSPacket();
            }
            SetAPath(0);
            continue;
        }
        const GSPacket packet = path[p].ExecuteGSPacket(*this, p);
        if (packet.size) MTGS::SendPathPacket(packet.offset, packet.size, p);
        if (signal.queued) break;              // stopped until CSR.SIGNAL is written
        if (path[p].InsidePacket()) {
            // An image on PATH3 gives way to PATH1 and PATH2 between its slices.
            if (p == 2 && !packet.size && !switched && (stat & IMT) && path[2].state == kImage &&
                (path[0].HasData() || path[1].HasData())) {
                switched = true;
                const GSPacket slice = path[2].CutImage();
                if (slice.size) MTGS::SendPathPacket(slice.offset, slice.size, 2);
                SetAPath(0);
                stat |= IP3;
                continue;
            }
            break;                             // waits for the rest of its packet
        }
        if (path[p].state == kWait) path[p].state = kIdle;
        SetAPath(0);
        if (packet.size == 0) break;           // not even a whole tag yet
    }
    // Restarts the source that may have been held up: the GIF DMA when PATH3 is concerned, else
    // VIF1 if it waits for the GIF.
    if (APath() == 3 || is_path3) {
        if (machine.schedule_gif_dma) machine.schedule_gif_dma();
    } else if (machine.vif1_waits_for_gif && machine.vif1_waits_for_gif() && machine.schedule_vif1_dma) {
        machine.schedule_vif1_dma();
    }
    if (!path[0].InsidePacket() && !path[1].InsidePacket() && !path[2].InsidePacket()) SetAPath(0);
    stat &= ~OPH;
    if (!path[0].HasData() && !path[1].HasData() && !path[2].HasData() && !(stat & (P1Q | P2Q | P3Q))) CheckFinish();
    return 0;
}

// Mirrors the count into STAT and CSR: 0 sets the empty bit 14, 15 or 16 sets bit 15, and 1 to 14
// leaves both clear.
void GifUnit::UpdateFifoCount() {
    stat = (stat & ~FQC_MASK) | (fifo_count << FQC_SHIFT);
    u64& csr = priv64(kCsr);
    csr &= ~(3ull << 14);
    if (fifo_count == 0) csr |= 1ull << 14;
    else if (fifo_count >= 15) csr |= 1ull << 15;
}

void GifUnit::WriteFIFO(const u8* qw) {
    // With quadwords already waiting, a new one joins them even if PATH3 is free, to keep the
    // order.
    if (!CanDoPath3() || fifo_count > 0) {
        if (fifo_count < 16) {
            std::memcpy(fifo + 16 * fifo_count, qw, 16);
            ++fifo_count;
            UpdateFifoCount();
        }
        ReadFIFO();
    } else {
        TransferPacketData(kPath3Fifo, qw, 16);
    }
    if (path[2].state == kWait) path[2].state = kIdle;
}

void GifUnit::ReadFIFO() {
    if (fifo_count == 0) return;
    if (!CanDoPath3()) {
        if (machine.schedule_gif_dma) machine.schedule_gif_dma();
        return;
    }
    const u32 n = fifo_count;
    fifo_count = 0;
    UpdateFifoCount();
    // CanDoPath3 held just above, so the PATH3 DMA type is not refused here.
    TransferPacketData(kPath3Dma, fifo, n * 16);
}

void GifUnit::ResetFIFO() {
    fifo_count = 0;
    UpdateFifoCount();
}

void GifUnit::FreezeFifo(u8* out) const {
    std::memcpy(out, fifo, sizeof(fifo));
    std::memcpy(out + sizeof(fifo), &fifo_count, 4);
}

bool GifUnit::DefrostFifo(const u8* in) {
    u32 count;
    std::memcpy(&count, in + sizeof(fifo), 4);
    // Checked before the copy, so a bad count leaves the FIFO unchanged; a larger one would also
    // index past the buffer.
    if (count > 16) return false;
    std::memcpy(fifo, in, sizeof(fifo));
    fifo_count = count;
    UpdateFifoCount();
    return true;
}

u32 GifUnit::ReadFIFO_VIF1(u8* qw) {
    const VifHooks& v = machine.vif;
    if (!v.stat[1]) return 0;
    u32& vstat = *v.stat[1];
    if (v.stalled && v.stalled(1)) LogDev("Reading from vif1 fifo when stalled");
    const u32 fqc = (vstat >> 24) & 0x1F;
    if (fqc == 0) ReportAssertionFailure("core/Gif", __LINE__, "ReadFIFO_VIF1", "FQC = 0 on VIF FIFO READ!");
    if (!((vstat >> 23) & 1) || fqc == 0) return 0;
    if (download_qwc < fqc) LogDev("Warning! GS Download size < FIFO count!");
    MTGS::ReadFIFO(qw, 1);
    if (download_qwc) --download_qwc;
    if (download_qwc <= 16) stat &= ~OPH;
    // The FIFO count shows what is left, up to 16: from 20 remaining, one read leaves 19 and shows
    // 16; from 10 it shows 9.
    vstat = (vstat & ~(0x1Fu << 24)) | (std::min(download_qwc, 16u) << 24);
    return 1;
}

void GifUnit::WriteFIFO_VIF0(const u8* qw) {
    const VifHooks& v = machine.vif;
    if (v.partial_command && v.partial_command(0)) LogDev("Offset on VIF0 FIFO start!");
    const bool waits = v.command && v.command(0, qw);
    if (v.stat[0]) *v.stat[0] = (*v.stat[0] & ~3u) | (waits ? 1 : 0);
}

void GifUnit::WriteFIFO_VIF1(const u8* qw) {
    const VifHooks& v = machine.vif;
    if (v.partial_command && v.partial_command(1)) LogDev("Offset on VIF1 FIFO start!");
    if (v.stat[1] && ((*v.stat[1] >> 23) & 1)) LogDev("writing to fifo when fdr is set!");
    if (v.stalled && v.stalled(1)) LogDev("writing to vif1 fifo when stalled");
    const bool waits = v.command && v.command(1, qw);
    if (v.stat[1]) *v.stat[1] = (*v.stat[1] & ~3u) | (waits ? 1 : 0);
    // Once PATH2 has nothing more to send it gives up the bus, and a waiting PATH1 or PATH3 gets
    // its turn right away.
    if (APath() == 2 && !path[1].HasData()) {
        stat &= ~(APATH_MASK | OPH);
        if (v.stat[1]) *v.stat[1] &= ~(1u << 3);
        if (path[0].HasData() || path[2].HasData()) Execute(false);
    }
}

std::vector<u8> GifUnit::Freeze() {
    std::vector<u8> out;
    auto put = [&out](const auto& v) {
        const u8* p = reinterpret_cast<const u8*>(&v);
        out.insert(out.end(), p, p + sizeof(v));
    };
    put(static_cast<u8>(vu1_thread_mode));
    put(stat);
    put(static_cast<u32>(signal.queued));
    put(signal.data);
    put(signal.mask);
    put(signal.finish_pending);
    put(signal.finish_fired);
    put(LastType());
    put(download_qwc);
    put(xfer);
    put(vu1_packet_count);
    put(static_cast<u8>(finish_raised));
    for (const GifPath& p : path) p.Freeze(out);
    return out;
}

bool GifUnit::Defrost(const std::vector<u8>& section) {
    // Size of the fields before the paths, in the order Freeze writes them: 56 bytes. It must
    // change with them.
    constexpr size_t kHead = 1 + 4 + 12 + 2 + 4 + 4 + 24 + 4 + 1;
    if (section.size() < kHead) return false;
    const u8* in = section.data();
    const u8* end = in + section.size();
    const u8* paths = in + kHead;
    // The first pass only checks all three paths and that nothing is left over; the second
    // applies. A bad section thus fails before anything is changed.
    for (int apply = 0; apply < 2; ++apply) {
        const u8* at = paths;
        for (GifPath& p : path)
            if (!p.Defrost(at, end, apply != 0)) return false;
        if (at != end) return false;
    }
    auto get = [&in](auto& v) {
        std::memcpy(&v, in, sizeof(v));
        in += sizeof(v);
    };
    u8 mode, raised;
    u32 queued;
    get(mode);
    if ((mode != 0) != vu1_thread_mode)
        LogWarning("gifUnit: VU1 thread Mode has switched between save/load state");
    get(stat);
    get(queued);
    signal.queued = queued != 0;
    get(signal.data);
    get(signal.mask);
    get(signal.finish_pending);
    get(signal.finish_fired);
    get(last_type);
    // The state's type already holds the kicks of its last program.
    vu1_last_type.store(0, std::memory_order_relaxed);
    get(download_qwc);
    get(xfer);
    get(vu1_packet_count);
    get(raised);
    finish_raised = raised != 0;
    // The loaded stat carries the FIFO count of its time, so it is rewritten from fifo_count.
    // DefrostFifo can therefore run before or after this call.
    UpdateFifoCount();
    return true;
}

// Hands over raw pointers into the unit and priv_regs, so both must outlive the GS thread's use of
// them.
void SetGsThreadMachine(GifUnit& unit, const u8* priv_regs, u8 vsync_mode, bool allow_present_throttle) {
    MTGS::Machine mm;
    for (u32 i = 0; i < 3; ++i) {
        mm.path_buffer[i] = unit.Path(i).Buffer();
        mm.path_in_flight[i] = &unit.Path(i).InFlight();
    }
    mm.priv_regs = priv_regs;
    mm.transfer_regs = unit.TransferRegs();
    mm.vsync_mode = vsync_mode;
    mm.allow_present_throttle = allow_present_throttle;
    MTGS::SetMachine(mm);
}

} // namespace Gif
