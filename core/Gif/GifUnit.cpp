#include "core/Gif/GifUnit.h"

#include "core/MTGS/MTGS.h"
#include "common/Console.h"

#include <cstring>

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

GifUnit::GifUnit() { Reset(); }

void GifUnit::Reset() {
    for (GifPath& p : path) p.Reset();
    stat = 0;
    signal = {};
    finish_raised = false;
    fifo_count = 0;
    download_qwc = 0;
}

bool GifUnit::CanDoPath3() const {
    const u32 ap = APath();
    const bool between = !path[2].InsidePacket();
    return (ap == 3 || (ap == 0 && (!(stat & (M3R | M3P)) || !between))) && !(stat & (PSE | DIR)) && !signal.queued;
}

bool GifUnit::HandleAD(const u8* qw) {
    u64 value;
    std::memcpy(&value, qw, 8);
    switch (qw[8]) {
    case 0x50: blit = value; break;
    case 0x51: trxpos = value; break;
    case 0x52: trxreg = value; break;
    case 0x53:
        if ((value & 3) == 1) {
            u32 psm = (blit >> 24) & 0x3F;
            if (psm & 4) {
                LogError("Illegal format for GS upload: SPSM=0%02o", psm);
                psm = 0;
            }
            const u64 bpp = 32 - (psm & 7) * 8;
            download_qwc = static_cast<u32>(bpp * (trxreg & 0xFFF) * ((trxreg >> 32) & 0xFFF) / 128);
        }
        break;
    case 0x60: {
        const u32 data = static_cast<u32>(value), mask = static_cast<u32>(value >> 32);
        if (!(priv64(kCsr) & 1)) {
            u32& sigid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid);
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
    case 0x61: signal.finish_pending = 1; break;
    case 0x62: {
        const u32 data = static_cast<u32>(value), mask = static_cast<u32>(value >> 32);
        u32& lblid = *reinterpret_cast<u32*>(GSPrivRegs::Page() + kSiglblid + 4);
        lblid = (data & mask) | (lblid & ~mask);
        break;
    }
    default: break;
    }
    return true;
}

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

u32 GifUnit::TransferPacketData(u32 type, const u8* data, u32 size) {
    const u32 ap = APath();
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
                SetAPath(3);
                stat &= ~(P3Q | IP3);
            } else {
                break;
            }
        }
        const u32 p = APath() - 1;
        const GSPacket packet = path[p].ExecuteGSPacket(*this, p);
        if (packet.size) MTGS::SendPathPacket(packet.offset, packet.size, p);
        if (signal.queued) break;              // stopped until CSR.SIGNAL is written
        if (path[p].InsidePacket()) break;     // waits for the rest of its packet
        if (path[p].state == kWait) path[p].state = kIdle;
        SetAPath(0);
        if (packet.size == 0) break;           // not even a whole tag yet
    }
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

void GifUnit::UpdateFifoCount() {
    stat = (stat & ~FQC_MASK) | (fifo_count << FQC_SHIFT);
    u64& csr = priv64(kCsr);
    csr &= ~(3ull << 14);
    if (fifo_count == 0) csr |= 1ull << 14;
    else if (fifo_count >= 15) csr |= 1ull << 15;
}

void GifUnit::WriteFIFO(const u8* qw) {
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
    TransferPacketData(kPath3Dma, fifo, n * 16);
}

} // namespace Gif
