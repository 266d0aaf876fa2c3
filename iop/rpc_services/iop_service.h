// Remote procedure call servers of the IOP answered on the host, and the records of one RPC call.
#pragma once

#include "iop/bridge/iop_host.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiro::iop {

struct IopRpcCall {
    uint64_t callToken = 0; // the host's token of the EE-side entry; no service reads it
    uint32_t sid = 0;
    uint32_t function = 0;
    uint32_t mode = 0;
    uint32_t sendAddress = 0;
    uint32_t sendSize = 0;
    uint32_t receiveAddress = 0;
    uint32_t receiveSize = 0;

    uint64_t sendPair() const { return sendAddress | (uint64_t(sendSize) << 32); }
    uint64_t receivePair() const { return receiveAddress | (uint64_t(receiveSize) << 32); }
};

struct IopRpcResult {
    uint8_t handled = 0;
    uint32_t replyAddress = 0;
    uint8_t completion[2] = {0, 0};
    uint16_t extra = 0;
    uint32_t words[8] = {};
};

struct IopServiceCounter {
    std::string name;
    uint64_t value = 0;
    bool hex = false;
};

namespace detail {

class IopService {
public:
    virtual ~IopService() = default;
    virtual std::string_view name() const = 0;
    virtual std::span<const uint32_t> sids() const = 0;
    virtual std::span<const std::string_view> moduleNames() const = 0;
    virtual void reset() = 0;
    virtual uint32_t query(const IopRpcCall&) { return 0; }
    virtual IopRpcResult handleRpc(const IopRpcCall& call) = 0;
    virtual void notifyTransfer(uint64_t) {}
    virtual void reportCounters(std::vector<IopServiceCounter>&) {}
};

std::unique_ptr<IopService> make_mcserv_service(IopHost& host);
std::unique_ptr<IopService> make_dbcman_service(IopHost& host);
std::unique_ptr<IopService> make_libsd_service(IopHost& host);

// Writes one little-endian word to the EE when the buffer holds it; the host's answer, or false.
bool write_reply_word(IopHost& host, uint32_t address, uint32_t size, int32_t value);

} // namespace detail
} // namespace kiro::iop
