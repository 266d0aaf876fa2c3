/*
 * Replays a recorded GS dump by installing function tables in place of the machine's CPUs and
 * handing the machine one packet per step. Initialize walks the whole file once to count its
 * packets, Execute loops over ProcessPackets, and Shutdown takes the tables out again. The
 * functions share one ReplayerState, since the tables hold plain function pointers that carry no
 * context. Reset and the end of a pass only raise flags; the next ProcessPackets call does the
 * reopening and the state load. SetLoopCount has to follow Initialize, which puts the count back
 * to -1.
 */
#include "GS/GSDumpReplayer/GSDumpReplayer.h"

#include "common/Console.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/Timer.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>
#include <memory>
#include <vector>

namespace {

// The dump is read a packet at a time and opened again for each pass, so a dump of any size replays in the
// memory of its state and its largest packet.
struct ReplayerState {
    std::string filename;
    // Serial and CRC are copied out of the header because the reader they come from is replaced at
    // each rewind.
    std::string serial;
    u32 crc = 0;
    u32 packet_count = 0;
    // The reader of the pass under way; its header gives the state and registers that Reset loads.
    std::unique_ptr<GSDumpFile> dump;
    // Asks the next ProcessPackets call to reopen the file; a failed rewind leaves it set.
    bool rewind_pending = false;
    GSDumpReplayerMachine* machine = nullptr;
    bool state_load_pending = false;
    u32 packet_index = 0;
    int loop_count = -1;
    int frame_number = 0;
    bool running = false;
    u64 vsync_period = 0;
    u64 next_vsync = 0;
    std::vector<u8> path1_staging;
    std::vector<u8> fifo_buffer;
};

ReplayerState& state() {
    static ReplayerState s;
    return s;
}

void nothing() {}
void nothing_clear(u32, u32) {}
s32 no_block(s32 cycles) { return cycles; }

// Filled by position: most slots share the type void(), so the compiler would not notice two of
// them swapped.
const GSDumpReplayerEEInterface kEEInterface = {nothing, nothing, GSDumpReplayer::Reset,
                                                GSDumpReplayer::ProcessPackets, GSDumpReplayer::Execute,
                                                GSDumpReplayer::ExitExecution, nothing, nothing_clear};

// Waits for the deadline in two stages, a coarse sleep and then a spin. With 1,000,000 ticks per
// second and 16,667 ticks to go, ms is 1000, so it sleeps 15 ms and spins for the rest. A period
// of 0 returns at once and leaves the deadline as it was.
void pace_vsync(ReplayerState& s) {
    const u64 freq = GetTickFrequency();
    s.vsync_period = GSDumpReplayer::VsyncPeriod(s.machine->TargetSpeed(), freq);
    if (s.vsync_period == 0) return;
    const u64 ms = std::max<u64>(freq / 1000, 1);
    u64 now = GetCurrentTicks();
    // Sleeps only when more than about two milliseconds remain; the min keeps the unsigned
    // subtraction from wrapping when the deadline is smaller than ms.
    if (now + ms < s.next_vsync - std::min(s.next_vsync, ms))
        SleepMilliseconds(static_cast<u32>((s.next_vsync - now - ms) / ms));
    while ((now = GetCurrentTicks()) < s.next_vsync) {
    }
    s.next_vsync = GSDumpReplayer::NextVsyncTime(s.next_vsync, s.vsync_period, now);
}

void send_transfer(ReplayerState& s, const GSDumpPacket& p) {
    switch (p.path) {
        case GSDumpTransferPath::Path1New:
        case GSDumpTransferPath::Path2:
        case GSDumpTransferPath::Path3:
            // The subtraction turns the dump's path number into the 0-2 index that SendPacket
            // takes.
            s.machine->SendPacket(static_cast<u32>(p.path) - 1, p.data, p.length);
            break;
        case GSDumpTransferPath::Path1Old:
            if (p.length > GSDumpReplayer::kPath1OldLimit) {
                LogError("GSDumpReplayer: Path1Old transfer exceeds 16KB buffer. Skipping transfer");
                break;
            }
            s.path1_staging.resize(GSDumpReplayer::kPath1OldLimit);
            // A zero-length packet skips the copy, so its data pointer is not touched.
            if (p.length) std::memcpy(s.path1_staging.data(), p.data, p.length);
            s.machine->SendPacket(0, s.path1_staging.data(), p.length);
            break;
        default: break;
    }
}

// Clamped to the register block's size; data shorter than the block leaves the remaining registers
// as they were.
void copy_regs(ReplayerState& s, const u8* data, size_t size) {
    std::memcpy(s.machine->PrivRegs(), data, std::min<size_t>(size, kGSDumpRegsSize));
}

// The file changed or went away under the replay: said once, and the replay ends.
void stop_on_read_failure(ReplayerState& s, const std::string& why) {
    s.machine->ReportError("GSDumpReplayer", fmt::format("'{}' could not be read again: {}",
                                                         Path::GetPathFileName(s.filename), why));
    s.machine->RequestShutdown();
    s.running = false;
}

// Back to the first packet: the file opened again and its header read, the reader of the last pass let go
// first so that only one is held.
bool rewind(ReplayerState& s) {
    s.dump.reset();
    Error read_error;
    s.dump = GSDumpFile::OpenGSDump(s.filename.c_str(), &read_error);
    // On failure rewind_pending stays set and running is cleared, so the caller must not touch
    // s.dump, which is null by then.
    if (!s.dump || !s.dump->ReadHeader(&read_error)) {
        s.dump.reset();
        stop_on_read_failure(s, read_error.GetDescription());
        return false;
    }
    s.rewind_pending = false;
    return true;
}

} // namespace

namespace GSDumpReplayer {

// Leaves the reader at the end of the file, so the dump has to be opened again before it can be
// replayed. A packet that cannot be read fails the count, which lets Initialize refuse a damaged
// dump before anything is installed.
bool CountPackets(GSDumpFile& dump, u64 limit, u64& count, Error* error) {
    count = 0;
    for (;;) {
        GSDumpPacket packet;
        bool at_end = false;
        if (!dump.NextPacket(packet, at_end, error)) return false;
        if (at_end) return true;
        // Incremented before the test, so exactly limit packets pass: with a limit of 3 the fourth
        // packet fails, and count is then 4.
        if (++count > limit) {
            Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateStdString("GSDumpReplayer", "The dump holds more than {} packets, more than a replay can count.")),
                                                limit));
            return false;
        }
    }
}

bool Initialize(const char* filename, GSDumpReplayerMachine& machine, Error* error) {
    ReplayerState& s = state();
    Timer timer;
    LogInfo("(GSDumpReplayer) Reading file '%s'...", filename);
    Error read_error;
    s.dump = GSDumpFile::OpenGSDump(filename, &read_error);
    bool ok = s.dump && s.dump->ReadHeader(&read_error);
    // Counted once, so that a pass knows where it ends and the index can hold every packet.
    u64 count = 0;
    ok = ok && CountPackets(*s.dump, kPacketCountLimit, count, &read_error);
    // An empty dump has nothing to step through.
    if (ok && count == 0) {
        read_error.AssignString(Host::TranslateStdString("GSDumpReplayer", "The dump holds no packets."));
        ok = false;
    }
    if (!ok) {
        Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateStdString("GSDumpReplayer", "Failed to open or read '{}': {}")),
                                            Path::GetPathFileName(filename), read_error.GetDescription()));
        s.dump.reset();
        return false;
    }
    LogInfo("(GSDumpReplayer) Counted %llu packets in %.2f ms.", static_cast<unsigned long long>(count),
            timer.GetTimeMilliseconds());
    // Static, so that the address given to SetCpus stays valid after this function returns.
    static const GSDumpReplayerIOPInterface iop = {nothing, nothing, no_block, nothing_clear, nothing};
    s.filename = filename;
    s.serial = s.dump->GetSerial();
    s.crc = s.dump->GetCRC();
    // The narrowing loses nothing, as CountPackets refused anything above kPacketCountLimit.
    // ProcessPackets divides by this value, which is why zero packets were refused above.
    s.packet_count = static_cast<u32>(count);
    // The count has used the reader up, so the first step must start again from the top.
    s.rewind_pending = true;
    s.machine = &machine;
    machine.SetCpus(&kEEInterface, &iop);
    s.loop_count = -1;
    s.packet_index = 0;
    s.frame_number = 0;
    // The dump's state is not loaded until Reset asks for it.
    s.state_load_pending = false;
    return true;
}

void Shutdown() {
    ReplayerState& s = state();
    LogInfo("(GSDumpReplayer) Shutting down.");
    // The tables are withdrawn while the machine pointer is still held; the null test lets
    // Shutdown run without a successful Initialize or a second time.
    if (s.machine) s.machine->SetCpus(nullptr, nullptr);
    s.machine = nullptr;
    s.dump.reset();
    s.filename.clear();
    s.serial.clear();
    s.crc = 0;
    s.packet_count = 0;
    s.rewind_pending = false;
    s.running = false;
}

// The file name doubles as the flag for an active replay: Initialize sets it on success and
// Shutdown clears it.
bool IsReplayingDump() { return !state().filename.empty(); }

std::string GetDumpSerial() { return state().serial; }

u32 GetDumpCRC() { return state().crc; }

int GetFrameNumber() { return state().frame_number; }

int GetLoopCount() { return state().loop_count; }

void SetLoopCount(int loops) { state().loop_count = loops; }

u32 GetPacketIndex() { return state().packet_index; }

u32 GetPacketCount() { return state().packet_count; }

std::string OverlayText() {
    return fmt::format("Dump Frame: {}\nPacket Number: {}/{}", GetFrameNumber(), GetPacketIndex(), GetPacketCount());
}

void Reset() {
    ReplayerState& s = state();
    s.state_load_pending = true;
    s.rewind_pending = true;
    s.packet_index = 0;
    s.frame_number = 0;
}

// Runs until running is cleared by ExitExecution, a read failure, the last pass or a timing
// refresh. The position in the dump is kept, so calling it again goes on with the next packet.
void Execute() {
    ReplayerState& s = state();
    s.running = true;
    // Starts the pacing from now, so the time spent outside this loop is not counted against the
    // first frame.
    s.next_vsync = GetCurrentTicks();
    while (s.running) ProcessPackets();
}

void ExitExecution() { state().running = false; }

void ProcessPackets() {
    ReplayerState& s = state();
    if (s.filename.empty() || !s.machine) {
        s.running = false;
        return;
    }
    // This comes before the state load, which reads the registers and the state from the reader
    // that rewind opens.
    if (s.rewind_pending && !rewind(s)) return;
    if (s.state_load_pending) {
        copy_regs(s, s.dump->GetRegsData().data(), s.dump->GetRegsData().size());
        const std::vector<u8>& blob = s.dump->GetStateData();
        if (!s.machine->LoadState(blob.data(), blob.size()))
            s.machine->ReportError("GSDumpReplayer", "Failed to load GS state.");
        s.state_load_pending = false;
    }
    GSDumpPacket p;
    bool at_end = false;
    Error read_error;
    // packet_count marks where a pass ends, so reaching the end of the file here means it has
    // become shorter since it was counted.
    if (!s.dump->NextPacket(p, at_end, &read_error) || at_end) {
        stop_on_read_failure(s, at_end ? "it ends before the packets it held when the replay began"
                                       : read_error.GetDescription());
        return;
    }
    // Counts packets read, wrapping at the end of a pass: with 3 packets it goes 1, 2, 0. The wrap
    // happens before the dispatch below, so the last packet is still sent even when the replay is
    // about to stop.
    s.packet_index = (s.packet_index + 1) % s.packet_count;
    if (s.packet_index == 0) {
        // Only flagged, because the packet just read has yet to be dispatched. The state load is
        // not flagged, so a new pass carries on from the GS state the last one left.
        s.rewind_pending = true;
        s.frame_number = 0;
        // A count of 2 drops to 1, then to 0, and stops after the second pass; -1 is never
        // decremented, so it never gets there.
        if (s.loop_count > 0) --s.loop_count;
        if (s.loop_count == 0) {
            s.machine->RequestShutdown();
            s.running = false;
        }
    }
    switch (p.id) {
        case GSDumpPacketType::Transfer: send_transfer(s, p); break;
        case GSDumpPacketType::VSync:
            ++s.frame_number;
            pace_vsync(s);
            s.machine->SendVsync(p.data ? p.data[0] : 0);
            s.machine->OnVSyncFrame();
            if (s.machine->NeedsTimingRefresh()) s.running = false;
            s.machine->PumpMessages(s.frame_number, s.loop_count);
            break;
        case GSDumpPacketType::ReadFifo: {
            u32 qwc;
            std::memcpy(&qwc, p.data, 4);
            // The count comes from the file; the clamp holds the buffer to 4 MiB plus one spare
            // quadword.
            qwc = std::min(qwc, kReadFifoLimit);
            s.fifo_buffer.resize(static_cast<size_t>(qwc) * 16 + 16);
            // The bytes are not looked at afterwards; the read is made for what it does to the GS.
            s.machine->ReadFifo(s.fifo_buffer.data(), qwc);
            break;
        }
        case GSDumpPacketType::Registers: copy_regs(s, p.data, p.length); break;
        default: break;
    }
}

u64 VsyncPeriod(float target_speed, u64 ticks_per_second) {
    // The rate is cut to whole frames per second, so a speed below 1/60 or a negative one gives 0,
    // which pace_vsync takes as no limit. Speed 1 at 1,000,000 ticks per second gives 16,667 after
    // rounding.
    const u64 rate = static_cast<u64>(std::max(0.0f, target_speed) * 60.0f);
    return rate == 0 ? 0 : (ticks_per_second + rate / 2) / rate;
}

// A late frame moves the schedule to now instead of letting later frames rush to catch up:
// deadline 1000 and period 100 give 1100 at time 1030, but 1250 at time 1250.
u64 NextVsyncTime(u64 deadline, u64 period, u64 now) { return std::max(deadline + period, now); }

} // namespace GSDumpReplayer
