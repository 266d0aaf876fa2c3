// The DHCP traffic log: every field and option of a message the adapter passes, on the information log.
#include "core/DEV9/servers/DHCP_Server.h"

#include "core/DEV9/packets/DHCP_Packet.h"

#include "common/Console.h"

#include <string>

namespace InternalServers {
using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::UDP::DHCP;

namespace {
std::string ip_text(const IP_Address& a) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", a.bytes[0], a.bytes[1], a.bytes[2], a.bytes[3]);
    return text;
}
// Each byte becomes two hex digits and a colon, three characters plus the terminator in the 4-byte
// buffer. The last colon is taken off at the end, so 0x00 0x1A gives 00:1A, and no bytes give an
// empty text.
std::string hex_bytes(const u8* p, size_t n) {
    std::string out;
    char byte[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(byte, sizeof byte, "%.2X:", p[i]);
        out += byte;
    }
    if (!out.empty()) out.pop_back();
    return out;
}
// Serves both the options a message carries and the codes inside a request list, so a new code
// added here shows up in both.
const char* option_name(int code) {
    switch (code) {
    case 0: return "Nop";
    case 1: return "Subnet";
    case 3: return "Routers";
    case 6: return "DNS";
    case 12: return "Host Name";
    case 15: return "DNS Name";
    case 28: return "Broadcast IP";
    case 46: return "NetBIOS Type";
    case 50: return "Requested IP";
    case 51: return "IP Lease Time";
    case 53: return "Message Type";
    case 54: return "Server IP";
    case 55: return "Request List";
    case 56: return "Message String";
    case 57: return "Max Message Size";
    case 58: return "Renewal Time T1";
    case 59: return "Rebinding Time T2";
    case 60: return "Class ID";
    case 61: return "Client ID";
    case 255: return "End";
    default: return "Unknown";
    }
}
// Message types count from 1 and the table from 0, so type 5 reads names[4], DHCP ACK. The range
// test keeps 0 and anything above 8 out of the table.
const char* message_name(u32 m) {
    static const char* const names[] = {"DHCP Discover", "DHCP Offer",   "DHCP Request", "DHCP Decline",
                                        "DHCP ACK",      "DHCP NACK",    "DHCP Release", "DHCP Inform"};
    return m >= 1 && m <= 8 ? names[m - 1] : "Unknown";
}
const char* truth(bool b) {
    return b ? "True" : "False";
}

// Logs the name, code and size of an option first, so a code without a case below still leaves a
// trace. The casts are unchecked: each case must name the very class that DHCP_Packet creates for
// that code, or the wrong members are read.
void log_option(BaseOption* o) {
    const int code = o->GetCode();
    LogInfo("DEV9: DHCP: Option %s (%i)", option_name(code), code);
    LogInfo("DEV9: DHCP: Option Size %i", o->GetLength());
    switch (code) {
    case 1: LogInfo("DEV9: DHCP: Subnet %s", ip_text(static_cast<DHCPopSubnet*>(o)->address).c_str()); break;
    case 3: {
        const auto& list = static_cast<DHCPopRouter*>(o)->addresses;
        // The count gets its own line, so an empty list can still be seen in the log.
        LogInfo("DEV9: DHCP: Routers Count %i", static_cast<int>(list.size()));
        for (const auto& a : list) LogInfo("DEV9: DHCP: Router %s", ip_text(a).c_str());
        break;
    }
    case 6: {
        const auto& list = static_cast<DHCPopDNS*>(o)->addresses;
        LogInfo("DEV9: DHCP: DNS Count %i", static_cast<int>(list.size()));
        for (const auto& a : list) LogInfo("DEV9: DHCP: DNS %s", ip_text(a).c_str());
        break;
    }
    case 12: LogInfo("DEV9: DHCP: Host Name %s", static_cast<DHCPopHostName*>(o)->text.c_str()); break;
    case 15: LogInfo("DEV9: DHCP: Domain Name %s", static_cast<DHCPopDnsName*>(o)->text.c_str()); break;
    case 28: LogInfo("DEV9: DHCP: Broadcast IP %s", ip_text(static_cast<DHCPopBCIP*>(o)->address).c_str()); break;
    case 46: {
        // Each node type is a bit of its own and is tested separately: a value of 8 logs True for
        // H-Node and False for the other three.
        const u32 v = static_cast<DHCPopNBIOSType*>(o)->value;
        LogInfo("DEV9: DHCP: NetBIOS B-Node %s", truth(v & 1));
        LogInfo("DEV9: DHCP: NetBIOS P-Node %s", truth(v & 2));
        LogInfo("DEV9: DHCP: NetBIOS M-Node %s", truth(v & 4));
        LogInfo("DEV9: DHCP: NetBIOS H-Node %s", truth(v & 8));
        break;
    }
    case 50: LogInfo("DEV9: DHCP: Requested IP %s", ip_text(static_cast<DHCPopREQIP*>(o)->address).c_str()); break;
    case 51: LogInfo("DEV9: DHCP: IP Least Time %i", static_cast<int>(static_cast<DHCPopIPLT*>(o)->value)); break;
    case 53: {
        const u32 m = static_cast<DHCPopMSG*>(o)->value;
        LogInfo("DEV9: DHCP: Message %s (%i)", message_name(m), static_cast<int>(m));
        break;
    }
    case 54: LogInfo("DEV9: DHCP: Server IP %s", ip_text(static_cast<DHCPopSERVIP*>(o)->address).c_str()); break;
    case 55: {
        // The requested codes are held as the characters of a string, one byte to a code, so its
        // size is the number of codes.
        const std::string& codes = static_cast<DHCPopREQLIST*>(o)->text;
        LogInfo("DEV9: DHCP: Request Count %i", static_cast<int>(codes.size()));
        // Where char is signed, a code above 127 would turn negative; the cast to u8 keeps 255 as
        // 255, so it is found as End.
        for (char c : codes) LogInfo("DEV9: DHCP: Requested %s (%i)", option_name(static_cast<u8>(c)), static_cast<u8>(c));
        break;
    }
    case 56: LogInfo("DEV9: DHCP: Message %s", static_cast<DHCPopMSGStr*>(o)->text.c_str()); break;
    case 57: LogInfo("DEV9: DHCP: Max Message Size %i", static_cast<int>(static_cast<DHCPopMMSGS*>(o)->value)); break;
    case 58: LogInfo("DEV9: DHCP: Renewal Time (T1) %i", static_cast<int>(static_cast<DHCPopT1*>(o)->value)); break;
    case 59: LogInfo("DEV9: DHCP: Rebinding Time (T2) %i", static_cast<int>(static_cast<DHCPopT2*>(o)->value)); break;
    case 60: LogInfo("DEV9: DHCP: Class ID %s", static_cast<DHCPopClassID*>(o)->text.c_str()); break;
    case 61: {
        // A client ID is binary and may contain zero bytes, at which %s would stop, so it is
        // printed as hex over its full size.
        const std::string& id = static_cast<DHCPopClientID*>(o)->text;
        LogInfo("DEV9: DHCP: Client ID %s", hex_bytes(reinterpret_cast<const u8*>(id.data()), id.size()).c_str());
        break;
    }
    // Pad, end and unknown codes have no value to show beyond the name and size already logged.
    default: break;
    }
}
} // namespace

// Without an adapter address hostIP becomes all zeros and is logged as 0.0.0.0. Init has to come
// before Inspect for the host line to mean anything.
void DHCP_Logger::Init(const HostAdapter* adapter) {
    hostIP = GetAdapterIP(adapter).value_or(IP_Address{});
}

void DHCP_Logger::Inspect(IP::UDP::UDP_Packet* packet) {
    // The cast is unchecked, so the packet must hold a PayloadPtr, as one parsed from received
    // bytes does.
    auto* body = static_cast<PayloadPtr*>(packet->GetPayload());
    // Parses a message of its own from the payload bytes, leaving the packet itself as it was.
    DHCP_Packet d(body->data, body->length);
    LogInfo("DEV9: DHCP: Host PC IP is %s", ip_text(hostIP).c_str());
    LogInfo("DEV9: DHCP: Op %s (%i)", d.op == 1 ? "Request" : d.op == 2 ? "Reply" : "Unknown", d.op);
    LogInfo("DEV9: DHCP: Hardware Type %s (%i)",
            d.hardwareType == 1 ? "Ethernet" : d.hardwareType == 6 ? "IEEE 802" : "Unknown", d.hardwareType);
    LogInfo("DEV9: DHCP: Hardware Address Length %i", d.hardwareAddressLength);
    LogInfo("DEV9: DHCP: Hops %i", d.hops);
    // The ID is printed as a signed number, so one of 0x80000000 or more appears negative.
    LogInfo("DEV9: DHCP: Transaction ID %i", static_cast<int>(d.transactionID));
    LogInfo("DEV9: DHCP: Seconds %i", d.seconds);
    LogInfo("DEV9: DHCP: Flags 0x%.4X", d.flags);
    LogInfo("DEV9: DHCP: Client IP %s", ip_text(d.clientIP).c_str());
    LogInfo("DEV9: DHCP: Your IP %s", ip_text(d.yourIP).c_str());
    LogInfo("DEV9: DHCP: Server IP %s", ip_text(d.serverIP).c_str());
    LogInfo("DEV9: DHCP: Gateway IP %s", ip_text(d.gatewayIP).c_str());
    // The length comes from the message and can claim up to 255 bytes, while the address field has
    // 16, so the smaller of the two is printed.
    LogInfo("DEV9: DHCP: Client Hardware Address %s",
            hex_bytes(d.clientHardwareAddress, std::min<size_t>(d.hardwareAddressLength, 16)).c_str());
    LogInfo("DEV9: DHCP: Magic Cookie 0x%.8X", d.magicCookie);
    LogInfo("DEV9: DHCP: Options Count %i", static_cast<int>(d.options.size()));
    // Options are logged in the order in which the parsed message holds them.
    for (BaseOption* o : d.options) log_option(o);
}

} // namespace InternalServers
