// The capture back end over the library's functions (CaptureLibrary.h).
#include "core/DEV9/adapters/PCAPAdapter.h"
#include "core/DEV9/adapters/CaptureLibrary.h"

#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"

#include "common/Config.h"
#include "common/Console.h"

#include <algorithm>
#include <cstring>

using namespace PacketReader;

namespace {
// IEEE 802.3's CRC-32; over a frame that carries its check sequence, without the final inversion, the
// residue 0xDEBB20E3.
u32 crc32_residue(const u8* data, int length) {
    // An empty frame returns this start value unchanged.
    u32 crc = 0xFFFFFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        // The mask 0 - (crc & 1) is all ones or zero, so the polynomial is applied only when a one
        // bit is shifted out. For the single byte 0xFF the register becomes 0xFFFFFF00, and eight
        // plain shifts give 0x00FFFFFF.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return crc;
}

// Reads four bytes with no length check of its own; callers make sure they exist. The copy also
// spares any alignment demand on p.
IP_Address ip_at(const u8* p) {
    IP_Address a;
    std::memcpy(a.bytes, p, 4);
    return a;
}
} // namespace

// pcapHandle doubles as the success flag behind isInitialised, so each failure after the capture
// is opened closes it and sets it back to null.
PCAPAdapter::PCAPAdapter() {
    const auto& cfg = EmuConfig.DEV9;
    if (!cfg.EthEnable || !LoadCaptureLibrary()) return;
    switched = cfg.EthApi == 2;
    if (!OpenCapture(CaptureDeviceName(cfg.EthDevice), switched)) {
        LogError("DEV9: Can't open Device '%s'", cfg.EthDevice.c_str());
        return;
    }
    const auto host = GetAdapterByName(cfg.EthDevice);
    const auto mac = host ? GetAdapterMAC(&*host) : std::nullopt;
    if (!host) LogError("DEV9: Failed to get adapter information");
    if (!mac) {
        LogError("DEV9: Failed to get MAC address for adapter");
        Capture::close(pcapHandle);
        pcapHandle = nullptr;
        return;
    }
    hostMAC = *mac;
    std::array<u8, 6> guest = ps2MAC;
    // The guest's last two MAC bytes are the host's, swapped: a host ending in 12:34 gives a guest
    // ending in 34:12. The first four bytes stay as they were.
    guest[4] = hostMAC[5];
    guest[5] = hostMAC[4];
    SetMACAddress(guest);
    // The filter text is built from ps2MAC, so this has to follow SetMACAddress. Bridged mode sets
    // no filter.
    if (switched && !SetCaptureFilter()) {
        Capture::close(pcapHandle);
        pcapHandle = nullptr;
        LogError("DEV9: Can't open Device '%s'", cfg.EthDevice.c_str());
        return;
    }
    // host is present here, because without it mac would be empty and the constructor would have
    // returned.
    InitInternalServer(&*host);
}

PCAPAdapter::~PCAPAdapter() {
    // The internal server's thread is stopped before the capture handle goes away.
    StopInternalServerThread();
    if (pcapHandle) Capture::close(pcapHandle);
}

bool PCAPAdapter::OpenCapture(const std::string& device, bool promiscuous) {
    LogInfo("DEV9: Opening adapter '%s'...", device.c_str());
    char error[Capture::kErrorSize] = {};
    pcapHandle = Capture::open_live(device.c_str(), 65536, promiscuous ? 1 : 0, 1, error);
    if (!pcapHandle) {
        LogError("DEV9: %s", error);
        LogError("DEV9: Unable to open the adapter. %s is not supported by pcap", device.c_str());
        return false;
    }
    // Failing to leave blocking mode is not fatal: blocking is recorded, and recv then skips the
    // base class's queue.
    if (Capture::setnonblock(pcapHandle, 1, error) == -1) {
        LogError("DEV9: Error setting non-blocking: %s", Capture::geterr(pcapHandle));
        LogError("DEV9: Continuing in blocking mode");
        blocking = true;
    } else {
        blocking = false;
    }
    const int dlt = Capture::datalink(pcapHandle);
    const char* name = Capture::datalink_val_to_name(dlt);
    LogInfo("DEV9: Device uses DLT %d: %s", dlt, name ? name : "");
    // Link type 1 is Ethernet, the only framing that the frame editors and the 14-byte header
    // arithmetic fit.
    if (dlt == 1) {
        LogInfo("DEV9: Adapter Ok.");
        return true;
    }
    LogError("ERROR: Unsupported DataLink Type (%d): %s", dlt, name ? name : "");
    Capture::close(pcapHandle);
    pcapHandle = nullptr;
    return false;
}

bool PCAPAdapter::SetCaptureFilter() {
    char filter[128];
    std::snprintf(filter, sizeof filter, "ether broadcast or ether dst %.2x:%.2x:%.2x:%.2x:%.2x:%.2x", ps2MAC[0],
                  ps2MAC[1], ps2MAC[2], ps2MAC[3], ps2MAC[4], ps2MAC[5]);
    Capture::Program program{};
    if (Capture::compile(pcapHandle, &program, filter, 1, 0xFFFFFFFF) == -1) {
        LogError("DEV9: Error calling pcap_compile: %s", Capture::geterr(pcapHandle));
        return false;
    }
    const bool set = Capture::setfilter(pcapHandle, &program) != -1;
    if (!set) LogError("DEV9: Error setting filter: %s", Capture::geterr(pcapHandle));
    // Freed whether or not the filter was installed; the handle keeps its own copy.
    Capture::freecode(&program);
    return set;
}

// Loops until a frame passes every check, so a dropped frame does not end the poll. False means
// that nothing is waiting, or that the read failed.
bool PCAPAdapter::recv(NetPacket* packet) {
    if (!pcapHandle) return false;
    if (!blocking && NetAdapter::recv(packet)) return true;
    const u8* data = nullptr;
    u32 length = 0;
    while (Capture::next(pcapHandle, &data, &length) > 0) {
        // Up to 1518 bytes are let through at this point: a full 1514-byte frame plus a 4-byte
        // check sequence. The second limit below applies after the trailer is cut.
        if (length >= 1519) {
            LogError("DEV9: Dropped jumbo frame of size: %u", length);
            continue;
        }
        std::memcpy(packet->buffer, data, length);
        packet->size = static_cast<int>(length);
        // The rewrite comes before VerifyReceived, so that check sees the guest's MAC as the
        // destination.
        if (!switched) BridgeIncoming(packet);
        if (!VerifyReceived(packet, static_cast<int>(length))) continue;
        StripTrailer(packet);
        if (packet->size >= 1515) {
            LogError("DEV9: Dropped jumbo frame of size: %u", static_cast<u32>(packet->size));
            continue;
        }
        InspectRecv(packet);
        return true;
    }
    return false;
}

bool PCAPAdapter::send(NetPacket* packet) {
    InspectSend(packet);
    // The base class gets the frame first and untouched; true means it has dealt with it.
    // BridgeOutgoing edits the buffer in place, so it must come later.
    if (NetAdapter::send(packet)) return true;
    if (!pcapHandle) return false;
    if (!switched) BridgeOutgoing(packet);
    return Capture::sendpacket(pcapHandle, packet->buffer, packet->size) == 0;
}

// Reloads only the internal server. The capture stays open, which suits ReconfigureNetwork: it
// calls this only when device and API are unchanged.
void PCAPAdapter::reloadSettings() {
    const auto host = GetAdapterByName(EmuConfig.DEV9.EthDevice);
    ReloadInternalServer(host ? &*host : nullptr);
}

void PCAPAdapter::BridgeIncoming(NetPacket* packet) {
    EthernetFrameEditor frame(packet);
    PayloadPtrEditor* body = frame.GetPayload();
    const u32 learned = learnedPs2IP;
    if (frame.GetProtocol() == kEtherTypeIPv4) {
        // The IPv4 destination is at bytes 16 to 19, hence the minimum of 20. Frames for other
        // addresses keep their MAC.
        if (body->length >= 20 && ip_at(body->data + 16).integer() == learned) frame.SetDestinationMAC(ps2MAC.data());
    } else if (frame.GetProtocol() == kEtherTypeARP) {
        ARP::ARP_PacketEditor arp(body);
        const u8* target = arp.TargetProtocolAddress();
        if (target && arp.ProtocolAddressSize() == 4 && ip_at(target).integer() == learned) {
            frame.SetDestinationMAC(ps2MAC.data());
            // ARP repeats the MAC inside its body, so the header and the body are both changed;
            // otherwise the guest would find the host's address there.
            if (u8* hw = arp.TargetHardwareAddress(); hw && arp.HardwareAddressSize() == 6) std::memcpy(hw, ps2MAC.data(), 6);
        }
    }
}

void PCAPAdapter::BridgeOutgoing(NetPacket* packet) {
    EthernetFrameEditor frame(packet);
    PayloadPtrEditor* body = frame.GetPayload();
    if (frame.GetProtocol() == kEtherTypeIPv4) {
        // The source address of each outgoing packet, at bytes 12 to 15, is what BridgeIncoming
        // later matches on.
        if (body->length >= 20) learnedPs2IP = ip_at(body->data + 12).integer();
    } else if (frame.GetProtocol() == kEtherTypeARP) {
        ARP::ARP_PacketEditor arp(body);
        if (const u8* sender = arp.SenderProtocolAddress(); sender && arp.ProtocolAddressSize() == 4)
            learnedPs2IP = ip_at(sender).integer();
        if (u8* hw = arp.SenderHardwareAddress(); hw && arp.HardwareAddressSize() == 6) std::memcpy(hw, hostMAC.data(), 6);
    }
    frame.SetSourceMAC(hostMAC.data());
}

void PCAPAdapter::StripTrailer(NetPacket* packet) {
    EthernetFrameEditor frame(packet);
    // Frames sent by the host adapter itself keep their captured length.
    if (std::equal(hostMAC.begin(), hostMAC.end(), frame.GetSourceMAC())) return;
    PayloadPtrEditor* body = frame.GetPayload();
    int payload = -1;
    if (frame.GetProtocol() == kEtherTypeIPv4 && body->length >= 4)
        payload = body->data[2] << 8 | body->data[3];
    else if (frame.GetProtocol() == kEtherTypeARP && body->length >= 8)
        payload = ARP::ARP_PacketEditor(body).GetLength();
    if (payload >= 0) {
        // Keeps the 46-byte Ethernet minimum but never grows the frame. A 40-byte IPv4 packet in a
        // 50-byte body gives min(50, max(40, 46)) = 46, so the size becomes 60 and four trailing
        // bytes go.
        packet->size = 14 + std::min(body->length, std::max(payload, 46));
    } else if (packet->size >= 18 && crc32_residue(packet->buffer, packet->size) == 0xDEBB20E3) {
        packet->size -= 4;
    }
}
