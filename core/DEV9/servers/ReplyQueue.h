#pragma once
// The internal servers' replies waiting for the adapter: queued from the transmitting thread and from
// resolver threads, taken by the one receiving side.

#include "core/DEV9/packets/UDP_Packet.h"

#include <deque>
#include <memory>
#include <mutex>

namespace InternalServers {

class ReplyQueue {
public:
    void Push(std::unique_ptr<PacketReader::IP::UDP::UDP_Packet> reply) {
        std::lock_guard lock(mutex);
        replies.push_back(std::move(reply));
    }
    // The next reply, null when none is waiting.
    std::unique_ptr<PacketReader::IP::UDP::UDP_Packet> Pop() {
        std::lock_guard lock(mutex);
        if (replies.empty()) return nullptr;
        auto reply = std::move(replies.front());
        replies.pop_front();
        return reply;
    }

private:
    std::mutex mutex;
    std::deque<std::unique_ptr<PacketReader::IP::UDP::UDP_Packet>> replies;
};

// 192.0.2.1: the internal host, DHCP and DNS server.
inline IP_Address InternalIP() {
    IP_Address a;
    a.bytes[0] = 192, a.bytes[1] = 0, a.bytes[2] = 2, a.bytes[3] = 1;
    return a;
}

} // namespace InternalServers
