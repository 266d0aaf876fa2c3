#pragma once
// The "Sockets" back end: a small NAT router inside the emulator. The guest sees one gateway, 192.0.2.1,
// whose MAC answers every ARP request but those for the guest's own address; the internal DHCP server
// (always on) gives it 192.0.2.100/24; every ping, TCP connection and UDP flow is a session owning its host
// sockets, and the receive side polls the sessions for the guest's next frame. Needs no capture driver.

#include "core/DEV9/adapters/AdapterEntry.h"
#include "core/DEV9/sessions/ConnectionTable.h"
#include "core/DEV9/sessions/GuestQueue.h"
#include "core/DEV9/smap/NetAdapter.h"
#include "core/DEV9/smap/ReadyFrames.h"

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace PacketReader {
class EthernetFrame;
namespace IP {
class IP_Packet;
}
} // namespace PacketReader

namespace Sessions {
class UDP_FixedPort;
}

class SocketAdapter : public NetAdapter {
public:
    enum AdapterOption { ForceDHCP = 1, ForceIP = 2, ForceMask = 4, ForceGateway = 8 };

    SocketAdapter();
    ~SocketAdapter() override;

    bool blocks() override { return false; }
    bool isInitialised() override { return initialised; }
    bool recv(NetPacket* packet) override;
    bool readAhead() override;
    bool send(NetPacket* packet) override;
    void resetConnections() override;
    void reloadSettings() override;

    static std::vector<AdapterEntry> GetAdapters();
    static int GetAdapterOptions() { return ForceDHCP | ForceIP | ForceMask | ForceGateway; }
    // The sessions' frames made ahead while the receive side is full: about another FIFO's worth.
    static constexpr int kReadyFrames = 12;

    // Live sessions, fixed UDP ports included.
    size_t SessionCount();

private:
    using Key = Sessions::ConnectionKey;
    using Session = Sessions::BaseSession;

    // The next session's frame for the guest, made into `packet`; under recvMutex.
    bool RecvFromSessions(NetPacket* packet);
    bool SendIP(PacketReader::IP::IP_Packet* packet);
    bool SendICMP(Key key, PacketReader::IP::IP_Packet* packet);
    bool SendTCP(Key key, PacketReader::IP::IP_Packet* packet);
    bool SendUDP(Key key, PacketReader::IP::IP_Packet* packet);
    int SendToConnection(const Key& key, PacketReader::IP::IP_Packet* packet);
    Sessions::UDP_FixedPort* FindFixedPort(u16 port);
    std::vector<Key> GetConnectionKeys();
    // The same into `keys`, whose room is kept from call to call.
    void GetConnectionKeys(std::vector<Key>& keys);
    void Insert(std::unique_ptr<Session> session);
    void OnConnectionClosed(Session* session);
    void OnFixedPortClosed(Session* session);
    // Out of the table into the delete queue of the thread that closed it; false when it was not there.
    bool Retire(Session* session);
    void DestroyQueued(std::vector<std::unique_ptr<Session>>& queue, std::mutex& queueMutex, std::mutex& pathMutex);
    bool BroadcastAddress(IP_Address address);

    Sessions::GuestQueue<std::unique_ptr<PacketReader::EthernetFrame>> arpReplies;
    bool socketLayerStarted = false;
    bool initialised = false;
    IP_Address adapterIP;
    Sessions::ConnectionTable table;
    std::shared_mutex fixedUDPPortsLock;
    std::unordered_map<u16, Sessions::UDP_FixedPort*> fixedUDPPorts;
    std::thread::id creatorThreadId;
    // Each delete queue has a lock of its own: a session may close on a thread that is neither path's.
    std::mutex deleteQueueSendMutex;
    std::vector<std::unique_ptr<Session>> deleteQueueSend;
    std::mutex deleteQueueRecvMutex;
    std::vector<std::unique_ptr<Session>> deleteQueueRecv;
    std::mutex recvMutex;
    // The receive path's list of sessions to ask, under recvMutex.
    std::vector<Key> recvKeys;
    // Under recvMutex.
    ReadyFrames<kReadyFrames> readyFrames;
    std::mutex sendMutex;
};
