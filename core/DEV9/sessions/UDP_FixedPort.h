#pragma once
// One guest UDP source port bound to the same host port, shared by a child session per destination, so
// that a peer sees the guest's port and can answer it; a datagram goes to the first child that accepts
// its sender.

#include "core/DEV9/sessions/BaseSession.h"
#include "core/DEV9/sessions/HostSocket.h"
#include "core/DEV9/sessions/UDP_Session.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace Sessions {

class UDP_FixedPort : public BaseSession {
public:
    UDP_FixedPort(ConnectionKey key, IP_Address adapterIP, u16 port);
    ~UDP_FixedPort() override;

    // Opens and binds the host socket; the port closes at once when that fails.
    void Init();
    SessionRecvResult Recv() override;
    // The fixed port never forwards guest data; its children do.
    bool Send(PacketReader::IP::IP_Payload*) override { return false; }
    void Reset() override;

    // A new child on this port's socket; null when the port is closed.
    UDP_Session* NewClientSession(ConnectionKey key, bool broadcast, bool multicast);

    const u16 port;

private:
    void RemoveChild(UDP_Session* child);

    std::atomic<bool> open{false};
    HostSocket hostSocket;
    std::mutex childrenMutex;
    std::vector<UDP_Session*> children;
};

} // namespace Sessions
