#pragma once
// What every session of the socket back end shares: its flow, the addresses its frames carry, and the
// closed event through which the adapter learns that the session has ended.

#include "core/DEV9/packets/Payload.h"
#include "core/DEV9/sessions/ConnectionKey.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace Sessions {

struct SessionRecvResult {
    IP_Address source;
    // Its data may point into the session's own read buffer: it is written out before the session's next Recv.
    std::unique_ptr<PacketReader::IP::IP_Payload> payload;
    bool ok = false;
};

class BaseSession {
public:
    using ClosedHandler = std::function<void(BaseSession*)>;

    BaseSession(ConnectionKey key, IP_Address adapterIP) : key(key), adapterIP(adapterIP) {}
    virtual ~BaseSession() = default;
    BaseSession(const BaseSession&) = delete;
    BaseSession& operator=(const BaseSession&) = delete;

    // Never blocks: at most one payload for the guest.
    virtual SessionRecvResult Recv() = 0;
    // The guest's segment or datagram; false when refused.
    virtual bool Send(PacketReader::IP::IP_Payload* payload) = 0;
    // Give up the flow now.
    virtual void Reset() { RaiseClosed(); }

    void AddClosedHandler(ClosedHandler handler);
    // Every subscriber once, in order; the session stays usable until the current call returns.
    void RaiseClosed();

    const ConnectionKey key;
    IP_Address guestIP;
    IP_Address remoteIP;
    const IP_Address adapterIP;

private:
    std::mutex handlersMutex;
    std::vector<ClosedHandler> closedHandlers;
};

} // namespace Sessions
