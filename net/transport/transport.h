#pragma once
// What the online session talks to: one datagram per call, to or from an IPv4 address.
#include <cstdint>
#include <memory>
#include <vector>

namespace qor_net {

// Both in host byte order; port 0 means no address.
struct NetAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
    bool operator==(const NetAddress&) const = default;
};

class Transport {
public:
    virtual ~Transport() = default;
    // True only when the whole datagram went out; nothing is retried or queued.
    virtual bool send(const NetAddress& to, const uint8_t* data, int length) = 0;
    // Waits at most wait_ms (negative counts as 0) for one datagram.
    virtual bool receive(NetAddress& from, std::vector<uint8_t>& out, int wait_ms) = 0;
    virtual uint16_t localPort() = 0;
};

} // namespace qor_net
