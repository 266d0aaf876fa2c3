// Echo requests to host pings and their answers back; port-unreachable answers of the guest reset the
// flow they quote.
#include "core/DEV9/sessions/ICMP_Session.h"

#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"

#include "common/Console.h"

#include <vector>

namespace Sessions {

using namespace PacketReader;
using namespace PacketReader::IP;
using PacketReader::IP::ICMP::ICMP_Packet;

ICMP_Session::ICMP_Session(ConnectionKey key, IP_Address adapterIP, ConnectionTable& connections)
    : BaseSession(key, adapterIP), connections(connections) {}

ICMP_Session::~ICMP_Session() {
    std::lock_guard lock(pingsMutex);
    pings.clear();
}

bool ICMP_Session::Send(IP_Payload*) {
    LogError("DEV9: ICMP: Invalid Call");
    return false;
}

bool ICMP_Session::SendPacket(IP_Payload* payload, IP_Packet* packet) {
    std::vector<u8> bytes(static_cast<size_t>(payload->GetLength()));
    int offset = 0;
    payload->WriteBytes(bytes.data(), &offset);
    ICMP_Packet icmp(bytes.data(), static_cast<int>(bytes.size()));
    if (icmp.type == 8) return SendEcho(icmp, packet);
    if (icmp.type == 3 && icmp.code == 3)
        RejectedByGuest(icmp);
    else if (icmp.type == 3)
        LogError("DEV9: ICMP: Unsupported ICMP Code For Destination Unreachable %d", icmp.code);
    else
        LogError("DEV9: ICMP: Unsupported ICMP Type %d", icmp.type);
    // Only pings keep a session open: one made for another message would stay in the table for good.
    if (openPings.load() == 0) RaiseClosed();
    return true;
}

bool ICMP_Session::SendEcho(ICMP_Packet& icmp, IP_Packet* packet) {
    LogDev("DEV9: ICMP: Send Ping");
    ++openPings;
    auto* data = static_cast<PayloadPtr*>(icmp.GetPayload());
    auto request = std::make_unique<PingRequest>(data->length);
    if (request->host.IsValid() &&
        request->host.Send(adapterIP, remoteIP, packet->timeToLive, icmp.headerData, data->data, data->length)) {
        std::memcpy(request->headerData, icmp.headerData, 4);
        request->requestPacket = std::make_unique<IP_Packet>(*packet);
        std::lock_guard lock(pingsMutex);
        pings.push_back(std::move(request));
        return true;
    }
    request.reset();
    EndPing();
    return false;
}

void ICMP_Session::EndPing() {
    if (--openPings == 0) RaiseClosed();
}

void ICMP_Session::RejectedByGuest(ICMP_Packet& icmp) {
    LogError("DEV9: ICMP: Received Packet Rejected, Port Closed");
    auto* body = static_cast<PayloadPtr*>(icmp.GetPayload());
    const u8* data = body->data;
    const int length = body->length;
    int at = 0;
    if (length < 1 || (data[0] & 0xF0) != 0x40) {
        LogError("DEV9: ICMP: Malformed ICMP Packet");
        at = -1;
        for (int k = 1; k < length && (k == 1 || length - k >= 24); ++k) {
            if ((data[k] & 0xF0) == 0x40) {
                at = k;
                break;
            }
        }
        if (at < 0) {
            LogError("DEV9: ICMP: Unable To Recover Data");
            LogError("DEV9: ICMP: Failed To Reset Rejected Connection");
            return;
        }
        LogError("DEV9: ICMP: Payload delayed %d bytes", at);
    }
    IP_Packet quoted(data + at, length - at, true);
    auto* segment = static_cast<IP_PayloadPtr*>(quoted.GetPayload());
    const Reader ports{segment->data, segment->length};
    u16 remote_port = 0, guest_port = 0;
    if (quoted.protocol == kProtocolTCP || quoted.protocol == kProtocolUDP) {
        remote_port = ports.U16(0);
        guest_port = ports.U16(2);
    }
    ConnectionKey key;
    key.ip = quoted.sourceIP;
    key.protocol = quoted.protocol;
    key.ps2Port = guest_port;
    key.srvPort = remote_port;
    BaseSession* session = connections.Find(key);
    if (!session) {
        ConnectionKey fixed;
        fixed.protocol = quoted.protocol;
        fixed.ps2Port = guest_port;
        session = connections.Find(fixed);
    }
    if (!session) {
        LogError("DEV9: ICMP: Failed To Reset Rejected Connection");
        return;
    }
    session->Reset();
    LogInfo("DEV9: ICMP: Reset Rejected Connection");
}

SessionRecvResult ICMP_Session::Recv() {
    std::unique_ptr<PingRequest> request;
    PingResult result;
    {
        std::lock_guard lock(pingsMutex);
        for (auto it = pings.begin(); it != pings.end(); ++it) {
            if (auto r = (*it)->host.Recv()) {
                result = std::move(*r);
                request = std::move(*it);
                pings.erase(it);
                break;
            }
        }
    }
    if (!request) return {};
    SessionRecvResult out;
    if (result.type >= 0) {
        Payload* body;
        if (result.type == 0) {
            auto* data = new PayloadData(static_cast<int>(result.data.size()));
            if (!result.data.empty()) std::memcpy(data->data.get(), result.data.data(), result.data.size());
            body = data;
        } else {
            IP_Packet& sent = *request->requestPacket;
            const int total = sent.GetLength();
            std::vector<u8> written(static_cast<size_t>(total));
            int offset = 0;
            sent.WriteBytes(written.data(), &offset);
            const int quoted = std::min(total, sent.GetHeaderLength() + 8);
            auto* data = new PayloadData(quoted);
            std::memcpy(data->data.get(), written.data(), static_cast<size_t>(quoted));
            body = data;
        }
        auto packet = std::make_unique<ICMP_Packet>(body);
        packet->type = static_cast<u8>(result.type);
        packet->code = static_cast<u8>(result.code);
        std::memcpy(packet->headerData, request->headerData, 4);
        LogDev("DEV9: ICMP: Return Ping");
        out.source = result.address;
        out.payload = std::move(packet);
        out.ok = true;
    } else if (result.type == kPingUnexpected) {
        LogError("DEV9: ICMP: Unexpected ICMP status %d", result.code);
    } else {
        LogDev("DEV9: ICMP: ICMP timeout");
    }
    request.reset();
    EndPing();
    return out;
}

} // namespace Sessions
