#pragma once
// The emulated EE's GIF: arbitrates PATH1 (VU1), PATH2 (VIF1) and PATH3 (GIF DMA and FIFO), cuts their
// data into whole GS packets for the GS thread, keeps GIF STAT and the GIF FIFO, and performs the
// SIGNAL, FINISH and LABEL writes that the GS would raise interrupts for.

#include "GS/GSLocalMemory/GSAlignedBuffer.h"
#include "common/InFlightCount.h"
#include "core/GSPrivRegs/GSPrivRegs.h"

#include <atomic>
#include <vector>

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

// Its walk, its in-flight count and the CPU thread's view on separate cache lines: in VU1-thread mode
// PATH1 is walked on the VU1 thread while the CPU thread looks at the other paths.
class alignas(64) GifPath {
public:
    static constexpr u32 kBufferSize = 8u << 20;

    GifPath();
    // Appends data behind what is unread; false when it cannot fit even after moving the unread part down.
    bool AppendData(const u8* data, u32 size);
    // The next whole GS packet in the buffer, or size 0 when none is complete yet.
    GSPacket ExecuteGSPacket(GifUnit& unit, u32 path);
    // The CPU thread's view. In VU1-thread mode PATH1's walk is the VU1 thread's: the CPU thread sees only the
    // packets that thread has queued.
    bool HasData() const {
        if (queued_only) return vu1_packets != 0;
        return read_offset < write_offset || (state != kIdle && state != kWait) || vu1_packets != 0;
    }
    bool InsidePacket() const { return !queued_only && state != kIdle && state != kWait; }
    bool Fits(u32 size) const { return write_offset + static_cast<u64>(size) <= kBufferSize; }
    void Reset();
    // Drops what is unread and the packet walk, keeping the buffer's positions: what the GS thread was
    // handed stays where it is.
    void SoftReset();
    // An IMAGE whose body has only partly arrived: what has arrived (whole quadwords, past the tag) becomes
    // a packet of its own, its tag cut to that length; the rest follows under a tag of its own when the
    // path runs again. Size 0 when there is nothing to cut.
    GSPacket CutImage();

    u8* Buffer() { return buffer.get(); }
    InFlightCount& InFlight() { return in_flight; }

    // The freeze record of the path: its walk state and the bytes not yet handed on.
    void Freeze(std::vector<u8>& out) const;
    // Reads one record; with apply false only checks it.
    bool Defrost(const u8*& in, const u8* end, bool apply);

    PathState state = kIdle;
    // Set on PATH1 in VU1-thread mode, read by the walk.
    bool vu1_thread_walks = false;

private:
    GSAlignedBytes buffer;
    u32 write_offset = 0, read_offset = 0, packet_start = 0;
    bool tag_open = false, eop = false;
    u32 flg = 0, nreg = 0, body_start = 0, body_end = 0;
    u8 desc[16] = {};
    bool has_ad = false;
    // A cut IMAGE resumes under a tag written just before its remaining data.
    bool resume_tag = false;
    // Added by the walker (the VU1 thread for PATH1 in VU1-thread mode), done by the GS thread.
    InFlightCount in_flight;

public:
    // The CPU thread's, on a line of its own: in VU1-thread mode, the packets the VU1 thread has queued and
    // the unit has not yet given the bus, and the flag that PATH1's walk is not the CPU thread's.
    alignas(64) u32 vu1_packets = 0;
    bool queued_only = false;
};

// The VIF side of the unit's FIFO accessors. STAT words in the VIF layout: VPS bits 0-1, VGW bit 3,
// FDR bit 23, FQC bits 24-28.
struct VifHooks {
    u32* stat[2] = {};
    bool (*stalled)(int vif) = nullptr;
    bool (*partial_command)(int vif) = nullptr;
    // Runs one quadword through the VIF's command processor; true while a command waits for more data.
    bool (*command)(int vif, const u8* qw) = nullptr;
};

// SIGNAL, FINISH and LABEL as the VU1 thread sees them, applied later on the CPU thread.
struct Vu1ThreadRegs {
    std::atomic<bool> signal_pending{false}, finish_pending{false}, label_pending{false};
    std::atomic<u64> signal{0}; // data, mask << 32
    std::atomic<u64> label{0};  // merged LBLID, mask of the bits written << 32
};

// What the unit needs of the machine around it.
struct Machine {
    void (*raise_gs_interrupt)() = nullptr;
    void (*schedule_gif_dma)() = nullptr;   // the GIF DMA handling runs again
    bool (*vif1_waits_for_gif)() = nullptr; // VIF1 stalled on the GIF
    void (*schedule_vif1_dma)() = nullptr;
    VifHooks vif;
};

class GifUnit {
public:
    GifUnit();
    void SetMachine(const Machine& m) { machine = m; }
    // The GIF's reset: STAT and the transfer state cleared, the GS CSR's FIFO field shown empty. A soft
    // reset (GIF_CTRL.RST) only drops each path's unread data and packet walk; in VU1-thread mode PATH1
    // belongs to the VU1 thread and is left alone.
    void Reset(bool soft = false);

    // Takes a path's data; returns the bytes taken (PATH3 data left unprocessed is not counted).
    u32 TransferPacketData(u32 type, const u8* data, u32 size);
    // In VU1-thread mode, the CPU thread's side of a program start queued to the VU1 thread: one more PATH1
    // packet (a kPath1Vu1Packet transfer).
    void QueueVu1Program();
    u32 Execute(bool is_path3);
    bool CanDoPath3() const;
    void WriteFIFO(const u8* qw);
    void ReadFIFO();
    void ResetFIFO();
    void FreezeFifo(u8* out) const; // 260 bytes: 16 quadwords, then the count
    bool DefrostFifo(const u8* in);

    // The VIF FIFO accessors: GS downloads through VIF1's FIFO, EE writes to the VIF FIFOs.
    u32 ReadFIFO_VIF1(u8* qw);
    void WriteFIFO_VIF0(const u8* qw);
    void WriteFIFO_VIF1(const u8* qw);

    void SetVu1ThreadMode(bool on) {
        vu1_thread_mode = on;
        path[0].vu1_thread_walks = path[0].queued_only = on;
    }
    bool Vu1ThreadMode() const { return vu1_thread_mode; }
    Vu1ThreadRegs& Vu1Regs() { return vu1_regs; }
    u32 Vu1PacketCount() const { return vu1_packet_count; }
    // The VU1 thread's bracket around one program start: the packets it walks in between are that start's,
    // the last of them (an empty one when it kicked none) marked so that the GS thread's one command for
    // the start takes them all.
    void Vu1ThreadProgramBegin() {
        vu1_in_program = true;
        vu1_last_type.store(0, std::memory_order_relaxed);
    }
    void Vu1ThreadProgramEnd();
    // The VU1 thread's SIGNAL, FINISH and LABEL, applied on the CPU thread.
    void ApplyVu1Signal(u32 data, u32 mask);
    void ApplyVu1Finish();
    void ApplyVu1Label(u32 data, u32 mask);

    // The last transfer type, the VU1 thread's kicks taken in; the VU1 thread is idle.
    u32 LastType();
    // The "Gif Unit" freeze section, taken while the GS thread and the VU1 thread are idle.
    std::vector<u8> Freeze();
    // False, changing nothing, when the section is damaged.
    bool Defrost(const std::vector<u8>& section);

    u32 Stat() const { return stat; }
    void SetStat(u32 v) { stat = v; }
    u32 APath() const { return (stat & APATH_MASK) >> APATH_SHIFT; }
    GifPath& Path(u32 i) { return path[i % 3]; }
    GSPrivRegs::SignalState& Signal() { return signal; }
    u32 FifoCount() const { return fifo_count; }
    u32 DownloadQwc() const { return download_qwc; }

    // A+D writes that the GIF itself acts on; false when a SIGNAL was queued and the packet must stop.
    bool HandleAD(const u8* qw);
    // The VU1 thread's twin: never stops a packet.
    void HandleADVu1(const u8* qw);
    void CheckFinish();
    const u64* TransferRegs() const { return xfer; }

private:
    bool Busy() const { return (stat & (PSE | DIR)) || signal.queued; }
    void SetAPath(u32 p) { stat = (stat & ~APATH_MASK) | (p << APATH_SHIFT); }
    void ClearTransferState();
    void UpdateFifoCount();

    GifPath path[3];
    u32 stat = 0;
    GSPrivRegs::SignalState signal;
    u64 xfer[3] = {}; // BITBLTBUF, TRXPOS, TRXREG
    bool vu1_thread_mode = false;
    u32 vu1_packet_count = 0;
    // The last transfer type, the CPU thread's. The VU1 thread's kicks are recorded in its twin: the type
    // of the last program's last kick (0 when it kicked none), taken into last_type when the CPU thread
    // reads it, if that program's start is still the last transfer it made.
    u32 last_type = 0;
    // The VU1 thread's, apart from the EE's words.
    alignas(64) bool vu1_in_program = false;
    std::atomic<u32> vu1_last_type{0};
    Vu1ThreadRegs vu1_regs;
    alignas(64) u32 download_qwc = 0;
    bool finish_raised = false;
    alignas(16) u8 fifo[16 * 16] = {};
    u32 fifo_count = 0;
    Machine machine;
};

GifUnit& GetGifUnit();

// The GS thread's view of a unit: its paths' packet buffers with their in-flight counts, its transfer
// registers, and the privileged-register page beside it.
void SetGsThreadMachine(GifUnit& unit, const u8* priv_regs, u8 vsync_mode, bool allow_present_throttle);

} // namespace Gif
