#pragma once
// The emulated EE's GIF: arbitrates PATH1 (VU1), PATH2 (VIF1) and PATH3 (GIF DMA and FIFO), cuts their
// data into whole GS packets for the GS thread, keeps GIF STAT and the GIF FIFO, and performs the
// SIGNAL, FINISH and LABEL writes that the GS would raise interrupts for.

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "core/GSPrivRegs/GSPrivRegs.h"

#include <atomic>

namespace Gif {

enum TransferType : u32 {
    kPath1Inject = 0x100, kPath1Vu1Packet = 0x200, kPath2Direct = 0x301, kPath2DirectHL = 0x401,
    kPath3Dma = 0x502, kPath3Fifo = 0x602,
};

enum StatBits : u32 {
    M3R = 1u << 0, M3P = 1u << 1, IMT = 1u << 2, PSE = 1u << 3, IP3 = 1u << 5, P3Q = 1u << 6, P2Q = 1u << 7,
    P1Q = 1u << 8, OPH = 1u << 9, APATH_SHIFT = 10, APATH_MASK = 3u << 10, DIR = 1u << 12, FQC_SHIFT = 24,
    FQC_MASK = 0x1Fu << 24,
};

enum PathState : u8 { kIdle = 0, kPacked = 1, kReglist = 2, kImage = 3, kWait = 4 };

class GifUnit;

struct GSPacket {
    u32 offset = 0, size = 0;
};

class GifPath {
public:
    static constexpr u32 kBufferSize = 8u << 20;

    GifPath();
    // Appends data behind what is unread; false when it cannot fit even after moving the unread part down.
    bool AppendData(const u8* data, u32 size);
    // The next whole GS packet in the buffer, or size 0 when none is complete yet.
    GSPacket ExecuteGSPacket(GifUnit& unit, u32 path);
    bool HasData() const { return read_offset < write_offset || (state != kIdle && state != kWait); }
    bool InsidePacket() const { return state != kIdle && state != kWait; }
    void Reset();

    u8* Buffer() { return buffer.get(); }
    std::atomic<s32>& InFlight() { return in_flight; }

    PathState state = kIdle;

private:
    GSAlignedBytes buffer;
    u32 write_offset = 0, read_offset = 0, packet_start = 0;
    bool tag_open = false, eop = false;
    u32 flg = 0, nreg = 0, body_start = 0, body_end = 0;
    u8 desc[16] = {};
    bool has_ad = false;
    std::atomic<s32> in_flight{0};
};

// What the unit needs of the machine around it.
struct Machine {
    void (*raise_gs_interrupt)() = nullptr;
    void (*schedule_gif_dma)() = nullptr;   // the GIF DMA handling runs again
    bool (*vif1_waits_for_gif)() = nullptr; // VIF1 stalled on the GIF
    void (*schedule_vif1_dma)() = nullptr;
};

class GifUnit {
public:
    GifUnit();
    void SetMachine(const Machine& m) { machine = m; }
    void Reset();

    // Takes a path's data; returns the bytes taken (PATH3 data left unprocessed is not counted).
    u32 TransferPacketData(u32 type, const u8* data, u32 size);
    u32 Execute(bool is_path3);
    bool CanDoPath3() const;
    void WriteFIFO(const u8* qw);
    void ReadFIFO();

    u32 Stat() const { return stat; }
    void SetStat(u32 v) { stat = v; }
    u32 APath() const { return (stat & APATH_MASK) >> APATH_SHIFT; }
    GifPath& Path(u32 i) { return path[i % 3]; }
    GSPrivRegs::SignalState& Signal() { return signal; }
    u32 FifoCount() const { return fifo_count; }
    u32 DownloadQwc() const { return download_qwc; }

    // A+D writes that the GIF itself acts on; false when a SIGNAL was queued and the packet must stop.
    bool HandleAD(const u8* qw);
    void CheckFinish();

private:
    bool Busy() const { return (stat & (PSE | DIR)) || signal.queued; }
    void SetAPath(u32 p) { stat = (stat & ~APATH_MASK) | (p << APATH_SHIFT); }
    void UpdateFifoCount();

    GifPath path[3];
    u32 stat = 0;
    GSPrivRegs::SignalState signal;
    u64 blit = 0, trxpos = 0, trxreg = 0;
    u32 download_qwc = 0;
    bool finish_raised = false;
    alignas(16) u8 fifo[16 * 16] = {};
    u32 fifo_count = 0;
    Machine machine;
};

GifUnit& GetGifUnit();

} // namespace Gif
