// The IOP side as the runtime sees it: module loads with their high-level fallback, RPC calls routed to a
// guest server or a host-answered service, IOP memory, the run of the IOP and its status.
#pragma once

#include "iop/emulator/iop_emulator.h"
#include "iop/registry/iop_module_table.h"
#include "iop/rpc_services/iop_service.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kiro::iop {

struct IopServiceStatus {
    std::string name;
    std::vector<uint32_t> sids;
    bool active = false;
    std::vector<IopServiceCounter> counters;
};

struct IopStatusRecord {
    uint64_t iopCycles = 0;
    uint64_t iopSteps = 0;
    uint32_t moduleCount = 0;
    uint32_t threadCount = 0;
    uint32_t sifCount = 0;
    std::vector<IopServiceStatus> services;
    std::vector<std::string> messages;
};

class IopModuleRegistry {
public:
    static constexpr uint64_t kDefaultBatchEeCycles = 2048;
    static constexpr size_t kMaxMessages = 32;

    static std::unique_ptr<IopModuleRegistry> create(IopHost& host);
    ~IopModuleRegistry();
    IopModuleRegistry(const IopModuleRegistry&) = delete;
    IopModuleRegistry& operator=(const IopModuleRegistry&) = delete;

    void reset();
    IrxLoadResult loadModule(std::string_view guestPath, const uint8_t* args, uint32_t argLength);
    IrxLoadResult loadModuleBuffer(uint32_t address, const uint8_t* args, uint32_t argLength);
    bool unloadModule(int32_t id, int32_t* result);
    void advanceEeCycles(uint64_t eeCycles) { emulator_->advanceEeCycles(eeCycles); }
    static uint64_t defaultBatchEeCycles() { return kDefaultBatchEeCycles; }
    int32_t queryRpc(const IopRpcCall& call);
    bool isSidServed(uint32_t sid) const;
    void callRpc(IopRpcResult& result, const IopRpcCall& call);
    void notifyTransfer(uint64_t value);
    uint32_t allocateIopHeap(uint32_t size, uint32_t alignment) { return emulator_->allocate(size, alignment); }
    bool freeIopHeap(uint32_t address) { return emulator_->free(address); }
    bool readIopMemory(uint32_t a, void* d, uint64_t n) { return emulator_->readMemory(a, d, n); }
    bool writeIopMemory(uint32_t a, const void* s, uint64_t n) { return emulator_->writeMemory(a, s, n); }
    void completeEeRpc(uint32_t client, uint32_t receive, const std::vector<uint8_t>& reply) {
        emulator_->completeEeRpc(client, receive, reply);
    }
    bool clearIopMemory(uint32_t a, uint64_t n) { return emulator_->clearMemory(a, n); }
    bool isIopRangeValid(uint32_t a, uint64_t n) const { return emulator_->isRangeValid(a, n); }
    void readStatus(IopStatusRecord& out);

    detail::IopEmulator& emulator() { return *emulator_; }
    // The services in their fixed order, and whether each answers now.
    const std::vector<std::unique_ptr<detail::IopService>>& services() const { return services_; }
    bool isActive(const detail::IopService& service) const;
    // Installs a further service after the three of the host; for what a game brings of its own.
    void addService(std::unique_ptr<detail::IopService> service);

private:
    explicit IopModuleRegistry(IopHost& host);
    std::vector<std::string> serviceModuleNames() const;
    bool registerCoreServices();
    void reportModule(std::string_view path, bool fallback);

    IopHost& host_;
    std::vector<std::unique_ptr<detail::IopService>> services_;
    std::unordered_map<uint32_t, detail::IopService*, Fnv1aIntHash> sidMap_;
    std::vector<std::string> messages_;
    std::unordered_set<std::string, Fnv1aStringHash> reported_;
    std::string registrationError_;
    IopModuleTable table_;
    std::unique_ptr<detail::IopEmulator> emulator_;
};

} // namespace kiro::iop
