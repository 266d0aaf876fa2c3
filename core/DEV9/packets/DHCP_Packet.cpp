// DHCP messages. Reading stays inside the received bytes: the fixed part and every option value are read
// through the checked reader, and an option that runs past the end ends the list.
#include "core/DEV9/packets/DHCP_Packet.h"

#include "common/Console.h"

#include <algorithm>

namespace PacketReader::IP::UDP::DHCP {

template <u8 Code>
DHCPopAddressList<Code>::DHCPopAddressList(const Reader& r, int offset) {
    const int length = r.U8(offset + 1);
    for (int i = 0; i + 4 <= length; i += 4) {
        IP_Address a;
        r.Bytes(offset + 2 + i, a.bytes, 4);
        addresses.push_back(a);
    }
}

template <u8 Code>
void DHCPopAddressList<Code>::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, Code);
    NetLib::WriteU8(buffer, offset, static_cast<u8>(GetLength() - 2));
    for (const IP_Address& a : addresses) NetLib::WriteBytes(buffer, offset, a.bytes, 4);
}

template <u8 Code>
DHCPopText<Code>::DHCPopText(std::string value) : text(std::move(value)) {
    if (Code == 15 && text.size() > 255) LogError("DEV9: DHCPopDnsName: Name too long");
    // The option's length byte counts the code and length bytes too.
    if (text.size() > 253) text.resize(253);
}

template <u8 Code>
DHCPopText<Code>::DHCPopText(const Reader& r, int offset) {
    const int length = r.U8(offset + 1);
    text.resize(static_cast<size_t>(length));
    r.Bytes(offset + 2, text.data(), length);
}

template <u8 Code>
void DHCPopText<Code>::WriteBytes(u8* buffer, int* offset) {
    NetLib::WriteU8(buffer, offset, Code);
    NetLib::WriteU8(buffer, offset, static_cast<u8>(text.size()));
    NetLib::WriteBytes(buffer, offset, text.data(), static_cast<int>(text.size()));
}

template class DHCPopAddressList<3>;
template class DHCPopAddressList<6>;
template class DHCPopText<12>;
template class DHCPopText<15>;
template class DHCPopText<55>;
template class DHCPopText<56>;
template class DHCPopText<60>;
template class DHCPopText<61>;

namespace {
BaseOption* read_option(u8 code, const Reader& r, int offset) {
    switch (code) {
    case 1: return new DHCPopSubnet(r, offset);
    case 3: return new DHCPopRouter(r, offset);
    case 6: return new DHCPopDNS(r, offset);
    case 12: return new DHCPopHostName(r, offset);
    case 15: return new DHCPopDnsName(r, offset);
    case 28: return new DHCPopBCIP(r, offset);
    case 46: return new DHCPopNBIOSType(r, offset);
    case 50: return new DHCPopREQIP(r, offset);
    case 51: return new DHCPopIPLT(r, offset);
    case 53: return new DHCPopMSG(r, offset);
    case 54: return new DHCPopSERVIP(r, offset);
    case 55: return new DHCPopREQLIST(r, offset);
    case 56: return new DHCPopMSGStr(r, offset);
    case 57: return new DHCPopMMSGS(r, offset);
    case 58: return new DHCPopT1(r, offset);
    case 59: return new DHCPopT2(r, offset);
    case 60: return new DHCPopClassID(r, offset);
    case 61: return new DHCPopClientID(r, offset);
    default: return nullptr;
    }
}
} // namespace

DHCP_Packet::DHCP_Packet(const u8* buffer, int length) {
    const Reader r{buffer, std::max(length, 0)};
    op = r.U8(0);
    hardwareType = r.U8(1);
    hardwareAddressLength = r.U8(2);
    hops = r.U8(3);
    transactionID = r.U32(4);
    seconds = r.U16(8);
    flags = r.U16(10);
    r.Bytes(12, clientIP.bytes, 4);
    r.Bytes(16, yourIP.bytes, 4);
    r.Bytes(20, serverIP.bytes, 4);
    r.Bytes(24, gatewayIP.bytes, 4);
    r.Bytes(28, clientHardwareAddress, 16);
    magicCookie = r.U32(236);
    int offset = 240;
    const int n = r.length;
    while (true) {
        const u8 code = r.U8(offset);
        if (code == 255 && offset < n) {
            options.push_back(new DHCPopEND());
            break;
        }
        if (offset + 1 >= n) {
            LogError("DEV9: DHCP_Packet: Unexpected end of packet");
            options.push_back(new DHCPopEND());
            break;
        }
        const u8 len = r.U8(offset + 1);
        if (code == 0) {
            options.push_back(new DHCPopNOP());
            offset += 1;
            continue;
        }
        if (BaseOption* o = read_option(code, r, offset))
            options.push_back(o);
        else
            LogError("DEV9: DHCP_Packet: Got Unknown Option %d with len %d", code, len);
        if (offset + len + 2 >= n) {
            LogError("DEV9: DHCP_Packet: Unexpected end of packet");
            options.push_back(new DHCPopNOP());
            break;
        }
        offset += len + 2;
    }
}

DHCP_Packet::DHCP_Packet(const DHCP_Packet& other)
    : Payload(), op(other.op), hardwareType(other.hardwareType), hardwareAddressLength(other.hardwareAddressLength),
      hops(other.hops), transactionID(other.transactionID), seconds(other.seconds), flags(other.flags),
      clientIP(other.clientIP), yourIP(other.yourIP), serverIP(other.serverIP), gatewayIP(other.gatewayIP),
      magicCookie(other.magicCookie), maxLength(other.maxLength) {
    std::memcpy(clientHardwareAddress, other.clientHardwareAddress, 16);
    for (BaseOption* o : other.options) options.push_back(o->Clone());
}

DHCP_Packet::~DHCP_Packet() {
    for (BaseOption* o : options) delete o;
}

void DHCP_Packet::WriteBytes(u8* buffer, int* offset) {
    const int start = *offset;
    NetLib::WriteU8(buffer, offset, op);
    NetLib::WriteU8(buffer, offset, hardwareType);
    NetLib::WriteU8(buffer, offset, hardwareAddressLength);
    NetLib::WriteU8(buffer, offset, hops);
    NetLib::WriteU32(buffer, offset, transactionID);
    NetLib::WriteU16(buffer, offset, seconds);
    NetLib::WriteU16(buffer, offset, flags);
    for (const IP_Address* a : {&clientIP, &yourIP, &serverIP, &gatewayIP}) NetLib::WriteBytes(buffer, offset, a->bytes, 4);
    NetLib::WriteBytes(buffer, offset, clientHardwareAddress, 16);
    NetLib::WriteZeros(buffer, offset, 192);
    NetLib::WriteU32(buffer, offset, magicCookie);
    const int limit = GetLength();
    int used = 240;
    for (BaseOption* o : options) {
        if (used + o->GetLength() >= limit) {
            LogError("DEV9: DHCP_Packet: Oversized DHCP packet not handled");
            NetLib::WriteU8(buffer, offset, 255);
            break;
        }
        o->WriteBytes(buffer, offset);
        used += o->GetLength();
    }
    NetLib::WriteZeros(buffer, offset, start + limit - *offset);
    *offset = start + limit;
}

} // namespace PacketReader::IP::UDP::DHCP
