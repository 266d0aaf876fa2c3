// One DEV9 packet parser (chosen by QOR_DEV9_PARSER) over hostile bytes: it reads only the bytes it is given,
// and what it builds can be measured and written into a buffer of the size it reports.
#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/DHCP_Packet.h"
#include "core/DEV9/packets/DNS_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/ICMP_Packet.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace PacketReader;
using namespace PacketReader::IP;

namespace {
template <typename P>
void write(P& p) {
    const int n = p.GetLength();
    if (n < 0) std::abort();
    std::vector<u8> out(static_cast<size_t>(n));
    int offset = 0;
    p.WriteBytes(out.data(), &offset);
    if (offset > n) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kNetPacketBufferSize) return 0;
    // An exact-size copy, so a read past the end is caught.
    auto bytes = std::make_unique<u8[]>(size ? size : 1);
    std::memcpy(bytes.get(), data, size);
    const int len = static_cast<int>(size);
    switch (QOR_DEV9_PARSER) {
    case 0: {
        NetPacket p;
        p.size = len;
        std::memcpy(p.buffer, data, size);
        EthernetFrame frame(&p);
        NetPacket out;
        frame.WritePacket(&out);
        break;
    }
    case 1: {
        ARP::ARP_Packet p(bytes.get(), len);
        write(p);
        break;
    }
    case 2: {
        IP_Packet p(bytes.get(), len);
        write(p);
        break;
    }
    case 3: {
        ICMP::ICMP_Packet p(bytes.get(), len);
        write(p);
        p.VerifyChecksum({}, {});
        break;
    }
    case 4: {
        TCP::TCP_Packet p(bytes.get(), len);
        write(p);
        p.VerifyChecksum({}, {});
        break;
    }
    case 5: {
        UDP::UDP_Packet p(bytes.get(), len);
        write(p);
        break;
    }
    case 6: {
        UDP::DHCP::DHCP_Packet p(bytes.get(), len);
        write(p);
        break;
    }
    default: {
        UDP::DNS::DNS_Packet p(bytes.get(), len);
        write(p);
        break;
    }
    }
    return 0;
}
