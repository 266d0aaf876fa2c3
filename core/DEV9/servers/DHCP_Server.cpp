// The internal DHCP server. Mismatches between a request and the configuration are only reported: the
// reply always carries the server's own configuration.
#include "core/DEV9/servers/DHCP_Server.h"

#include "core/DEV9/packets/DHCP_Packet.h"

#include "common/Config.h"
#include "common/Console.h"

#include <vector>

namespace InternalServers {
using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::UDP::DHCP;
using PacketReader::IP::UDP::UDP_Packet;

namespace {
enum DnsMode { Manual = 0, Auto = 1, Internal = 2 };

IP_Address from_setting(const std::array<u8, 4>& a) {
    IP_Address ip;
    std::memcpy(ip.bytes, a.data(), 4);
    return ip;
}
// Auto gives a zero address here, which SelectDNSServers then fills in from the adapter if it can.
IP_Address mode_address(s32 mode, const std::array<u8, 4>& manual) {
    if (mode == Internal) return InternalIP();
    if (mode == Manual) return from_setting(manual);
    return {};
}
} // namespace

// Works out the configuration that Send hands out. A nonzero argument wins over the settings; for
// the mask and gateway the settings then choose between the adapter's value and a manual one. A
// zero address stands for not set throughout.
void DHCP_Server::Init(const HostAdapter* adapter, IP_Address ps2, IP_Address mask, IP_Address gw) {
    const auto& cfg = EmuConfig.DEV9;
    // Clears what an earlier Init left, since some paths below assign nothing, such as an
    // automatic gateway when the adapter has none.
    gateway = broadcastIP = dns1 = dns2 = netmask = {};
    ps2IP = ps2.integer() ? ps2 : from_setting(cfg.PS2IP);
    if (mask.integer())
        netmask = mask;
    else
        netmask = cfg.AutoMask ? GetAdapterMask(adapter) : from_setting(cfg.Mask);
    if (gw.integer()) {
        gateway = gw;
    } else if (cfg.AutoGateway) {
        const auto gateways = GetAdapterGateways(adapter);
        if (!gateways.empty()) gateway = gateways.front();
    } else {
        gateway = from_setting(cfg.Gateway);
    }
    dns1 = mode_address(cfg.ModeDNS1, cfg.DNS1);
    dns2 = mode_address(cfg.ModeDNS2, cfg.DNS2);
    // Must follow the two mode_address calls: it overwrites the Auto entries and may move DNS2
    // into an empty DNS1.
    SelectDNSServers(adapter);
    if (netmask.integer())
        for (int i = 0; i < 4; ++i) broadcastIP.bytes[i] = static_cast<u8>(ps2IP.bytes[i] | ~netmask.bytes[i]);
}

void DHCP_Server::SelectDNSServers(const HostAdapter* adapter) {
    const auto& cfg = EmuConfig.DEV9;
    const std::vector<IP_Address> list = GetAdapterDNS(adapter);
    // With both entries on Auto they take the adapter's first and second server; with only one
    // server DNS2 stays zero.
    if (cfg.ModeDNS1 == Auto && !list.empty()) {
        dns1 = list[0];
        if (list.size() >= 2 && cfg.ModeDNS2 == Auto) dns2 = list[1];
    } else if (cfg.ModeDNS2 == Auto && !list.empty()) {
        // DNS1 is not automatic here, so DNS2 takes the adapter's second server, or the first if
        // there is no other.
        dns2 = list.size() >= 2 ? list[1] : list[0];
    }
    // Send offers DNS servers only when DNS1 is set, so a lone DNS2 has to move up to be offered
    // at all.
    if (dns1.integer() == 0 && dns2.integer() != 0) {
        LogError("DHCP: DNS1 is zero, but DNS2 is valid, using DNS2 as DNS1");
        dns1 = dns2;
        dns2 = {};
    }
}

// Reads the request's options, then builds one reply and queues it for Recv. A release only ends a
// lease, so it gets no reply.
bool DHCP_Server::Send(UDP_Packet* packet) {
    auto* body = static_cast<PayloadPtr*>(packet->GetPayload());
    DHCP_Packet request(body->data, body->length);
    // One day in seconds, used unless the client asks for a lease time of its own, which is then
    // granted as it stands.
    u32 leaseTime = 86400;
    int message = -1;
    std::vector<u8> requests;
    for (BaseOption* o : request.options) {
        switch (o->GetCode()) {
        case 0: case 12: case 56: case 60: case 61: case 255: break;
        case 1:
            if (static_cast<DHCPopSubnet*>(o)->address != netmask) LogError("DHCP: SubnetMask missmatch");
            break;
        case 3: {
            const auto& routers = static_cast<DHCPopRouter*>(o)->addresses;
            if (routers.size() != 1) LogError("DHCP: Routers count missmatch");
            if (!routers.empty() && routers[0] != gateway) LogError("DHCP: RouterIP missmatch");
            break;
        }
        case 6: {
            const auto& servers = static_cast<DHCPopDNS*>(o)->addresses;
            // DNS2 counts only when DNS1 is set, in step with the list built for the reply further
            // down.
            const size_t expected = dns1.integer() ? (dns2.integer() ? 2 : 1) : 0;
            if (servers.size() != expected) LogError("DHCP: DNS count missmatch");
            if ((!servers.empty() && servers[0] != dns1) || (servers.size() >= 2 && servers[1] != dns2))
                LogError("DHCP: DNS missmatch");
            break;
        }
        case 50:
            if (static_cast<DHCPopREQIP*>(o)->address != ps2IP) LogError("DHCP: ReqIP missmatch");
            break;
        case 51: leaseTime = static_cast<DHCPopIPLT*>(o)->value; break;
        case 53: message = static_cast<int>(static_cast<DHCPopMSG*>(o)->value); break;
        case 54:
            if (static_cast<DHCPopSERVIP*>(o)->address != InternalIP()) LogError("DHCP: ServIP missmatch");
            break;
        case 55: {
            const std::string& codes = static_cast<DHCPopREQLIST*>(o)->text;
            // Replaces any earlier list, so the last one in a message decides. Converting to u8
            // brings codes above 127 back to their positive values.
            requests.assign(codes.begin(), codes.end());
            break;
        }
        // Kept in the server, not in this call, so later replies use the limit too until another
        // message changes it.
        case 57: maxMessageSize = static_cast<u16>(static_cast<DHCPopMMSGS*>(o)->value); break;
        default: LogError("DHCP: Got Unhandled Option %d", o->GetCode()); break;
        }
    }
    if (message == DHCP_RELEASE) return true;

    auto* reply = new DHCP_Packet();
    reply->op = 2;
    reply->hardwareType = request.hardwareType;
    reply->hardwareAddressLength = request.hardwareAddressLength;
    // The client matches a reply to its request by this ID, so it has to be sent back unchanged.
    reply->transactionID = request.transactionID;
    reply->magicCookie = request.magicCookie;
    reply->yourIP = ps2IP;
    reply->serverIP = InternalIP();
    std::memcpy(reply->clientHardwareAddress, request.clientHardwareAddress, 6);
    if (message == DHCP_DISCOVER || message == DHCP_REQUEST) {
        // A discover is answered with an offer and a request with an acknowledgement; both carry
        // the same configuration.
        reply->options.push_back(new DHCPopMSG(message == DHCP_DISCOVER ? DHCP_OFFER : DHCP_ACK));
        // Answers follow the order of the client's list, and only listed codes are considered. A
        // gateway or DNS server that is not set is left out instead of being sent as zero.
        for (u8 code : requests) {
            switch (code) {
            case 1: reply->options.push_back(new DHCPopSubnet(netmask)); break;
            case 3:
                if (gateway.integer()) reply->options.push_back(new DHCPopRouter({gateway}));
                break;
            case 6:
                if (dns1.integer()) {
                    std::vector<IP_Address> servers{dns1};
                    if (dns2.integer()) servers.push_back(dns2);
                    reply->options.push_back(new DHCPopDNS(servers));
                }
                break;
            case 15: reply->options.push_back(new DHCPopDnsName("ZAMRIX")); break;
            case 28: reply->options.push_back(new DHCPopBCIP(broadcastIP)); break;
            case 50: reply->options.push_back(new DHCPopREQIP(ps2IP)); break;
            // The message type and server address are added outside this loop, so answering them
            // here would send them twice.
            case 53: case 54: break;
            default: LogError("DHCP: Got Unhandled Request %d", code); break;
            }
        }
        reply->options.push_back(new DHCPopIPLT(leaseTime));
    }
    reply->options.push_back(new DHCPopSERVIP(InternalIP()));
    // The end option closes the list, so anything further has to be pushed before it.
    reply->options.push_back(new DHCPopEND());
    reply->maxLength = maxMessageSize;

    // The datagram takes ownership of the reply and deletes it with itself.
    auto udp = std::make_unique<UDP_Packet>(reply);
    udp->sourcePort = 67;
    udp->destinationPort = 68;
    replies.Push(std::move(udp));
    // Called after the push, so a callback that goes straight to Recv finds the reply waiting.
    if (callback) callback();
    return true;
}

} // namespace InternalServers
