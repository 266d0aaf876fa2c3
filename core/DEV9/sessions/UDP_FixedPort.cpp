// A guest UDP port bound on the host, its children, and the datagrams it hands to them.
#include "core/DEV9/sessions/UDP_FixedPort.h"

#include "core/DEV9/sessions/UDP_Socket.h"

#include "common/Console.h"

#include <algorithm>

namespace Sessions {

UDP_FixedPort::UDP_FixedPort(ConnectionKey key, IP_Address adapterIP, u16 port)
    : BaseSession(key, adapterIP), port(port) {}

UDP_FixedPort::~UDP_FixedPort() {
    {
        std::lock_guard lock(childrenMutex);
        LogDev("DEV9: Socket: UDPFixedPort %d had %d child connections", port, static_cast<int>(children.size()));
    }
    open = false;
    // The children send through a reference to this socket, so none may use it once the port is
    // gone.
    hostSocket.Close();
}

// Must succeed before NewClientSession can give out children, as that returns null while open is
// false. For the same reason open is set last, when the socket is ready.
void UDP_FixedPort::Init() {
    auto s = CreateUDPSocket(adapterIP, port);
    if (!s) {
        RaiseClosed();
        return;
    }
    hostSocket = std::move(*s);
    if (const int rc = hostSocket.SetBroadcast(); rc != 0) LogError("DEV9: UDP: Failed to set SO_BROADCAST. Error: %d", rc);
    open = true;
}

UDP_Session* UDP_FixedPort::NewClientSession(ConnectionKey key, bool broadcast, bool multicast) {
    std::lock_guard lock(childrenMutex);
    // Read under the lock that RemoveChild holds when it clears open, so no child can join after
    // the last one has left.
    if (!open) return nullptr;
    auto* child = new UDP_Session(key, adapterIP, broadcast, multicast, hostSocket);
    child->AddClosedHandler([this](BaseSession* s) { RemoveChild(static_cast<UDP_Session*>(s)); });
    children.push_back(child);
    return child;
}

void UDP_FixedPort::RemoveChild(UDP_Session* child) {
    bool last = false;
    {
        std::lock_guard lock(childrenMutex);
        const auto it = std::find(children.begin(), children.end(), child);
        if (it == children.end()) return;
        children.erase(it);
        if (children.empty()) {
            open = false;
            last = true;
        }
    }
    // Raised after the lock is released: a closed handler that came back into this port would
    // deadlock on childrenMutex.
    if (last) RaiseClosed();
}

SessionRecvResult UDP_FixedPort::Recv() {
    if (!open) return {};
    UDPRecvResult r = RecvFromSocket(hostSocket, port);
    if (r.hasPacket) {
        std::lock_guard lock(childrenMutex);
        for (UDP_Session* child : children)
            if (child->AcceptsFrom(r.source)) return {r.source, std::move(r.packet), true};
        LogError("DEV9: UDP: Unexpected packet, dropping");
        return {};
    }
    if (r.alive) return {};
    std::vector<UDP_Session*> copy;
    {
        std::lock_guard lock(childrenMutex);
        open = false;
        // A closing child runs RemoveChild, which locks childrenMutex and erases from children, so
        // the loop below walks a copy with the lock free. The last child to leave raises the
        // port's own close; a port without children has to do it here.
        copy = children;
    }
    if (copy.empty())
        RaiseClosed();
    else
        for (UDP_Session* child : copy) child->CloseNow();
    return {};
}

void UDP_FixedPort::Reset() {
    std::vector<UDP_Session*> copy;
    {
        std::lock_guard lock(childrenMutex);
        // Copied so that a child which closes during its reset can still get through RemoveChild.
        copy = children;
    }
    for (UDP_Session* child : copy) child->Reset();
}

} // namespace Sessions
