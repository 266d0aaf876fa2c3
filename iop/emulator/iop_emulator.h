// The IOP emulator: memory, kernel-module states, loaded modules, clock, interrupts and the run loop.
#pragma once

#include "iop/bridge/iop_host.h"
#include "iop/cpu/iop_memory.h"
#include "iop/rpc_services/iop_service.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kiro::iop {

struct IrxLoadResult {
    uint8_t tag = 1;
    int32_t id = -1;
    int32_t start = -1;
};

struct IrxModuleRecord {
    int32_t id = 0;
    std::string path;
    std::string name;
    uint32_t base = 0;
    uint32_t size = 0;
    uint32_t entry = 0;
    uint32_t gp = 0;
    bool resident = false;
};

// The part of a path after its last slash, backslash or colon.
std::string irx_module_name(std::string_view path);

namespace detail {

class IopEmulator {
public:
    static std::unique_ptr<IopEmulator> create(IopHost& host);
    ~IopEmulator();
    IopEmulator(const IopEmulator&) = delete;
    IopEmulator& operator=(const IopEmulator&) = delete;

    void reset();
    IrxLoadResult loadModuleFile(std::string_view path, const uint8_t* args, uint32_t argLength);
    IrxLoadResult loadModuleBuffer(uint32_t address, const uint8_t* args, uint32_t argLength);
    bool unloadModule(int32_t id, int32_t* status = nullptr);
    void advanceEeCycles(uint64_t eeCycles);
    uint32_t allocate(uint32_t size, uint32_t alignment);
    bool free(uint32_t address);
    bool readMemory(uint32_t address, void* destination, uint64_t length);
    bool writeMemory(uint32_t address, const void* source, uint64_t length);
    // The EE side's answer to an IOP thread's call of an EE server (`IopHost::callEeRpc`).
    void completeEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply);
    bool clearMemory(uint32_t address, uint64_t length);
    bool isRangeValid(uint32_t address, uint64_t length) const;

    uint64_t cycles() const;
    // A module entry started from the host waits for its thread at most until this cycle count (a run
    // bounded by a number of cycles is not overrun by the load).
    void limitEntryWait(uint64_t lastCycle);
    uint64_t steps() const;
    int32_t moduleCount() const;
    int32_t threadCount() const;

    // Whether anything can still happen without the EE side: a runnable or delayed thread, a pending
    // interrupt, a scheduled callback or a timer event.
    bool hasPendingWork() const;
    // RPC servers that the loaded modules registered.
    bool querySif(uint32_t sid) const;
    IopRpcResult deliverSifCommand(const IopRpcCall& call);
    uint32_t sifCount() const;
    const IrxModuleRecord* module(int32_t id) const;
    IopMemory& memory();
    // Decoded blocks (on by default) or the plain interpreter for every instruction; results are the same.
    void setBlockCache(bool enabled);

    struct Impl;
    // The inside, for the units of the IOP side that work on it directly.
    Impl& impl() { return *impl_; }

private:
    explicit IopEmulator(IopHost& host);
    std::unique_ptr<Impl> impl_;
};

} // namespace detail
} // namespace kiro::iop
