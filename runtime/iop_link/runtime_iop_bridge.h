// The runtime's IOP: the host adapter and the module registry it owns, each bridge operation's hand-over,
// and the IOP's batches run inline on the game thread or on "IopThread" (QOR_IOP_THREAD=1).
#pragma once

#include "iop/host_files/iop_file_table.h"
#include "iop/host_files/rom_image.h"
#include "iop/registry/iop_module_registry.h"
#include "runtime/core/ps2_iop_host_adapter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class PS2Runtime;

namespace qor_runtime {

class RuntimeIopBridge {
public:
    explicit RuntimeIopBridge(PS2Runtime& runtime);
    ~RuntimeIopBridge();
    RuntimeIopBridge(const RuntimeIopBridge&) = delete;
    RuntimeIopBridge& operator=(const RuntimeIopBridge&) = delete;

    kiro::iop::IrxLoadResult iopLoadModule(std::string_view path, const uint8_t* args, uint32_t argLength);
    kiro::iop::IrxLoadResult iopLoadModuleBuffer(uint32_t address, const uint8_t* args, uint32_t argLength);
    bool iopStopModule(int32_t id, int32_t* result = nullptr);
    uint32_t iopQueryServices(const kiro::iop::IopRpcCall& call);
    bool iopHasRpcServer(uint32_t sid);
    // The request's first field receives the call's host token.
    kiro::iop::IopRpcResult iopCallRpc(uint8_t* rdram, kiro::iop::IopRpcCall& request);
    void sendBlock(uint8_t* rdram, uint64_t descriptor);
    void readStatus(kiro::iop::IopStatusRecord& out);
    uint32_t iopAllocHeap(uint32_t size, uint32_t alignment);
    bool iopFreeHeap(uint32_t address);
    bool iopReadMemory(uint32_t address, void* destination, uint64_t size);
    bool iopWriteMemory(uint32_t address, const void* source, uint64_t size);
    void iopCompleteEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply);
    bool iopClearMemory(uint32_t address, uint64_t size);
    bool iopRangeValid(uint32_t address, uint64_t size);
    void resetIopServices();
    void runIop(uint64_t eeCycles);
    // Brings the IOP up to date and idle before the EE side touches it.
    void syncIop();
    // Runs the handed-over batch, closes the sound device on the IOP thread and joins it.
    void stopIopThread();

    // The rom0: device of this runtime, chosen for each boot executable, and the guest's open files.
    bool selectRomProfile(const kiro::iop::RomProfileRequest& request, std::string* error);
    const kiro::iop::RomImage& rom() const { return rom_; }
    kiro::iop::IopFileTable& files() { return files_; }

    PS2IopHostAdapter& host() { return *host_; }
    kiro::iop::IopModuleRegistry& registry() { return *registry_; }
    bool threadMode() const { return threadMode_; }

private:
    void waitForHandOver();
    void threadMain();

    PS2Runtime& runtime_;
    kiro::iop::RomImage rom_;
    kiro::iop::IopFileTable files_;
    std::unique_ptr<PS2IopHostAdapter> host_;
    std::unique_ptr<kiro::iop::IopModuleRegistry> registry_;
    bool inlineStepActive_ = false;
    bool modeDecided_ = false;
    bool threadMode_ = false;
    std::thread thread_;
    std::mutex handOver_;
    std::condition_variable changed_;
    uint64_t pendingCycles_ = 0;
    bool workPending_ = false;
    bool quit_ = false;
};

} // namespace qor_runtime

// The IOP status record the host's traces read; waits only for the IOP thread's hand-over.
kiro::iop::IopStatusRecord& runtime_iop_read_status(PS2Runtime& runtime, kiro::iop::IopStatusRecord& out);
