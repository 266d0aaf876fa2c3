// The EE kernel's view of PS2Runtime.
#pragma once

#include "runtime/kernel/ee_kernel_host.h"

class PS2Runtime;

// Adapter through which kernel code reaches the runtime by the EeKernelHost interface alone. Its
// one data member is a reference to the runtime, so two hosts built on the same runtime act on the
// same state. The class is final, so these overrides are the last ones.
class RuntimeKernelHost final : public EeKernelHost {
public:
    // Only binds the reference and calls nothing on the runtime, so a host may be created while
    // the runtime itself is still being constructed. Being explicit, it never turns a PS2Runtime
    // into a host by implicit conversion.
    explicit RuntimeKernelHost(PS2Runtime& runtime) : runtime_(runtime) {}

    // Never null, because it is the address of the bound reference. The pointer does not pass
    // ownership.
    PS2Runtime* runtime() override { return &runtime_; }
    EeScheduler& scheduler() override;
    EeCycleBlock& cycleBlock() override;
    GuestFunction const* functionTable() override;
    bool isFunctionReplaced(uint32_t address) override;
    bool replaceFunction(uint32_t address, GuestFunction function) override;
    bool dispatchHistoryEnabled() override;
    void recordDispatch(uint32_t address) override;
    void reportMissingTarget(uint8_t* rdram, R5900Context& ctx, uint32_t target, const char* op) override;
    std::string takeGuestFault() override;
    R5900Context& mainContext() override;
    void setLastGuestRegisters(uint32_t pc, uint32_t ra, uint32_t sp, uint32_t gp) override;
    uint8_t* rdram() override;
    uint8_t* scratchpad() override;
    uint32_t advanceTimers() override;
    uint64_t cyclesUntilTimerEvent() override;
    void resetTimers() override;
    void setVblankCounter(uint64_t count) override;
    void setCsrField(bool odd) override;
    uint32_t guestMalloc(uint32_t size, uint32_t alignment) override;
    void guestFree(uint32_t address) override;
    uint32_t allocInvocationStack(uint32_t size, uint32_t alignment) override;
    void setHeapRange(uint32_t start, uint32_t end) override;
    uint32_t heapEnd() override;
    void addThreadExitHandler(int32_t id, uint32_t function, uint32_t argument) override;
    // The list is returned by value, so the caller can walk it while handlers are added or cleared
    // for the same id.
    std::vector<std::pair<uint32_t, uint32_t>> takeThreadExitHandlers(int32_t id) override;
    void clearThreadExitHandlers(int32_t id) override;
    bool findGuestSyscallHandler(uint32_t number, uint32_t& address) override;
    void setGuestSyscallHandler(uint8_t* rdram, uint32_t number, uint32_t address) override;
    void runIop(uint64_t eeCycles) override;
    void publishVsync() override;
    bool iopLoadModuleBuffer(uint32_t address, const std::vector<uint8_t>& args, int32_t& moduleId) override;
    bool iopLoadModule(const std::string& path, const std::vector<uint8_t>& args, int32_t& moduleId) override;
    bool iopStopModule(int32_t id, int32_t& result) override;
    uint64_t gsRegister(uint32_t address) override;
    void setGsRegister(uint32_t address, uint64_t value) override;
    bool hasHostGsBackend() override;
    uint32_t clearTlb() override;
    // The parameters match ElfAddressTranslation, so a small lambda around this call can serve
    // plan_elf_segments.
    bool translateAddress(uint32_t address, uint32_t& physical, std::string& error) override;
    bool hasSessionEpoch() override;
    uint64_t guestClockSeconds() override;
    void gsWriteRegisterAd(uint8_t reg, uint64_t value) override;
    uint32_t gsReadFifo(void* destination, uint32_t bytes) override;
    uint32_t gsFastClear(int context, uint32_t colour) override;
    bool syncCoreSubsystems() override;

private:
    // Not owned: the runtime must outlive this object. As a reference it cannot be reseated, which
    // also rules out copy assignment.
    PS2Runtime& runtime_;
};
