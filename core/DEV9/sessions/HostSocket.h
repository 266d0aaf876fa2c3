#pragma once
// A host socket as the sessions use it: IPv4, non-blocking, readiness tested with a zero (or short) wait,
// errors kept as the platform's numbers for the logs and sorted into the classes the sessions act on.

#include "core/DEV9/packets/Payload.h"

namespace Sessions {

enum class SocketErrorClass {
    WouldBlock,      // try again later (also a connect in progress)
    Invalid,         // the call does not apply to the socket's state
    Shutdown,        // that direction was shut down
    ConnectionReset, // a datagram socket's report of an earlier port-unreachable answer
    Other,
};

SocketErrorClass ClassifySocketError(int code);

// The platform's socket layer, once per adapter; 0 or the platform's error.
int StartSocketLayer();
void StopSocketLayer();

struct SocketReadiness {
    bool readable = false;
    bool writable = false;
    bool exception = false; // a stream socket's failed connect or broken connection
};

class HostSocket {
public:
    HostSocket() = default;
    ~HostSocket() { Close(); }
    HostSocket(HostSocket&& o) noexcept : handle(o.handle), stream(o.stream) { o.handle = kNone; }
    HostSocket& operator=(HostSocket&& o) noexcept {
        if (this != &o) {
            Close();
            handle = o.handle;
            stream = o.stream;
            o.handle = kNone;
        }
        return *this;
    }
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;

    // Each returns 0 or the platform's error number.
    int OpenTcp();
    int OpenUdp();
    bool IsOpen() const { return handle != kNone; }
    int Bind(IP_Address address, u16 port);
    int SetNonBlocking();
    int SetNoDelay();
    int SetReuseAddress();
    int SetBroadcast();
    int Connect(IP_Address address, u16 port);
    // With a wait of 0 a pure test.
    int Poll(bool read, bool write, int waitMs, SocketReadiness* out);
    // The socket's pending error (and clears it).
    int PendingError(int* error);
    int BytesWaiting(int* bytes);
    int ShutdownSend();
    int ShutdownReceive();
    // Counts, or -1 with *error set.
    long Recv(void* buffer, int length, int* error);
    long RecvFrom(void* buffer, int length, IP_Address* from, u16* fromPort, int* error);
    long Send(const void* buffer, int length, int* error);
    long SendTo(const void* buffer, int length, IP_Address to, u16 toPort, int* error);
    void Close();

private:
    static constexpr long long kNone = -1;
    long long handle = kNone;
    bool stream = false;
};

} // namespace Sessions
