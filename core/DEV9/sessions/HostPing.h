#pragma once
// One asynchronous echo request of the host: sent at once, its answer tested without waiting. The answer
// is sorted into the classes the guest gets: an echo reply, the unreachable, TTL and source-quench errors
// as ICMP type and code, a time-out after 30 s, or an unexpected status.

#include "core/DEV9/packets/Payload.h"

#include <chrono>
#include <optional>
#include <vector>

namespace Sessions {

inline constexpr int kPingTimeout = -2, kPingUnexpected = -1;

struct PingResult {
    IP_Address address;
    int type = 0; // an ICMP type, or kPingTimeout, kPingUnexpected
    int code = 0; // the ICMP code, or the unexpected status
    std::vector<u8> data;
};

class HostPing {
public:
    explicit HostPing(int dataLength);
    ~HostPing();
    HostPing(const HostPing&) = delete;
    HostPing& operator=(const HostPing&) = delete;

    bool IsValid() const { return handle >= 0; }
    // `source` 0 for the host's choice; false (logged) when the request could not go out.
    bool Send(IP_Address source, IP_Address destination, u8 ttl, const u8 headerData[4], const u8* data,
              int length);
    std::optional<PingResult> Recv();

private:
    long long handle = -1;
    bool raw = false;
    IP_Address destination;
    u8 header[4] = {};
    int replyCapacity;
    std::chrono::steady_clock::time_point deadline;
};

// The answer classes from an ICMP type and code.
PingResult ClassifyIcmpAnswer(int type, int code);

} // namespace Sessions
