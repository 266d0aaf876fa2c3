#pragma once
// The VU1 thread: with the VU1 recompiler and the `vuThread` speed hack on, VU1 programs and VIF1's
// VU1-bound work (micro and data memory writes, rows and columns, unpacks) run on a thread of their own,
// fed through a ring of 32-bit words by the EE's thread. The EE side books an estimate of each program's
// time and takes the thread's SIGNAL, FINISH, LABEL, end and T-bit news when it looks at VU1.

#include "common/Threading.h"
#include "common/Types.h"
#include "core/vif/VifState.h"

#include <atomic>

class SaveStateBase;

namespace qor::vu {

inline constexpr u32 kVu1RingWords = 0x400000;

enum Vu1ThreadCommand : u32 {
    kVu1CmdExecute = 0, kVu1CmdWriteMicro = 1, kVu1CmdWriteData = 2, kVu1CmdIntRegs = 3, kVu1CmdVecRegs = 4,
    kVu1CmdWriteCol = 5, kVu1CmdWriteRow = 6, kVu1CmdUnpack = 7, kVu1CmdWrap = 8,
    // The rest of the ring line is empty: the next command starts on the next line.
    kVu1CmdLineEnd = 9,
};

enum Vu1ThreadInterrupt : u32 {
    kVu1IntFinish = 0x1, kVu1IntSignal = 0x2, kVu1IntLabel = 0x4, kVu1IntEnd = 0x8, kVu1IntTBit = 0x10,
};

struct Vu1ThreadState {
    u32 ring[kVu1RingWords];
    alignas(64) std::atomic<s32> readPos{0};
    alignas(64) std::atomic<s32> writePos{0};
    alignas(64) u32 resetWord = 0;
    s32 localWritePos = 0;
    // The producer's copy of what it last stored in writePos: the consumer's loads of writePos take that
    // line from the producer's cache.
    s32 publishedPos = 0;
    // The producer's last look at readPos: the consumer only moves on from it, so a look that shows
    // room needs no fresh load.
    s32 seenReadPos = 0;
    // Where the producer next looks whether the consumer has taken everything, to start again at word 0
    // (set by the reset).
    s32 restartLook = 0x7FFFFFFF;
    // Up to where the producer has taken the ring's lines for writing ahead of it.
    s32 takenTo = 0;
    // Whether the consumer was started (and not yet joined): asked at every command.
    bool started = false;
    // Apart from the producer's own words above, which it writes at every command.
    alignas(64) Threading::WorkSemaphore workSemaphore;
    // Set while the consumer is running or spinning on writePos: a producer then needs no wake. The
    // consumer clears it, then looks at writePos once more, before it sleeps.
    alignas(64) std::atomic<bool> consumerAwake{true};
    std::atomic<bool> shutdown{false};
    Threading::Thread thread;
    // The consumer's copy of VIF1: its state and its register page, off the line the producer reads
    // at every command.
    struct alignas(64) VifCopy {
        qor::vif::VifState state;
        u32 regs[qor::vif::kVifPageBytes / 4];
    } vifCopy{};
    // What the EE reads at every program start and every look: the consumer writes an entry of the last four
    // programs' cycles only when it changes, and the news only when there are some, so a run of programs
    // of one length with nothing to tell leaves both lines in the EE's cache.
    alignas(64) std::atomic<u32> vuCycles[4] = {};
    // Their mean, at least 4, kept by whoever changes one: the EE books it at every start.
    std::atomic<u32> busyEstimate{4};
    alignas(64) u32 vuCycleIdx = 0;
    alignas(64) std::atomic<u32> interrupts{0};
    std::atomic<u64> labels{0};
    std::atomic<u64> signal{0};
    // Set by the EE while a program's end would change VPU_STAT (with vu1Instant, a VU1 bit other than the
    // D and T stops): only then does the end come as news.
    alignas(64) std::atomic<bool> endWanted{false};

    Vu1ThreadState() = default;
    ~Vu1ThreadState();
};
extern Vu1ThreadState vu1Thread;

// What the thread needs of the GIF unit, which ranks above: installed by the GIF channel's reset. Without
// it VU1's packets are dropped and no news come.
struct Vu1ThreadGifHooks {
    // The unit's VU1-thread mode.
    void (*set_mode)(bool on) = nullptr;
    // The consumer's side: around one program start, its XGKICK data, and the twin's SIGNAL (value,
    // mask << 32), FINISH and LABEL news taken (the interrupt bits that came).
    void (*program_begin)() = nullptr;
    void (*program_end)() = nullptr;
    void (*kick)(const u8* data, u32 bytes) = nullptr;
    u32 (*take_news)(u64* signal, u64* label) = nullptr;
    // The EE's side: a program start queued (one more PATH1 packet), and the news applied.
    void (*program_queued)() = nullptr;
    void (*apply_signal)(u32 data, u32 mask) = nullptr;
    void (*apply_finish)() = nullptr;
    void (*apply_label)(u32 data, u32 mask) = nullptr;
};
void VU1ThreadSetGifHooks(const Vu1ThreadGifHooks& hooks);
const Vu1ThreadGifHooks& VU1ThreadGif();

void VU1ThreadReserveSpace(u32 words);
void VU1ThreadExecuteVU(u32 address, u32 top, u32 itop, u32 fbrst);
void VU1ThreadQueueWriteMicroMem(u32 address, const void* data, u32 bytes);
void VU1ThreadQueueWriteDataMem(u32 address, const void* data, u32 bytes);
void VU1ThreadQueueWriteRow(const qor::vif::VifState& vif);
void VU1ThreadQueueWriteCol(const qor::vif::VifState& vif);
// regs: VIF1's register page as the unpack starts; cmd: its command byte.
void VU1ThreadQueueUnpack(const qor::vif::VifState& vif, const u32* regs, u32 cmd, const u8* data, u32 bytes);
// False when the consumer is gone.
bool VU1ThreadWaitVU1();
void VU1ThreadGetChanges();
// The VM reset: the ring emptied and the copies cleared, the thread taken into use (or left unused) as
// the settings now say; the GIF unit's VU1-thread mode follows.
void VU1ThreadReset();
// Between programs, while the VM runs: the thread taken into use or left as the settings now say, without
// a reset (VIF1's rows and columns move to or from the thread's copies; its news are taken first).
void VU1ThreadFollowSettings();
bool FreezeVU1Thread(SaveStateBase& state);
// Ends the consumer (at exit of the program).
void VU1ThreadShutdown();
// Pins the consumer to the processors of the mask (0: all of them), now or when it starts.
void VU1ThreadSetAffinity(u64 mask);

// Whether VU1 runs on the thread: decided at each reset.
bool VU1ThreadInUse();
// Puts the thread behind the VU glue's and VIF1's links and the busy event; resets it.
void VU1ThreadInstall();

// The time the EE books for a program start: the mean of the last four programs' cycles, at least 4.
u32 VU1ThreadBusyEstimate();
// Takes the estimate from the four entries again, after one of them changed.
void VU1ThreadUpdateBusyEstimate();

// The consumer's side (VU1ThreadConsumer.cpp): its loop, and the GIF twin's SIGNAL, FINISH and LABEL
// moved into the thread's record after each program.
void VU1ThreadConsumerLoop();
void VU1ThreadCollectGif();
// Where VU1 reads VIF1's TOP and ITOP on the thread: the values its program start was queued with.
const u32* VU1ThreadConsumerTop();
const u32* VU1ThreadConsumerItop();

} // namespace qor::vu
