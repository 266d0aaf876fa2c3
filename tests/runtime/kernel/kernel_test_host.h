// A kernel host for tests: guest memory, a function table whose entries are C++ callables, a bump heap,
// invocation stacks and a manual host clock.
#pragma once

#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/syscalls/ps2_syscalls.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Time moves only when a wait runs out or a test writes now, so scheduler timing is repeatable and
// takes no real waiting.
class ManualClock final : public EeHostClock {
public:
    uint64_t now = 1'000'000'000;
    uint64_t waits = 0;
    std::function<void()> onWait; // runs inside each timed wait, before time jumps
    uint64_t nowNs() override { return now; }
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable&, uint64_t deadlineNs,
                   const std::function<bool()>& wake) override {
        ++waits;
        if (onWait) {
            // The callback may call into code that needs this mutex; the lock is taken again
            // because the caller expects to hold it on return.
            lock.unlock();
            onWait();
            lock.lock();
        }
        // Asked before time moves: a wait that was woken returns true with the clock unchanged.
        if (wake()) return true;
        // Time jumps to the deadline but not backwards: from 1,000,000,000 a deadline of
        // 1,016,000,000 becomes the new time, one of 900,000,000 changes nothing.
        if (deadlineNs > now) now = deadlineNs;
        return false;
    }
};

// Inputs and records are public fields: a test presets values such as timerBits, heapFails or
// nextModuleId, runs its guest steps, then looks at lists such as missing, freed or vsyncTimes.
class TestKernelHost final : public EeKernelHost {
public:
    using Step = std::function<void(R5900Context&)>;

    TestKernelHost();
    ~TestKernelHost() override;

    // Guest program: a C++ callable at a guest address. The callable sets pc itself.
    void fn(uint32_t address, Step step);
    // Runs the scheduler from a fresh reset with the main thread starting at `entry`.
    void start(uint32_t entry);

    // The pointer is the host's own address under another type, which kernel_host casts back.
    // There is no PS2Runtime object behind it, so it must not be used as one.
    PS2Runtime* runtime() override { return reinterpret_cast<PS2Runtime*>(this); }
    EeScheduler& scheduler() override { return *sched; }
    EeCycleBlock& cycleBlock() override { return block; }
    GuestFunction const* functionTable() override { return table; }
    bool isFunctionReplaced(uint32_t address) override { return replaced.count(address) != 0; }
    bool replaceFunction(uint32_t address, GuestFunction function) override {
        // Only word-aligned addresses inside the table have an entry, so 0x1002 is refused.
        if ((address & 3) || address >= kFunctionTableEnd) return false;
        table[address >> 2] = function;
        replaced.insert(address);
        return true;
    }
    bool dispatchHistoryEnabled() override { return history; }
    void recordDispatch(uint32_t address) override { dispatched.push_back(address); }
    // Kept in a list, so a test can check both the target and the operation that asked for it.
    void reportMissingTarget(uint8_t*, R5900Context&, uint32_t target, const char* op) override {
        missing.push_back({target, op});
    }
    R5900Context& mainContext() override { return main; }
    void setLastGuestRegisters(uint32_t, uint32_t, uint32_t, uint32_t) override {}
    uint8_t* rdram() override { return ram; }
    uint8_t* scratchpad() override { return spr; }
    uint32_t advanceTimers() override {
        // Each call reloads the countdown from timerDistance and hands out timerBits once;
        // exchange leaves 0, so a preset interrupt is not delivered twice.
        block.timerCountdown = timerDistance;
        return std::exchange(timerBits, 0);
    }
    uint64_t cyclesUntilTimerEvent() override { return timerDistance; }
    // Puts the countdown at its maximum without touching timerDistance, which the next
    // advanceTimers brings back.
    void resetTimers() override { block.timerCountdown = ~0ull; }
    void setVblankCounter(uint64_t c) override { vblankCounter = c; }
    void setCsrField(bool odd) override { csrField = odd; }
    uint32_t guestMalloc(uint32_t size, uint32_t alignment) override;
    // Only notes the address; the bump heap does not reuse the space.
    void guestFree(uint32_t address) override { freed.push_back(address); }
    uint32_t allocInvocationStack(uint32_t size, uint32_t alignment) override;
    void setHeapRange(uint32_t start, uint32_t end) override { heapStart = start, heapEndValue = end; }
    uint32_t heapEnd() override { return heapEndValue; }
    void addThreadExitHandler(int32_t id, uint32_t function, uint32_t argument) override {
        exitHandlers[id].push_back({function, argument});
    }
    std::vector<std::pair<uint32_t, uint32_t>> takeThreadExitHandlers(int32_t id) override;
    void clearThreadExitHandlers(int32_t id) override { exitHandlers.erase(id); }
    bool findGuestSyscallHandler(uint32_t number, uint32_t& address) override;
    void setGuestSyscallHandler(uint8_t*, uint32_t number, uint32_t address) override;
    void runIop(uint64_t cycles) override { iopRuns.push_back(cycles); }
    void publishVsync() override {
        ++vsyncs;
        // Taken from both clocks, host nanoseconds here and guest cycles below, so pacing can be
        // compared between them.
        vsyncTimes.push_back(clock.now);
        vsyncCycles.push_back(block.cycles);
    }
    bool iopLoadModuleBuffer(uint32_t address, const std::vector<uint8_t>& args, int32_t& moduleId) override {
        iopLoads.push_back({address, args});
        // Tests choose the outcome through nextModuleId: 1 is a success, 0 or a negative number a
        // failure that still reports that value as the id.
        moduleId = nextModuleId;
        return moduleId > 0;
    }
    bool iopLoadModule(const std::string&, const std::vector<uint8_t>&, int32_t& moduleId) override {
        moduleId = -1;
        return false;
    }
    bool iopStopModule(int32_t, int32_t&) override { return false; }
    // A register that was not set before reads 0, as the lookup creates a zero entry.
    uint64_t gsRegister(uint32_t address) override { return gs[address]; }
    void setGsRegister(uint32_t address, uint64_t value) override { gs[address] = value; }
    bool hasHostGsBackend() override { return gsBackend; }
    uint32_t clearTlb() override { return 48; }
    bool translateAddress(uint32_t address, uint32_t& physical, std::string&) override {
        // Scratchpad addresses become offsets, so 0x70000010 gives 0x10; others lose their top
        // three bits, so 0x80100000 gives 0x100000.
        physical =
            (address >= 0x70000000 && address < 0x70004000) ? address - 0x70000000 : address & 0x1FFFFFFF;
        return true;
    }
    bool hasSessionEpoch() override { return sessionEpoch; }
    uint64_t guestClockSeconds() override { return 0; }
    void gsWriteRegisterAd(uint8_t, uint64_t) override {}
    uint32_t gsReadFifo(void*, uint32_t) override { return 0; }
    uint32_t gsFastClear(int, uint32_t) override { return 0; }
    bool syncCoreSubsystems() override { return false; }

    uint32_t read32(uint32_t address) const;
    // Issues syscall n from guest code with the given arguments; the caller has set pc to where the
    // thread continues. Returns v0.
    int32_t sys(R5900Context& c, int32_t n, std::initializer_list<uint32_t> args = {});
    // Calls a guest handler directly with the given arguments; returns v0.
    int32_t call(GuestFunction f, R5900Context& c, std::initializer_list<uint32_t> args = {});
    void write32(uint32_t address, uint32_t value);

    EeCycleBlock block{};
    ManualClock clock;
    std::unique_ptr<EeScheduler> sched;
    uint8_t* ram = nullptr;
    uint8_t spr[0x4000]{};
    GuestFunction* table = nullptr;
    // The callables behind fn, by guest address; the table entry for the same address holds only
    // the trampoline.
    std::map<uint32_t, Step> steps;
    std::set<uint32_t> replaced;
    R5900Context main{};
    std::vector<std::pair<uint32_t, std::string>> missing;
    // The largest value leaves no timer event within reach; a test lowers it to bring one near.
    uint64_t timerDistance = ~0ull;
    uint32_t timerBits = 0;
    uint64_t vblankCounter = 0;
    bool csrField = false;
    uint64_t vsyncs = 0;
    std::vector<uint64_t> vsyncTimes, vsyncCycles;
    uint32_t heapNext = 0x00F10000;
    uint32_t heapStart = 0, heapEndValue = 0x2000000;
    // Makes guestMalloc return 0 whatever the size, for paths that handle a full heap.
    bool heapFails = false;
    std::vector<uint32_t> freed;
    uint32_t stackTop = 0xC0000;
    std::map<int32_t, std::vector<std::pair<uint32_t, uint32_t>>> exitHandlers;
    std::map<uint32_t, uint32_t> syscallVectors;
    std::vector<uint64_t> iopRuns;
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> iopLoads;
    int32_t nextModuleId = 1;
    std::map<uint32_t, uint64_t> gs;
    bool gsBackend = false;
    bool sessionEpoch = true;
    bool history = false;
    std::vector<uint32_t> dispatched;
    std::vector<std::string> log; // what the test's guest code reports, in order
};
