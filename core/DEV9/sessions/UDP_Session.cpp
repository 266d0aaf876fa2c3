// UDP flows: the guest's datagrams out on the flow's socket, the destination's answers back.
#include "core/DEV9/sessions/UDP_Session.h"

#include "core/DEV9/packets/UDP_Packet.h"
#include "core/DEV9/sessions/UDP_Socket.h"

#include "common/Console.h"

namespace Sessions {

using namespace PacketReader;
using namespace PacketReader::IP;
using PacketReader::IP::UDP::UDP_Packet;

namespace {
std::chrono::steady_clock::rep now() {
    return std::chrono::steady_clock::now().time_since_epoch().count();
}

IP_Address limited_broadcast() {
    return IP_Address::FromInteger(0xFFFFFFFF);
}
} // namespace

UDP_Session::UDP_Session(ConnectionKey key, IP_Address adapterIP) : BaseSession(key, adapterIP), lastActivity(now()) {}

// A child of a fixed port: the socket is already there, so the child is open from the start and
// takes its ports from the key, not from its first datagram.
UDP_Session::UDP_Session(ConnectionKey key, IP_Address adapterIP, bool broadcast, bool multicast,
                         HostSocket& fixedSocket)
    : BaseSession(key, adapterIP), open(true), hostSocket(&fixedSocket), ps2Port(key.ps2Port),
      srvPort(key.srvPort), isBroadcast(broadcast), isMulticast(multicast), isFixedPort(true),
      lastActivity(now()) {}

UDP_Session::~UDP_Session() {
    open = false;
    // A child leaves the shared socket to its fixed port; its own one closes with it.
}

bool UDP_Session::Idle() const {
    return std::chrono::steady_clock::duration(now() - lastActivity.load()) > kMaxIdle;
}

// Picks the destination. The session's own socket is connected and needs no address, while the
// fixed port's socket serves several destinations, so each datagram sent on it must name one.
long UDP_Session::SendPayload(const u8* data, int length, bool retry, int* error) {
    if (isBroadcast && !retry) return hostSocket->SendTo(data, length, limited_broadcast(), srvPort, error);
    if (!isFixedPort) return hostSocket->Send(data, length, error);
    // A broadcast child's retry goes to the address the guest used.
    return hostSocket->SendTo(data, length, remoteIP, srvPort, error);
}

bool UDP_Session::Send(IP_Payload* payload) {
    lastActivity = now();
    auto& raw = *static_cast<IP_PayloadPtr*>(payload);
    UDP_Packet datagram(raw.data, raw.length);
    if (srvPort != 0 && (datagram.destinationPort != srvPort || datagram.sourcePort != ps2Port)) {
        LogError("DEV9: UDP: Packet invalid for current session (duplicate key?)");
        return false;
    }
    // The first datagram of a session with its own socket sets the ports and the peer. Connecting
    // a UDP socket sends nothing; it fixes the destination and makes the host drop datagrams from
    // other senders.
    if (srvPort == 0) {
        ps2Port = datagram.sourcePort;
        srvPort = datagram.destinationPort;
        auto s = CreateUDPSocket(adapterIP, std::nullopt);
        if (!s) {
            RaiseClosed();
            return false;
        }
        ownSocket = std::move(*s);
        if (const int rc = ownSocket.Connect(remoteIP, srvPort); rc != 0) {
            LogError("DEV9: UDP: Failed to connect socket. Error: %d", rc);
            RaiseClosed();
            return false;
        }
        // A source port of 0 means that no answer is expected, so the session never opens for Recv
        // and is closed below after its one datagram.
        if (ps2Port != 0) open = true;
    }
    auto* body = static_cast<PayloadPtr*>(datagram.GetPayload());
    int error = 0;
    if (SendPayload(body->data, body->length, false, &error) < 0) {
        LogError("DEV9: UDP: Send error %d", error);
        // A reset reported here can stem from an earlier datagram that the destination refused, so
        // this one is tried once more. If that fails too, the datagram is lost but the session
        // stays.
        if (ClassifySocketError(error) != SocketErrorClass::ConnectionReset) {
            RaiseClosed();
            return false;
        }
        if (SendPayload(body->data, body->length, true, &error) < 0) {
            LogError("DEV9: UDP: Send error (second attempt) %d", error);
            return false;
        }
    }
    if (ps2Port == 0) RaiseClosed();
    return true;
}

SessionRecvResult UDP_Session::Recv() {
    if (!open) return {};
    if (isFixedPort) {
        // A child does not read the shared socket, which UDP_FixedPort::Recv does for it; this
        // call only ends the child once it is idle.
        if (Idle()) {
            LogInfo("DEV9: UDP: Fixed port max idle reached");
            open = false;
            RaiseClosed();
        }
        return {};
    }
    UDPRecvResult r = RecvFromSocket(*hostSocket, ps2Port);
    if (r.hasPacket) return {r.source, std::move(r.packet), true};
    if (!r.alive) {
        RaiseClosed();
    } else if (Idle()) {
        LogInfo("DEV9: UDP: Max idle reached");
        RaiseClosed();
    }
    return {};
}

bool UDP_Session::AcceptsFrom(IP_Address sender) {
    if (!open) return false;
    // Answers to a broadcast or multicast come from the hosts' own addresses, so such children
    // take any sender. Accepting also counts as activity and puts off the idle close.
    if (!isBroadcast && !isMulticast && sender != remoteIP) return false;
    lastActivity = now();
    return true;
}

} // namespace Sessions
