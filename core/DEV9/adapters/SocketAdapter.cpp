// The socket back end: the guest's frames to sessions by flow, the sessions' payloads back as frames, and
// the sessions' ends, destroyed once neither path can be inside them.
#include "core/DEV9/adapters/SocketAdapter.h"

#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"
#include "core/DEV9/sessions/HostSocket.h"
#include "core/DEV9/sessions/ICMP_Session.h"
#include "core/DEV9/sessions/TCP_Session.h"
#include "core/DEV9/sessions/UDP_FixedPort.h"
#include "core/DEV9/sessions/UDP_Session.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/Host.h"

#include <chrono>

using namespace PacketReader;
using namespace PacketReader::IP;
using namespace Sessions;
using PacketReader::ARP::ARP_Packet;

namespace {
IP_Address address(u8 a, u8 b, u8 c, u8 d) {
    IP_Address ip;
    ip.bytes[0] = a, ip.bytes[1] = b, ip.bytes[2] = c, ip.bytes[3] = d;
    return ip;
}

// The guest's address: the internal host's with the last byte 100.
IP_Address guest_address() {
    IP_Address ip = NetAdapter::internalIP();
    ip.bytes[3] = 100;
    return ip;
}

// "Auto" lets the host choose; any other value is an adapter identifier. With log false a failure
// is silent, as reloadSettings wants.
std::optional<HostAdapter> chosen_adapter(bool log) {
    const std::string& device = EmuConfig.DEV9.EthDevice;
    if (device == "Auto") {
        auto a = GetAdapterAuto();
        if (!a && log) LogError("DEV9: Socket: Auto Selection Failed, Check You Connection or Manually Specify Adapter");
        return a;
    }
    auto a = GetAdapterByName(device);
    if (!a && log) LogError("DEV9: Socket: Failed to Get Adapter");
    return a;
}

// Parses the payload bytes again as a T. The cast requires a payload that points into a received
// buffer, as in packets parsed by send. The callers read just the ports from the result and give
// the session the original payload.
template <typename T>
T segment_of(IP_Packet* packet) {
    auto* raw = static_cast<IP_PayloadPtr*>(packet->GetPayload());
    return T(raw->data, raw->length);
}
} // namespace

// initialised is set last, so an early return leaves the adapter to be discarded by GetNetAdapter.
SocketAdapter::SocketAdapter() {
    const auto host = chosen_adapter(true);
    if (!host) return;
    // With "Auto", adapterIP keeps its default instead of naming one adapter's address.
    if (EmuConfig.DEV9.EthDevice != "Auto") {
        const auto ip = GetAdapterIP(&*host);
        if (!ip) {
            LogError("DEV9: Socket: Failed To Get Adapter IP");
            return;
        }
        adapterIP = *ip;
    }
    InitInternalServer(&*host, true, guest_address(), address(255, 255, 255, 0), internalIP());
    // A missing MAC is only logged: the guest then keeps the default address and the adapter still
    // works.
    if (const auto mac = GetAdapterMAC(&*host)) {
        std::array<u8, 6> guest = ps2MAC;
        guest[4] = (*mac)[5];
        guest[5] = (*mac)[4];
        SetMACAddress(guest);
    } else {
        LogError("DEV9: Socket: Failed to get MAC address for adapter");
    }
    if (const int rc = StartSocketLayer(); rc != 0) {
        LogError("DEV9: WSAStartup failed with error: %d\n", rc);
        return;
    }
    socketLayerStarted = true;
    // Retire takes this thread for the sending one, so the adapter has to be built on the thread
    // that later calls send.
    creatorThreadId = std::this_thread::get_id();
    initialised = true;
}

// StopNetwork joins the receive thread before it drops the adapter, so no recv is running here.
// The sessions are destroyed before the socket layer they use is stopped.
SocketAdapter::~SocketAdapter() {
    const std::vector<Key> keys = GetConnectionKeys();
    LogDev("DEV9: Socket: Closing %d Connections", static_cast<int>(keys.size()));
    {
        std::unique_lock lock(table.lock);
        table.connections.clear();
    }
    {
        std::unique_lock lock(fixedUDPPortsLock);
        // These are plain pointers to sessions the table owned, and clearing the table has already
        // destroyed them.
        fixedUDPPorts.clear();
    }
    LogDev("DEV9: Socket: Found %d Connections in send delete queue", static_cast<int>(deleteQueueSend.size()));
    LogDev("DEV9: Socket: Found %d Connections in recv delete queue", static_cast<int>(deleteQueueRecv.size()));
    deleteQueueSend.clear();
    deleteQueueRecv.clear();
    arpReplies.Drain([](auto&&) {});
    if (socketLayerStarted) StopSocketLayer();
}

std::vector<AdapterEntry> SocketAdapter::GetAdapters() {
    // Only the label is translated. The stored identifier stays the literal "Auto" that
    // chosen_adapter compares with.
    std::vector<AdapterEntry> out{{4, Host::TranslateStdString("DEV9", "Auto"), "Auto"}};
    for (const HostAdapter& a : ListHostAdapters())
        if (!a.loopback && a.up) out.push_back({4, a.friendlyName, a.name});
    return out;
}

// Refreshes the internal server only; adapterIP and the open sessions stay as they are.
void SocketAdapter::reloadSettings() {
    const auto host = chosen_adapter(false);
    ReloadInternalServer(host ? &*host : nullptr, true, guest_address(), address(255, 255, 255, 0), internalIP());
}

size_t SocketAdapter::SessionCount() {
    std::shared_lock lock(table.lock);
    // Bound fixed UDP ports are in the same table, so they count as well.
    return table.connections.size();
}

bool SocketAdapter::send(NetPacket* packet) {
    InspectSend(packet);
    // Frames the base class handles end here and never reach a session.
    if (NetAdapter::send(packet)) return true;
    bool result = true;
    EthernetFrame frame(packet);
    auto* body = static_cast<PayloadPtr*>(frame.GetPayload());
    switch (frame.protocol) {
    case kEtherTypeIPv4: {
        IP_Packet ip(body->data, body->length);
        result = SendIP(&ip);
        break;
    }
    case kEtherTypeARP: {
        ARP_Packet arp(body->data, body->length);
        const IP_Address guest = dhcpServer.ps2IP;
        const bool for_guest = arp.targetProtocolAddress.size() == 4 &&
                               std::equal(guest.bytes, guest.bytes + 4, arp.targetProtocolAddress.begin());
        // A reply carries 6- and 4-byte addresses; a request of other sizes has none to give.
        const bool ipv4_sizes = arp.hardwareAddressSize == 6 && arp.protocolAddressSize == 4;
        // Every IPv4 address except the guest's own is answered with the internal host's MAC, so
        // the guest addresses all its traffic to this adapter. A guest asking for its own address
        // gets silence, as an answer would look like a conflict.
        if (arp.protocol == kEtherTypeIPv4 && arp.op == 1 && ipv4_sizes && !for_guest) {
            auto* reply = new ARP_Packet(6, 4);
            reply->hardwareType = arp.hardwareType;
            reply->protocol = arp.protocol;
            reply->op = 2;
            reply->senderHardwareAddress.assign(internalMAC.begin(), internalMAC.end());
            reply->senderProtocolAddress = arp.targetProtocolAddress;
            reply->targetHardwareAddress = arp.senderHardwareAddress;
            reply->targetProtocolAddress = arp.senderProtocolAddress;
            auto out = std::make_unique<EthernetFrame>(reply);
            std::memcpy(out->destinationMAC, ps2MAC.data(), 6);
            std::memcpy(out->sourceMAC, internalMAC.data(), 6);
            out->protocol = kEtherTypeARP;
            // Only queued here; recv writes it to the guest on its next poll.
            arpReplies.Push(std::move(out));
        }
        break;
    }
    case 0:
    case 0x0C00: break;
    default:
        LogError("DEV9: Socket: Unkown EtherframeType %X", frame.protocol);
        result = false;
        break;
    }
    // Runs after SendIP has released sendMutex. Taking recvMutex while still holding it could
    // deadlock with the receive path, which locks the two the other way round.
    DestroyQueued(deleteQueueSend, deleteQueueSendMutex, recvMutex);
    return result;
}

bool SocketAdapter::SendIP(IP_Packet* packet) {
    if (!packet->VerifyChecksum()) {
        LogError("DEV9: Socket: IP packet with bad CSUM");
        return false;
    }
    // Held for the whole dispatch: the receive path destroys its closed sessions only under this
    // mutex, so session pointers used below stay valid.
    std::lock_guard lock(sendMutex);
    Key key;
    key.ip = packet->destinationIP;
    key.protocol = packet->protocol;
    switch (packet->protocol) {
    case kProtocolICMP: return SendICMP(key, packet);
    case 2: LogError("DEV9: Socket: IGMP Packets not supported in socket mode"); return false;
    case kProtocolTCP: return SendTCP(key, packet);
    case kProtocolUDP: return SendUDP(key, packet);
    default: LogError("DEV9: Socket: Unkown IPv4 Protocol %X", packet->protocol); return false;
    }
}

void SocketAdapter::Insert(std::unique_ptr<Session> session) {
    const Key key = session->key;
    std::unique_lock lock(table.lock);
    // Assigning over a present key would destroy the old session on the spot, past the delete
    // queues. Callers therefore look for an existing one first.
    table.connections[key] = std::move(session);
}

// The key has no ports, so all ICMP traffic to one address shares one session. The cast relies on
// the protocol being part of the key.
bool SocketAdapter::SendICMP(Key key, IP_Packet* packet) {
    if (auto* existing = static_cast<ICMP_Session*>(table.Find(key)))
        return existing->SendPacket(packet->GetPayload(), packet);
    LogDev("DEV9: Socket: Creating New ICMP Connection");
    auto session = std::make_unique<ICMP_Session>(key, adapterIP, table);
    session->AddClosedHandler([this](Session* s) { OnConnectionClosed(s); });
    session->remoteIP = packet->destinationIP;
    session->guestIP = dhcpServer.ps2IP;
    // The pointer is taken before ownership moves to the table. It stays good even if the session
    // closes meanwhile, since closed sessions wait in a queue.
    ICMP_Session* raw = session.get();
    Insert(std::move(session));
    return raw->SendPacket(packet->GetPayload(), packet);
}

// Three results: -1 for no such session, 0 for a failed send, 1 for success. Callers create a
// session only on -1, so a failed send does not open a second one.
int SocketAdapter::SendToConnection(const Key& key, IP_Packet* packet) {
    Session* session = table.Find(key);
    if (!session) return -1;
    return session->Send(packet->GetPayload()) ? 1 : 0;
}

bool SocketAdapter::SendTCP(Key key, IP_Packet* packet) {
    const auto segment = segment_of<TCP::TCP_Packet>(packet);
    key.ps2Port = segment.sourcePort;
    key.srvPort = segment.destinationPort;
    if (const int sent = SendToConnection(key, packet); sent >= 0) return sent == 1;
    LogInfo("DEV9: Socket: Creating New TCP Connection to %d", key.srvPort);
    auto session = std::make_unique<TCP_Session>(key, adapterIP);
    session->AddClosedHandler([this](Session* s) { OnConnectionClosed(s); });
    session->remoteIP = packet->destinationIP;
    session->guestIP = dhcpServer.ps2IP;
    TCP_Session* raw = session.get();
    Insert(std::move(session));
    return raw->Send(packet->GetPayload());
}

bool SocketAdapter::BroadcastAddress(IP_Address a) {
    return a.integer() == 0xFFFFFFFF || a == dhcpServer.broadcastIP;
}

// Uses an existing flow first. Otherwise it finds or binds the fixed port for the guest's source
// port and derives a client session from it, so several destinations can share one port.
bool SocketAdapter::SendUDP(Key key, IP_Packet* packet) {
    const auto datagram = segment_of<UDP::UDP_Packet>(packet);
    key.ps2Port = datagram.sourcePort;
    key.srvPort = datagram.destinationPort;
    if (const int sent = SendToConnection(key, packet); sent >= 0) return sent == 1;

    UDP_FixedPort* fixed = FindFixedPort(key.ps2Port);
    if (!fixed) {
        LogInfo("DEV9: Socket: Binding UDP fixed port %d", key.ps2Port);
        // The server address and port are left at their defaults, which keeps this key apart from
        // those of the client flows.
        Key fixedKey;
        fixedKey.protocol = kProtocolUDP;
        fixedKey.ps2Port = key.ps2Port;
        auto port = std::make_unique<UDP_FixedPort>(fixedKey, adapterIP, key.ps2Port);
        port->AddClosedHandler([this](Session* s) { OnFixedPortClosed(s); });
        port->guestIP = dhcpServer.ps2IP;
        fixed = port.get();
        Insert(std::move(port));
        {
            std::unique_lock lock(fixedUDPPortsLock);
            fixedUDPPorts[key.ps2Port] = fixed;
        }
        // Init runs once the port is in both maps, so a close reported from inside it finds the
        // entries to remove. Even then fixed stays usable below, because a retired session is
        // destroyed only later.
        fixed->Init();
    }
    LogInfo("DEV9: Socket: Creating New UDP Connection from fixed port %d to %d", key.ps2Port, key.srvPort);
    const IP_Address to = packet->destinationIP;
    // The mask picks multicast, first bytes 224 to 239: 239 is 0xEF and gives 0xE0, while 255
    // gives 0xF0 and does not match.
    std::unique_ptr<UDP_Session> session(fixed->NewClientSession(key, BroadcastAddress(to), (to.bytes[0] & 0xF0) == 0xE0));
    if (!session) {
        LogError("DEV9: Socket: Failed to Create New UDP Connection from fixed port");
        LogInfo("DEV9: Socket: Retrying with dynamic port to %d", key.srvPort);
        // Falls back to a session of its own when the fixed port cannot provide one.
        session = std::make_unique<UDP_Session>(key, adapterIP);
    }
    session->AddClosedHandler([this](Session* s) { OnConnectionClosed(s); });
    session->remoteIP = packet->destinationIP;
    session->guestIP = dhcpServer.ps2IP;
    UDP_Session* raw = session.get();
    Insert(std::move(session));
    return raw->Send(packet->GetPayload());
}

UDP_FixedPort* SocketAdapter::FindFixedPort(u16 port) {
    std::shared_lock lock(fixedUDPPortsLock);
    const auto it = fixedUDPPorts.find(port);
    return it == fixedUDPPorts.end() ? nullptr : it->second;
}

std::vector<SocketAdapter::Key> SocketAdapter::GetConnectionKeys() {
    std::vector<Key> keys;
    GetConnectionKeys(keys);
    return keys;
}

// Refills the caller's vector, so a repeated poll can reuse its storage.
void SocketAdapter::GetConnectionKeys(std::vector<Key>& keys) {
    keys.clear();
    std::shared_lock lock(table.lock);
    keys.reserve(table.connections.size());
    for (const auto& [key, session] : table.connections) keys.push_back(key);
}

// Sources are asked in order: the base class, ARP replies, frames made ahead, then the sessions.
// Frames made ahead go before new ones, which keeps each flow in order.
bool SocketAdapter::recv(NetPacket* packet) {
    if (NetAdapter::recv(packet)) return true;
    bool result = false;
    if (auto arp = arpReplies.Pop()) {
        (*arp)->WritePacket(packet);
        InspectRecv(packet);
        result = true;
    } else {
        std::lock_guard lock(recvMutex);
        // Both sources yield frames that RecvFromSessions has already passed to InspectRecv, so
        // that call is not repeated here.
        result = readyFrames.Pop(packet) || RecvFromSessions(packet);
    }
    // Outside the recvMutex block on purpose, since this takes sendMutex.
    DestroyQueued(deleteQueueRecv, deleteQueueRecvMutex, sendMutex);
    return result;
}

// Builds one session frame directly in the queue's free slot and commits it with Push only if one
// was made. False, for a full queue or idle sessions, ends the receive thread's loop.
bool SocketAdapter::readAhead() {
    bool made = false;
    {
        std::lock_guard lock(recvMutex);
        if (readyFrames.Full()) return false;
        made = RecvFromSessions(&readyFrames.Back());
        if (made) readyFrames.Push();
    }
    DestroyQueued(deleteQueueRecv, deleteQueueRecvMutex, sendMutex);
    return made;
}

bool SocketAdapter::RecvFromSessions(NetPacket* packet) {
    // Works on a copy of the keys so the table is not locked during Recv. A session that closes
    // inside Recv reaches Retire, which needs that lock exclusively. recvKeys is shared, so
    // callers must hold recvMutex.
    GetConnectionKeys(recvKeys);
    for (const Key& key : recvKeys) {
        Session* session = table.Find(key);
        // A session may have been retired since the keys were copied.
        if (!session) continue;
        SessionRecvResult r = session->Recv();
        if (!r.ok) continue;
        // Ethernet header, IPv4 header without options, and payload: a TCP segment of 1480 bytes
        // gives 14 + 20 + 1480 = 1514.
        const int frame = 14 + 20 + r.payload->GetLength();
        if (frame > kNetPacketBufferSize) {
            // Larger than the guest's packet buffer: never written past it.
            LogError("DEV9: Socket: Dropped a %d-byte frame for the guest, larger than %d bytes", frame,
                     kNetPacketBufferSize);
            continue;
        }
        WriteToGuest(r.payload.release(), r.source, session->guestIP, packet);
        InspectRecv(packet);
        return true;
    }
    return false;
}

void SocketAdapter::resetConnections() {
    {
        // As on the send path: the receive side destroys what it closed only under this lock.
        std::lock_guard lock(sendMutex);
        const std::vector<Key> keys = GetConnectionKeys();
        LogDev("DEV9: Socket: Reset %d Connections", static_cast<int>(keys.size()));
        for (const Key& key : keys)
            if (Session* session = table.Find(key)) session->Reset();
    }
    {
        // Frames made ahead belong to the connections just reset.
        std::lock_guard lock(recvMutex);
        readyFrames.Clear();
    }
    // Both blocks above have let go of their locks, so recvMutex can be taken again here.
    DestroyQueued(deleteQueueSend, deleteQueueSendMutex, recvMutex);
}

// Moves a closed session from the table to the delete queue of the current thread. It is not
// destroyed here because the close handler may run from inside one of its own methods. False means
// that it was already retired or that its key now belongs to another session.
bool SocketAdapter::Retire(Session* session) {
    std::unique_ptr<Session> owned;
    {
        std::unique_lock lock(table.lock);
        const auto it = table.connections.find(session->key);
        if (it == table.connections.end() || it->second.get() != session) return false;
        owned = std::move(it->second);
        table.connections.erase(it);
    }
    // Each path empties its own queue after leaving its sessions, and waits for the other path's
    // mutex before destroying anything.
    if (std::this_thread::get_id() == creatorThreadId) {
        std::lock_guard lock(deleteQueueSendMutex);
        deleteQueueSend.push_back(std::move(owned));
    } else {
        std::lock_guard lock(deleteQueueRecvMutex);
        deleteQueueRecv.push_back(std::move(owned));
    }
    return true;
}

void SocketAdapter::OnConnectionClosed(Session* session) {
    // Copied first, because after Retire the session belongs to a delete queue.
    const Key key = session->key;
    if (!Retire(session)) return;
    switch (key.protocol) {
    case 1:
    case 2: LogInfo("DEV9: Socket: Closed Dead ICMP Connection"); break;
    case 6: LogInfo("DEV9: Socket: Closed Dead TCP Connection to %d", key.srvPort); break;
    case 17: LogInfo("DEV9: Socket: Closed Dead UDP Connection to %d", key.srvPort); break;
    default: LogInfo("DEV9: Socket: Closed Dead Unk Connection"); break;
    }
}

void SocketAdapter::OnFixedPortClosed(Session* session) {
    const u16 port = session->key.ps2Port;
    if (!Retire(session)) return;
    {
        std::unique_lock lock(fixedUDPPortsLock);
        // Without this entry the next datagram from that port binds it afresh.
        fixedUDPPorts.erase(port);
    }
    LogInfo("DEV9: Socket: Unbound fixed port %d", port);
}

// queue holds what the calling path closed, and pathMutex is the other path's lock. The caller
// must have left its own path and hold neither path's mutex.
void SocketAdapter::DestroyQueued(std::vector<std::unique_ptr<Session>>& queue, std::mutex& queueMutex,
                                  std::mutex& pathMutex) {
    std::vector<std::unique_ptr<Session>> doomed;
    {
        std::lock_guard lock(queueMutex);
        if (queue.empty()) return;
        // Swapped out so that queueMutex is free again before the wait for pathMutex and the
        // destructors run. A session retired meanwhile simply waits for the next call.
        doomed.swap(queue);
    }
    // Once this is held, the other path is not inside any session, and it can no longer find these
    // in the table.
    std::lock_guard lock(pathMutex);
    doomed.clear();
}
