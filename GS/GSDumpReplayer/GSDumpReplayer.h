#pragma once
// Plays a GS dump back through the machine's GS path in place of the EE and IOP: the packets one after
// another as they are read from the file, the vsyncs paced to the target speed, the file read again from
// its first packet at each loop.

#include "GS/GSDump/GSDumpFile.h"
#include "common/Error.h"

#include <string>

// The EE CPU interface the replayer installs: slots 2-5 replay, the rest do nothing.
struct GSDumpReplayerEEInterface {
    void (*reserve)();
    void (*shutdown)();
    void (*reset)();
    void (*step)();
    void (*execute)();
    void (*exit_execution)();
    void (*cancel_instruction)();
    void (*clear)(u32 address, u32 size);
};

// The IOP CPU interface: only the interpreter's block execution, which the machine supplies.
struct GSDumpReplayerIOPInterface {
    void (*reserve)();
    void (*reset)();
    s32 (*execute_block)(s32 cycles);
    void (*clear)(u32 address, u32 count);
    void (*shutdown)();
};

// What the replayer needs of the machine whose CPUs it replaces.
class GSDumpReplayerMachine {
public:
    virtual ~GSDumpReplayerMachine() = default;
    // The machine's 8192-byte GS privileged-register memory.
    virtual u8* PrivRegs() = 0;
    // A state blob into the GS; false when the GS refuses it.
    virtual bool LoadState(const u8* data, size_t size) = 0;
    // GIF data on a path index 0-2.
    virtual void SendPacket(u32 path_index, const u8* data, u32 size) = 0;
    virtual void SendVsync(u8 field) = 0;
    virtual void ReadFifo(u8* dst, u32 qwc) = 0;
    // 1 at normal speed, 0 unlimited.
    virtual float TargetSpeed() = 0;
    virtual void OnVSyncFrame() {}
    virtual bool NeedsTimingRefresh() { return false; }
    virtual void PumpMessages(int frame, int loops) {}
    virtual void RequestShutdown() = 0;
    virtual void ReportError(const std::string& title, const std::string& message) = 0;
    virtual void SetCpus(const GSDumpReplayerEEInterface* ee, const GSDumpReplayerIOPInterface* iop) = 0;
};

namespace GSDumpReplayer {

inline constexpr u32 kPath1OldLimit = 16384;
// The GS transfer buffer holds 4 MiB: a longer FIFO read cannot come from one transfer.
inline constexpr u32 kReadFifoLimit = 0x400000 / 16;

// The packet index of a pass is 32 bits wide.
inline constexpr u64 kPacketCountLimit = 0xFFFFFFFFu;

// The packets after the header, read one at a time; refused past limit.
bool CountPackets(GSDumpFile& dump, u64 limit, u64& count, Error* error);
// Reads the dump's header and counts its packets, then installs the replayer into the machine, which must outlive it.
bool Initialize(const char* filename, GSDumpReplayerMachine& machine, Error* error);
void Shutdown();
bool IsReplayingDump();
std::string GetDumpSerial();
u32 GetDumpCRC();
int GetFrameNumber();
int GetLoopCount();
// -1 replays without end; n > 0 stops after n passes.
void SetLoopCount(int loops);
u32 GetPacketIndex();
u32 GetPacketCount();
// The overlay's two lines.
std::string OverlayText();

void Reset();
void ProcessPackets();
void Execute();
void ExitExecution();

// The vsync pacing: the period in ticks for a rate, and the next deadline after a frame.
u64 VsyncPeriod(float target_speed, u64 ticks_per_second);
u64 NextVsyncTime(u64 deadline, u64 period, u64 now);

} // namespace GSDumpReplayer
