#pragma once
// A UDP flow of the guest to one destination: on a socket of its own connected to the destination, or as
// the child of a fixed port, sharing its socket with the guest port's other flows.

#include "core/DEV9/sessions/BaseSession.h"
#include "core/DEV9/sessions/HostSocket.h"

#include <atomic>
#include <chrono>

namespace Sessions {

class UDP_Session : public BaseSession {
public:
    // Without a guest datagram (or, for a fixed port's child, one accepted for it) a flow ends.
    static constexpr std::chrono::seconds kMaxIdle{120};

    // A plain session; the ports come with its first datagram.
    UDP_Session(ConnectionKey key, IP_Address adapterIP);
    // A fixed port's child on the port's socket.
    UDP_Session(ConnectionKey key, IP_Address adapterIP, bool broadcast, bool multicast, HostSocket& fixedSocket);
    ~UDP_Session() override;

    SessionRecvResult Recv() override;
    bool Send(PacketReader::IP::IP_Payload* payload) override;
    virtual bool AcceptsFrom(IP_Address sender);
    virtual void CloseNow() { RaiseClosed(); }

private:
    bool Idle() const;
    long SendPayload(const u8* data, int length, bool retry, int* error);

    std::atomic<bool> open{false};
    HostSocket ownSocket;
    HostSocket* hostSocket = &ownSocket;
    u16 ps2Port = 0;
    u16 srvPort = 0;
    bool isBroadcast = false;
    bool isMulticast = false;
    bool isFixedPort = false;
    std::atomic<std::chrono::steady_clock::rep> lastActivity;
};

} // namespace Sessions
