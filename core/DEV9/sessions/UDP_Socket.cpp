// Making UDP sockets and reading one datagram from them.
#include "core/DEV9/sessions/UDP_Socket.h"

#include "common/Console.h"

#include <cstring>
#include <vector>

namespace Sessions {

using PacketReader::PayloadData;
using PacketReader::IP::UDP::UDP_Packet;

std::optional<HostSocket> CreateUDPSocket(IP_Address adapterIP, std::optional<u16> port) {
    HostSocket s;
    if (const int rc = s.OpenUdp(); rc != 0) {
        LogError("DEV9: UDP: Failed to open socket. Error: %d", rc);
        return std::nullopt;
    }
    // Set before the bind, which is where the option takes effect; a failure here is only logged.
    if (const int rc = s.SetReuseAddress(); rc != 0) LogError("DEV9: UDP: Failed to set SO_REUSEADDR. Error: %d", rc);
    // An address without a port binds to port 0, for which the system picks a free one. With
    // neither, the socket stays unbound.
    if (port || adapterIP.integer() != 0) {
        if (const int rc = s.Bind(adapterIP, port.value_or(0)); rc != 0)
            LogError("DEV9: UDP: Failed to bind socket. Error: %d", rc);
    }
    return s;
}

// A result that is alive but has no packet means nothing was read. A failed poll gives the same,
// so only a socket error or a failed read clears alive.
UDPRecvResult RecvFromSocket(HostSocket& socket, u16 guestPort) {
    UDPRecvResult out;
    SocketReadiness ready;
    if (const int rc = socket.Poll(true, false, 0, &ready); rc != 0) {
        LogError("DEV9: UDP: select failed. Error code: %d", rc);
        return out;
    }
    if (ready.exception) {
        int error = 0;
        if (const int rc = socket.PendingError(&error); rc != 0)
            LogError("DEV9: UDP: Unknown UDP connection error (getsockopt error: %d)", rc);
        else
            LogError("DEV9: UDP: Socket error: %d", error);
        out.alive = false;
        return out;
    }
    if (!ready.readable) return out;
    int waiting = 0;
    int error = socket.BytesWaiting(&waiting);
    long got = -1;
    u16 fromPort = 0;
    // At least one byte, so that data() is a usable pointer for an empty datagram too, which still
    // becomes a packet.
    std::vector<u8> buffer(static_cast<size_t>(waiting > 0 ? waiting : 1));
    if (error == 0) got = socket.RecvFrom(buffer.data(), waiting, &out.source, &fromPort, &error);
    // Also reached when the byte count could not be had: got is then still -1 and error holds that
    // call's code.
    if (got < 0) {
        LogError("DEV9: UDP: recvfrom error: %d", error);
        // A reset reports that an earlier datagram was refused, which does not end a UDP socket;
        // other errors do.
        out.alive = ClassifySocketError(error) == SocketErrorClass::ConnectionReset;
        return out;
    }
    auto* payload = new PayloadData(static_cast<int>(got));
    if (got > 0) std::memcpy(payload->data.get(), buffer.data(), static_cast<size_t>(got));
    out.packet = std::make_unique<UDP_Packet>(payload);
    out.packet->sourcePort = fromPort;
    out.packet->destinationPort = guestPort;
    out.hasPacket = true;
    return out;
}

} // namespace Sessions
