#pragma once
// Pings of the guest to one remote address, carried as host pings, and the guest's port-unreachable
// answers, which reset the TCP or UDP session whose packet it rejected.

#include "core/DEV9/packets/ICMP_Packet.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/sessions/BaseSession.h"
#include "core/DEV9/sessions/ConnectionTable.h"
#include "core/DEV9/sessions/HostPing.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>

namespace Sessions {

struct PingRequest {
    explicit PingRequest(int dataLength) : host(dataLength) {}
    u8 headerData[4] = {};
    std::unique_ptr<PacketReader::IP::IP_Packet> requestPacket;
    HostPing host;
};

class ICMP_Session : public BaseSession {
public:
    ICMP_Session(ConnectionKey key, IP_Address adapterIP, ConnectionTable& connections);
    ~ICMP_Session() override;

    SessionRecvResult Recv() override;
    bool Send(PacketReader::IP::IP_Payload* payload) override;
    // The guest's ICMP message with the IPv4 packet that carried it.
    bool SendPacket(PacketReader::IP::IP_Payload* payload, PacketReader::IP::IP_Packet* packet);

    int OpenPings() const { return openPings.load(); }

private:
    bool SendEcho(PacketReader::IP::ICMP::ICMP_Packet& icmp, PacketReader::IP::IP_Packet* packet);
    void RejectedByGuest(PacketReader::IP::ICMP::ICMP_Packet& icmp);
    void EndPing();

    std::mutex pingsMutex;
    std::list<std::unique_ptr<PingRequest>> pings;
    ConnectionTable& connections;
    std::atomic<int> openPings{0};
};

} // namespace Sessions
