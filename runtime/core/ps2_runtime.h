// The emulated EE machine while the game runs: guest memory, the boot thread's register context, the
// kernel tables, the guest heap and the host-facing records. The start block comes first because the
// game module reads it through the runtime pointer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/host/game_module/game_module.h"

#include "runtime/memory/guest_heap.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/sdk/kernel_tables.h"
#include "runtime/core/pad_input_provider.h"
#include "runtime/gs_link/gs_packet_sink.h"

class EeScheduler;
class IopSide;
class EeKernelHost;
class RuntimeKernelHost;
namespace qor_runtime {
struct VagSampleCache;
class RuntimeGsLink;
class RuntimeIopBridge;
}

// Resets a context to the values it has at power-on and at the start of every guest thread.
void reset_r5900_context(R5900Context& ctx);

class PS2Runtime {
public:
    PS2Runtime();
    ~PS2Runtime();
    PS2Runtime(const PS2Runtime&) = delete;
    PS2Runtime& operator=(const PS2Runtime&) = delete;

    void setHostOwnsWindow(bool owns) { hostOwnsWindow_ = owns; }
    bool initialize();
    bool syncCoreSubsystems();

    // The GS host's callbacks (or none), copied; their context must outlive the runtime.
    void setHostHooks(const qor_runtime::GsHostCallbacks* host);
    const qor_runtime::GsHostCallbacks* hostGsCallbacks() const { return hostGsSet_ ? &hostGs_ : nullptr; }

    // The GS packet path (sink, host back end or the host's own GS front end).
    qor_runtime::RuntimeGsLink& gsLink();
    // Called on the game thread at each vblank while no GS host is installed: the host's view of the
    // picture the runtime's own GS back end draws. Set before the game thread starts.
    void setNoHostBlankHook(void (*hook)(void* user), void* user) {
        noHostBlank_ = hook;
        noHostBlankUser_ = user;
    }
    void runNoHostBlankHook() const {
        if (noHostBlank_) noHostBlank_(noHostBlankUser_);
    }
    // Pads, as the host's input link provides them.
    // The pad library takes the provider's port and slot counts (2 ports of 1 slot without one).
    void setPadInputProvider(const qor_runtime::PadInputProvider* provider);
    const qor_runtime::PadInputProviderSlot& padInput() const { return padInput_; }

    void setSessionEpoch(uint64_t seconds);
    bool hasSessionEpoch() const { return hasEpoch_; }
    uint64_t guestClockSeconds() const;

    EeScheduler* eeScheduler() const { return scheduler_; }
    // The VAG sound files the game read, decoded; fed by the guest file layer and read by the sound hook.
    qor_runtime::VagSampleCache& vagSamples() { return *vagSamples_; }
    // The IOP beside the EE: its host adapter, module registry and batches.
    qor_runtime::RuntimeIopBridge& iop() { return *iop_; }
    EeKernelHost& kernelHost();
    void requestStop();
    void stop();
    bool stopRequested() const;

    RuntimeStartBlock& startBlock() { return start_; }
    PS2Memory& memory() { return memory_; }
    R5900Context& context() { return context_; }

    // The guest-branch host entry: true when the call came back to the return address.
    static bool guestBranch(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target,
                            uint32_t source, uint32_t returnAddress, uint32_t kind, const char* op);
    // True exactly once in the runtime's life: the first missing target is reported.
    bool markMissingTargetReported() { return missingTargetReported_.exchange(1) == 0; }

    // Guest heap and invocation stacks.
    uint32_t guestMalloc(uint32_t size, uint32_t alignment) { return heap_.allocate(size, alignment); }
    uint32_t guestCalloc(uint32_t count, uint32_t size, uint32_t alignment) {
        return heap_.allocateZeroed(memory_.rdram(), count, size, alignment);
    }
    void guestFree(uint32_t address) { heap_.release(address); }
    void setHeapRange(uint32_t start, uint32_t end) { heap_.setKernelRange(start, end); }
    uint32_t heapEnd() { return heap_.kernelEnd(); }
    uint32_t allocInvocationStack(uint32_t size, uint32_t alignment) {
        return heap_.allocInvocationStack(size, alignment);
    }
    GuestHeap& heap() { return heap_; }

    // What the SIF handlers reach of the IOP: the runtime's IOP bridge unless another side is attached.
    void setIopSide(IopSide* iop) { iopSide_ = iop; }
    IopSide* iopSide() const { return iopSide_; }

    // Kernel tables.
    void addThreadExitHandler(int32_t thread, uint32_t function, uint32_t argument) {
        kernel_.addThreadExitHandler(thread, function, argument);
    }
    KernelTables::ExitHandlers takeThreadExitHandlers(int32_t thread) {
        return kernel_.takeThreadExitHandlers(thread);
    }
    void clearThreadExitHandlers(int32_t thread) { kernel_.clearThreadExitHandlers(thread); }
    bool findGuestSyscallHandler(uint32_t number, uint32_t& address) {
        return kernel_.findGuestSyscallHandler(number, address);
    }
    void setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address) {
        kernel_.setGuestSyscallHandler(rdram, number, address);
    }
    void installKernelWords(uint8_t* rdram) { kernel_.installKernelWords(rdram); }

    // The game thread.
    bool startExecution();
    bool isGameThreadRunning() const;
    bool gameThreadFailed() const { return gameFailed_.load() != 0; }
    struct GuestRegisters {
        uint32_t pc, ra, sp, gp;
    };
    void setLastGuestRegisters(uint32_t pc, uint32_t ra, uint32_t sp, uint32_t gp) { lastGuest_ = {pc, ra, sp, gp}; }
    GuestRegisters lastGuestRegisters() const { return lastGuest_; }
    // The text of a guest memory fault that became a guest exception; on the game thread only.
    void noteGuestFault(const char* text) { guestFault_ = text ? text : ""; }
    std::string takeGuestFault() { return std::exchange(guestFault_, std::string()); }

    // Game images loaded by loadELF.
    struct GameImage {
        std::string name;
        uint32_t base, size;
        uint8_t loaded;
    };
    void addGameImage(GameImage image) { images_.push_back(std::move(image)); }
    const std::vector<GameImage>& gameImages() const { return images_; }

private:
    friend void game_thread_main(PS2Runtime* runtime);
    RuntimeStartBlock start_{}; // must stay the first member
    PS2Memory memory_;
    IopSide* iopSide_ = nullptr;
    qor_runtime::GsHostCallbacks hostGs_{};
    bool hostGsSet_ = false;
    bool hostOwnsWindow_ = false;
    uint64_t sessionEpoch_ = 0;
    bool hasEpoch_ = false;
    std::thread gameThread_;
    alignas(16) R5900Context context_{};
    EeScheduler* scheduler_ = nullptr;
    std::unique_ptr<RuntimeKernelHost> kernelHost_;
    std::unique_ptr<EeScheduler> ownedScheduler_;
    std::unique_ptr<qor_runtime::RuntimeIopBridge> iop_;
    std::unique_ptr<IopSide> bridgeSide_;
    std::atomic<uint8_t> gameFinished_{1};
    std::atomic<uint8_t> gameFailed_{0};
    GuestRegisters lastGuest_{};
    std::string guestFault_;
    std::vector<GameImage> images_;
    KernelTables kernel_;
    GuestHeap heap_;
    std::atomic<uint8_t> missingTargetReported_{0};
    std::pair<uint8_t*, uint8_t*> boundCore_{nullptr, nullptr};
    std::unique_ptr<qor_runtime::RuntimeGsLink> gsLink_;
    std::unique_ptr<qor_runtime::VagSampleCache> vagSamples_;
    qor_runtime::PadInputProviderSlot padInput_;
    void (*noHostBlank_)(void*) = nullptr;
    void* noHostBlankUser_ = nullptr;
};
