// Inside of the IOP emulator, shared by its units (run loop, module loading, import dispatch).
#pragma once

#include "iop/cdvd/iop_cdvd_state.h"
#include "iop/kernel/iop_export_registry.h"
#include "iop/kernel/iop_interrupts.h"
#include "iop/services/iop_kernel_modules.h"
#include "iop/kernel/iop_thread_manager.h"
#include "iop/kernel/iop_timers.h"
#include "iop/cpu/iop_context.h"
#include "iop/emulator/iop_emulator.h"
#include "iop/emulator/iop_native.h"
#include "iop/cpu/iop_guest_executor.h"
#include "iop/cpu/iop_memory.h"
#include "iop/sif/iop_sif_state.h"

#include <map>

namespace kiro::iop {

// A guest function to call at a given cycle; deliverCallbacks loads gp into the register of that
// name and passes argument in a0.
struct IopGuestCallback {
    uint32_t function;
    uint32_t gp;
    uint32_t argument;
};

// Budgets count interpreted steps, including those of handlers nested in the call.
constexpr uint32_t kGuestCallBudget = 2'000'000;
// Idle IOP time a module's entry thread may wait (for a vblank, a timer) before its load returns.
constexpr uint64_t kEntryWaitCycles = 8'000'000;
constexpr uint32_t kCallbackBudget = 100'000;
// A CD completion reaches the guest's callback this many IOP cycles after the call.
constexpr uint64_t kCdCallbackDelay = 128;
constexpr uint32_t kSliceCycles = 256;
// Limits an idle jump when the sound device reports an interval of 0.
constexpr uint64_t kDefaultSoundInterval = 0x6000;
// The largest value, so it drops out of every std::min over due cycles and no clock comparison
// reaches it.
constexpr uint64_t kNever = ~uint64_t(0);

// kImportJumped means the handler has already set pc. After the other two, step returns to the
// address in ra.
enum ImportResult : int { kImportHandled = 0, kImportJumped = 1, kImportUnhandled = 2 };

struct detail::IopEmulator::Impl final : detail::IopGuestExecutor {
    explicit Impl(IopHost& host);

    // Run loop.
    void runIopCycles(uint64_t k);
    void scheduleRound(uint64_t target);
    bool hasPendingWork() const;
    uint32_t execute(IopContext& ctx, uint32_t budget);
    bool step(IopContext& ctx);
    bool fastPath(IopContext& ctx, uint64_t remaining);
    template <bool kOfferNative> [[gnu::always_inline]] bool fastPathLoop(IopContext& ctx, uint64_t remaining);
    // Bit 0 of the MIPS status register enables interrupts and bit 1 means user mode, so 1 accepts
    // an interrupt while 0 and 3 do not.
    bool interruptDeliverable(const IopContext& ctx) const {
        return (ctx.cop0[cop0::status] & 3) == 1 && memory.interruptPending();
    }
    void takeInterrupt(IopContext& ctx);
    void raiseInterrupt(int line);
    void scheduleDmaCompletion();
    void scheduleVblank();
    void recomputeNextIrq();
    void deliverInterrupts();
    void deliverCallbacks();
    void fireDueTimers();
    void tickSoundDevice();
    void reset();

    // The translated module.
    void setupNative();
    int runNative(IopContext& ctx, uint64_t budget, bool interruptCheckDisabled);
    void disableNative(const char* reason);
    uint32_t verifyNative(IopContext& ctx, uint32_t budget);
    const char* interpretStretch(IopContext& ctx, uint32_t n, uint32_t& count);
    void reportNativeDifference(uint32_t entryPc, const IopContext& nat, const IopContext& interp, uint32_t n,
                                uint32_t count, uint64_t stepsAdvanced, uint64_t cyclesAdvanced, bool eventsSame,
                                const char* reason);
    // Requires a descriptor, so callers test native.active first. The unsigned subtraction makes
    // one comparison cover both ends: with codeBase 0x10000, pc 0x10008 looks up entry 2, while
    // 0xFFFC wraps to a huge offset and fails.
    bool nativeEntry(uint32_t pc) const {
        const uint32_t off = pc - native.descriptor->codeBase;
        return off < native.descriptor->codeSize && off % 4 == 0 && native.entryMap[off / 4];
    }

    // Modules.
    IrxLoadResult loadImage(const std::vector<uint8_t>& image, const std::string& path, const uint8_t* args,
                            uint32_t argLength);
    int32_t runEntry(const IrxModuleRecord& record, uint32_t a0, uint32_t a1);
    int32_t runEntryThread(int32_t id);
    int dispatchImport(const IopImportRef& import, IopContext& ctx);
    bool unloadModule(int32_t id, int32_t* status);

    // IopGuestExecutor.
    uint32_t callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                       uint32_t gp) override;
    uint32_t callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                                 uint32_t gp, uint32_t budget) override;
    void runThreads(uint32_t maxPriority, uint64_t cycles) override;
    bool lastCallReturned() const override { return lastCallReturned_; }
    IopContext guestCallContext(uint32_t function, uint32_t gp) const;

    IopHost& host;
    // Members are constructed in declaration order, so memory has to stay ahead of the states that
    // receive a reference to it. The same holds for threads before cdvd and sif, and for registry
    // before loadcore.
    IopMemory memory;
    IopSysmemState sysmem;
    IopThreadManager threads;
    IopCdvdState cdvd;
    IopStdioState stdio;
    IopSysclibState sysclib;
    IopHeaplibState heaplib;
    IopInterruptTable intrman;
    IopTimerTable timers;
    IopDeviceTable ioman;
    IopExportRegistry registry;
    IopLoadcoreState loadcore;
    IopSifState sif;
    IopNativeState native;

    std::map<int32_t, IrxModuleRecord> modules;
    // Maps an interrupt line to the cycle at which it is due.
    std::map<int, uint64_t> pendingIrq;
    // Cached minimum of pendingIrq, refreshed by recomputeNextIrq; a stale value would delay
    // delivery or shut the fast path.
    uint64_t nextIrqDue = kNever;
    // Raises that arrived while their line was already pending.
    std::map<int, int> irqRepeats;
    // Keyed by due cycle; a multimap, since several callbacks may fall on the same cycle.
    std::multimap<uint64_t, IopGuestCallback> callbacks;
    uint32_t nextModuleId = 1;
    uint32_t arenaCursor = 0x10000;
    // Also moves during idle jumps, whereas steps counts executed work only.
    uint64_t cycles = 0;
    // A setting from the host that reset does not touch, like blockCache.
    uint64_t entryWaitLimit = ~uint64_t{0};
    uint64_t steps = 0;
    // EE cycles not yet worth a full IOP cycle, from 0 to 7.
    uint64_t eeRemainder = 0;
    uint64_t soundClockCycle = 0;
    bool soundClockStarted = false;
    // The context that execute is running, null outside it.
    IopContext* current = nullptr;
    bool inIrqDispatch = false;
    bool inCallbackDelivery = false;
    // Guest calls now in progress; selects the stack of the next one.
    uint32_t callDepth = 0;
    bool lastCallReturned_ = true;
    // Off: every instruction goes through the plain interpreter (the block runner's reference).
    bool blockCache = true;
};

} // namespace kiro::iop
