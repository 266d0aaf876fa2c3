// The one interface through which the IOP side reaches the EE side and the host.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiro::iop {

namespace log_level {
constexpr int info = 1, warning = 2, error = 3;
} // namespace log_level

struct IopMemoryCardRequest {
    int32_t operation;
    int32_t args[5];
};

// An IOP thread's call of a server that the EE side registered; the EE side answers it later through
// `IopEmulator::completeEeRpc`.
struct IopEeRpcCall {
    uint32_t client = 0;  // IOP address of the caller's client record
    uint32_t server = 0;  // EE address of the server record
    uint32_t function = 0;
    std::vector<uint8_t> send;
    uint32_t receive = 0; // IOP address
    uint32_t receiveSize = 0;
};

class IopHost {
public:
    virtual ~IopHost() = default;
    virtual bool readGuest(uint32_t address, void* destination, uint64_t length) = 0;
    virtual bool writeGuest(uint32_t address, const void* source, uint64_t length) = 0;
    virtual bool clearGuest(uint32_t address, uint64_t length) = 0;
    virtual bool translateEeAddress(uint32_t address, uint32_t& offset) = 0;
    virtual bool readIopMemory(uint32_t address, void* destination, uint64_t length) = 0;
    virtual bool writeIopMemory(uint32_t address, const void* source, uint64_t length) = 0;
    virtual bool clearIopMemory(uint32_t address, uint64_t length) = 0;
    virtual bool translateIopAddress(uint32_t address, uint32_t& physical) = 0;
    virtual uint32_t allocateScratch(int32_t kind) = 0;
    virtual uint32_t allocateGuest(uint32_t size, int32_t alignment) = 0;
    virtual void freeGuest(uint32_t address) = 0;
    virtual void audioCommand(uint32_t command, int32_t function, uint64_t send, uint64_t receive) = 0;
    virtual std::string hostPathByKind(uint32_t kind) = 0;
    virtual std::string hostPathForGuest(std::string_view guestPath) = 0;
    virtual uint64_t openHostFile(std::string_view hostPath) = 0;
    virtual bool hostFileSize(uint64_t handle, uint64_t& size) = 0;
    virtual bool readHostFile(uint64_t handle, uint64_t offset, void* buffer, uint64_t length,
                              uint64_t& count) = 0;
    virtual void closeHostFile(uint64_t handle) = 0;
    virtual int32_t memoryCard(const IopMemoryCardRequest& request) = 0;
    virtual bool isGuestFunction(uint32_t address) = 0;
    virtual bool unsupportedCall(uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e, uint64_t f,
                                 int32_t* result) = 0;
    virtual bool sendSifCommand(int32_t command, const void* data, uint64_t length) = 0;
    // The EE server record of a SID, or 0; and the hand-over of a call to it (false when refused).
    virtual uint32_t eeRpcServer(uint32_t) { return 0; }
    virtual bool callEeRpc(const IopEeRpcCall&) { return false; }
    virtual void log(int level, std::string_view text) = 0;
};

} // namespace kiro::iop
