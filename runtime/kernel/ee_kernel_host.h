// What the EE kernel needs of the runtime that owns it. PS2Runtime provides one; tests provide their own.
#pragma once

#include "sdk/host/game_module/r5900_context.h"
#include "sdk/host/game_module/runtime_start_block.h"
#include "runtime/kernel/ee_cycle_block.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class PS2Runtime;
class EeScheduler;

// Native guest functions and guest handlers: (RDRAM, context, runtime).
using GuestFunction = NativeGuestFunction;

class EeKernelHost {
public:
    virtual ~EeKernelHost() = default;

    virtual PS2Runtime* runtime() = 0;
    virtual EeScheduler& scheduler() = 0;
    virtual EeCycleBlock& cycleBlock() = 0;

    // The dense function table: kFunctionTableSlots entries, one per guest word below kFunctionTableEnd.
    virtual GuestFunction const* functionTable() = 0;
    virtual bool isFunctionReplaced(uint32_t address) = 0;
    // Puts a host function into the table; false (after its report) for an address outside it.
    virtual bool replaceFunction(uint32_t address, GuestFunction function) = 0;
    // The per-thread dispatch history of guest addresses, when switched on.
    virtual bool dispatchHistoryEnabled() = 0;
    virtual void recordDispatch(uint32_t address) = 0;
    virtual void reportMissingTarget(uint8_t* rdram, R5900Context& ctx, uint32_t target, const char* op) = 0;
    // The text of the last guest memory fault that became a guest exception, cleared by taking it.
    virtual std::string takeGuestFault() { return {}; }

    virtual R5900Context& mainContext() = 0;
    virtual void setLastGuestRegisters(uint32_t pc, uint32_t ra, uint32_t sp, uint32_t gp) = 0;

    // Guest memory services.
    virtual uint8_t* rdram() = 0;
    virtual uint8_t* scratchpad() = 0; // null when absent
    virtual uint32_t advanceTimers() = 0;
    virtual uint64_t cyclesUntilTimerEvent() = 0;
    virtual void resetTimers() = 0;
    virtual void setVblankCounter(uint64_t count) = 0;
    virtual void setCsrField(bool odd) = 0;

    // Guest heap and invocation stacks.
    virtual uint32_t guestMalloc(uint32_t size, uint32_t alignment) = 0;
    virtual void guestFree(uint32_t address) = 0;
    virtual uint32_t allocInvocationStack(uint32_t size, uint32_t alignment) = 0;
    virtual void setHeapRange(uint32_t start, uint32_t end) = 0;
    virtual uint32_t heapEnd() = 0;

    // Per-thread exit handlers and the game's own syscall vectors.
    virtual void addThreadExitHandler(int32_t id, uint32_t function, uint32_t argument) = 0;
    virtual std::vector<std::pair<uint32_t, uint32_t>> takeThreadExitHandlers(int32_t id) = 0;
    virtual void clearThreadExitHandlers(int32_t id) = 0;
    virtual bool findGuestSyscallHandler(uint32_t number, uint32_t& address) = 0;
    virtual void setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address) = 0;

    // IOP and presentation.
    virtual void runIop(uint64_t eeCycles) = 0;
    virtual void publishVsync() = 0;
    // Loads an IOP module image from guest memory; false when it was not loaded.
    virtual bool iopLoadModuleBuffer(uint32_t address, const std::vector<uint8_t>& args,
                                     int32_t& moduleId) = 0;
    // Loads the IOP module a guest path names (an IRX file, or the stand-in of a known module).
    virtual bool iopLoadModule(const std::string& path, const std::vector<uint8_t>& args, int32_t& moduleId) = 0;
    // True when the IOP side stopped the module; `result` gets its result code when it has one.
    virtual bool iopStopModule(int32_t id, int32_t& result) = 0;

    // GS privileged registers by guest address (0x12000000 PMODE ... 0x12001010 IMR).
    virtual uint64_t gsRegister(uint32_t address) = 0;
    virtual void setGsRegister(uint32_t address, uint64_t value) = 0;
    virtual bool hasHostGsBackend() = 0;
    // The GS path as the SDK's GS library reaches it: one A+D register write on path 3, the data of a
    // finished local-to-host transfer, a fast clear of a context's frame, and the binding of the path.
    virtual void gsWriteRegisterAd(uint8_t reg, uint64_t value) = 0;
    virtual uint32_t gsReadFifo(void* destination, uint32_t bytes) = 0;
    virtual uint32_t gsFastClear(int context, uint32_t colour) = 0;
    virtual bool syncCoreSubsystems() = 0;
    // Clears every TLB entry; returns the number of entries.
    virtual uint32_t clearTlb() = 0;
    // Guest virtual to physical address; false with the fault's text.
    virtual bool translateAddress(uint32_t address, uint32_t& physical, std::string& error) = 0;
    virtual bool hasSessionEpoch() = 0;
    // Seconds since 1970 of the guest's clock: the session epoch plus the vblanks counted so far.
    virtual uint64_t guestClockSeconds() = 0;

    bool functionExists(uint32_t address) {
        return (address & 3) == 0 && address < kFunctionTableEnd && functionTable()[address >> 2] != nullptr;
    }
};

// The kernel host of a runtime; PS2Runtime defines it for the program, the kernel tests for theirs.
EeKernelHost& kernel_host(PS2Runtime* runtime);
