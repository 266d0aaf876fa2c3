#pragma once
// The host UDP socket of a UDP session or fixed port: how one is made, and one datagram read from it
// without waiting.

#include "core/DEV9/packets/UDP_Packet.h"
#include "core/DEV9/sessions/HostSocket.h"

#include <memory>
#include <optional>

namespace Sessions {

struct UDPRecvResult {
    bool alive = true;
    IP_Address source;
    std::unique_ptr<PacketReader::IP::UDP::UDP_Packet> packet;
    bool hasPacket = false;
};

// Bound to `port` (on adapterIP, or any address), or without a port to adapterIP when one is set; none
// when no socket could be opened. A failed bind is logged and the socket still returned.
std::optional<HostSocket> CreateUDPSocket(IP_Address adapterIP, std::optional<u16> port);
UDPRecvResult RecvFromSocket(HostSocket& socket, u16 guestPort);

} // namespace Sessions
