#pragma once
// The flow a session carries: remote address, protocol and the two ports, compared and hashed by value.

#include "core/DEV9/packets/Payload.h"

#include <cstddef>

namespace Sessions {

struct ConnectionKey {
    IP_Address ip; // 0 for a fixed UDP port
    u8 protocol = 0;
    u16 ps2Port = 0;
    u16 srvPort = 0;

    bool operator==(const ConnectionKey& o) const {
        return ip == o.ip && protocol == o.protocol && ps2Port == o.ps2Port && srvPort == o.srvPort;
    }
};

struct ConnectionKeyHash {
    static u64 fnv1a(const void* data, size_t length) {
        u64 h = 14695981039346656037ull;
        const auto* p = static_cast<const u8*>(data);
        for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return h;
    }
    size_t operator()(const ConnectionKey& k) const {
        u64 h = 17;
        for (u8 b : k.ip.bytes) h = h * 23 + fnv1a(&b, 1);
        h = h * 23 + fnv1a(&k.protocol, 1);
        h = h * 23 + fnv1a(&k.ps2Port, 2);
        h = h * 23 + fnv1a(&k.srvPort, 2);
        return static_cast<size_t>(h);
    }
};

} // namespace Sessions
