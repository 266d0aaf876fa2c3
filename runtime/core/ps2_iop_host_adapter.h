// The runtime's side of the IOP host: EE memory, the guest heap, host files and the log for the IOP,
// with what the IOP thread may not do to the EE side refused or queued until the next hand-over.
#pragma once

#include "iop/bridge/iop_host.h"
#include "iop/host_files/fnv1a_hash.h"

#include <cstdio>
#include <mutex>
#include <unordered_map>
#include <vector>

class PS2Runtime;

namespace qor_runtime {

// Hashes the eight key bytes as they lie in memory, so the value depends on the host's byte order.
// That is fine inside this process, but the hash should not be stored or compared across machines.
struct Fnv1aHandleHash {
    size_t operator()(uint64_t key) const { return kiro::iop::fnv1a(&key, sizeof key); }
};

// Keeps the runtime by plain pointer without owning it, so the pointer must stay valid for as long
// as the adapter uses it. Copying is ruled out because two adapters would otherwise hold the same
// std::FILE pointers.
class PS2IopHostAdapter final : public kiro::iop::IopHost {
public:
    explicit PS2IopHostAdapter(PS2Runtime* runtime) : runtime_(runtime) {}
    ~PS2IopHostAdapter() override;
    PS2IopHostAdapter(const PS2IopHostAdapter&) = delete;
    PS2IopHostAdapter& operator=(const PS2IopHostAdapter&) = delete;

    bool readGuest(uint32_t address, void* destination, uint64_t length) override;
    bool writeGuest(uint32_t address, const void* source, uint64_t length) override;
    bool clearGuest(uint32_t address, uint64_t length) override;
    bool translateEeAddress(uint32_t address, uint32_t& offset) override;
    bool readIopMemory(uint32_t address, void* destination, uint64_t length) override;
    bool writeIopMemory(uint32_t address, const void* source, uint64_t length) override;
    bool clearIopMemory(uint32_t address, uint64_t length) override;
    bool translateIopAddress(uint32_t address, uint32_t& physical) override;
    uint32_t allocateScratch(int32_t kind) override;
    uint32_t allocateGuest(uint32_t size, int32_t alignment) override;
    void freeGuest(uint32_t address) override;
    void audioCommand(uint32_t command, int32_t function, uint64_t send, uint64_t receive) override;
    std::string hostPathByKind(uint32_t kind) override;
    std::string hostPathForGuest(std::string_view guestPath) override;
    uint64_t openHostFile(std::string_view hostPath) override;
    bool hostFileSize(uint64_t handle, uint64_t& size) override;
    bool readHostFile(uint64_t handle, uint64_t offset, void* buffer, uint64_t length, uint64_t& count) override;
    void closeHostFile(uint64_t handle) override;
    int32_t memoryCard(const kiro::iop::IopMemoryCardRequest& request) override;
    bool isGuestFunction(uint32_t address) override;
    bool unsupportedCall(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f,
                         int32_t* result) override;
    bool sendSifCommand(int32_t command, const void* data, uint64_t length) override;
    uint32_t eeRpcServer(uint32_t sid) override;
    bool callEeRpc(const kiro::iop::IopEeRpcCall& call) override;
    void log(int level, std::string_view text) override;

    // Replays what the IOP thread queued; EE side only, at each hand-over.
    void flushDeferred();

    // Carries one hold from lock_iop_host to unlock_iop_host. It has no destructor, so nothing is
    // released when it goes out of scope: every path, exceptions included, must reach the unlock.
    // It can be copied, so take care to unlock just one copy.
    struct Scope {
        std::recursive_mutex* mutex = nullptr;
        bool owns = false;
        PS2IopHostAdapter* adapter = nullptr;
        uint8_t* savedBase = nullptr;
        uint64_t savedToken = 0;
        uint64_t token = 0;
    };
    friend Scope lock_iop_host(PS2IopHostAdapter& adapter, uint8_t* memoryBase);
    friend void unlock_iop_host(Scope& scope);
    // Reads a field that is not atomic, so call it where no other thread can be changing the
    // token.
    uint64_t callToken() const { return token_; }

private:
    // One queued action; kind decides which of the other fields count. The vector owns its bytes,
    // so replaying them does not need the IOP thread's buffer to be still there.
    struct Deferred {
        uint32_t kind; // 0 EE write, 1 EE clear, 2 SIF command, 3 call of an EE server
        uint32_t address;
        uint64_t length;
        std::vector<uint8_t> data;
        kiro::iop::IopEeRpcCall eeCall{};
    };
    // Holds a bare std::FILE pointer: erasing the map entry does not close the file, so the close
    // has to go with the removal.
    struct OpenFile {
        std::FILE* file;
        uint64_t size;
    };
    uint8_t* resolve(uint32_t address, uint64_t length, bool& ok);
    uint8_t* base_for_caller();

    PS2Runtime* runtime_;
    // Order matters here: a write and a clear of the same address leave different bytes when
    // swapped.
    std::vector<Deferred> deferred_;
    std::recursive_mutex hostMutex_;
    uint8_t* boundBase_ = nullptr;
    uint64_t token_ = 0;
    uint64_t tokenCounter_ = 1;
    // Unlike hostMutex_, this one is not recursive: a method that holds it must not call another
    // that takes it.
    std::mutex fileMutex_;
    std::unordered_map<uint64_t, OpenFile, Fnv1aHandleHash> files_;
    uint64_t nextHandle_ = 1;
};

// Repeated at namespace scope because a friend declaration alone is found only through its
// arguments' types.
PS2IopHostAdapter::Scope lock_iop_host(PS2IopHostAdapter& adapter, uint8_t* memoryBase);
void unlock_iop_host(PS2IopHostAdapter::Scope& scope);

} // namespace qor_runtime
