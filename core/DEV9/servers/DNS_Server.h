#pragma once
// The internal DNS server at 192.0.2.1: A queries answered from the "DEV9/Eth/Hosts" table or, for names
// it lacks, by the host's resolver; one reply per query once every name has an outcome. And the logger of
// DNS traffic.

#include "core/DEV9/packets/UDP_Packet.h"
#include "core/DEV9/servers/HostAdapter.h"
#include "core/DEV9/servers/ReplyQueue.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

namespace InternalServers {

class DNS_Server {
public:
    explicit DNS_Server(std::function<void()> callback);
    // Waits a bounded time for lookups still running; later completions find the server gone and drop
    // their reply.
    ~DNS_Server();
    DNS_Server(const DNS_Server&) = delete;
    DNS_Server& operator=(const DNS_Server&) = delete;

    void Init(const HostAdapter* adapter);
    bool Send(PacketReader::IP::UDP::UDP_Packet* packet);
    PacketReader::IP::IP_Payload* Recv();
    int OutstandingQueries() const;

    struct Shared;

private:
    void LoadHostList();
    std::shared_ptr<Shared> shared;
    std::unordered_map<std::string, IP_Address> hosts;
};

class DNS_Logger {
public:
    void Inspect(PacketReader::IP::UDP::UDP_Packet* packet);
};

} // namespace InternalServers
