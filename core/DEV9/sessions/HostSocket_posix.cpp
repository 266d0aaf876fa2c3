// Host sockets over BSD sockets with poll and FIONREAD; errno sorted into the sessions' error classes.
#include "core/DEV9/sessions/HostSocket.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sessions {

namespace {
sockaddr_in address_of(IP_Address address, u16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    std::memcpy(&a.sin_addr, address.bytes, 4);
    return a;
}

int fd_of(long long handle) {
    return static_cast<int>(handle);
}

int result(int rc) {
    return rc == 0 ? 0 : errno;
}

int set_int_option(long long handle, int level, int name) {
    const int one = 1;
    return result(setsockopt(fd_of(handle), level, name, &one, sizeof one));
}
} // namespace

SocketErrorClass ClassifySocketError(int code) {
    switch (code) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINPROGRESS: return SocketErrorClass::WouldBlock;
    case EINVAL: return SocketErrorClass::Invalid;
    case ESHUTDOWN: return SocketErrorClass::Shutdown;
    // Linux reports an earlier port-unreachable answer to a datagram socket as a refused connection.
    case ECONNREFUSED: return SocketErrorClass::ConnectionReset;
    default: return SocketErrorClass::Other;
    }
}

int StartSocketLayer() {
    return 0;
}

void StopSocketLayer() {}

int HostSocket::OpenTcp() {
    Close();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return errno;
    handle = fd;
    stream = true;
    return 0;
}

int HostSocket::OpenUdp() {
    Close();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) return errno;
    handle = fd;
    stream = false;
    // Every datagram socket of a session is polled, never waited on.
    return SetNonBlocking();
}

int HostSocket::Bind(IP_Address address, u16 port) {
    const sockaddr_in a = address_of(address, port);
    return result(bind(fd_of(handle), reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int HostSocket::SetNonBlocking() {
    const int flags = fcntl(fd_of(handle), F_GETFL);
    if (flags < 0) return errno;
    return result(fcntl(fd_of(handle), F_SETFL, flags | O_NONBLOCK));
}

int HostSocket::SetNoDelay() {
    return set_int_option(handle, IPPROTO_TCP, TCP_NODELAY);
}

int HostSocket::SetReuseAddress() {
    return set_int_option(handle, SOL_SOCKET, SO_REUSEADDR);
}

int HostSocket::SetBroadcast() {
    return set_int_option(handle, SOL_SOCKET, SO_BROADCAST);
}

int HostSocket::Connect(IP_Address address, u16 port) {
    const sockaddr_in a = address_of(address, port);
    return result(connect(fd_of(handle), reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int HostSocket::Poll(bool read, bool write, int waitMs, SocketReadiness* out) {
    *out = {};
    pollfd p{fd_of(handle), static_cast<short>((read ? POLLIN : 0) | (write ? POLLOUT : 0)), 0};
    const int n = poll(&p, 1, waitMs);
    if (n < 0) return errno;
    if (n == 0) return 0;
    // A datagram socket's pending error is read by its next receive, as a readable socket.
    const bool error = (p.revents & (POLLERR | POLLNVAL)) != 0;
    out->exception = stream && error;
    out->readable = (p.revents & (POLLIN | POLLHUP)) != 0 || (!stream && error);
    out->writable = (p.revents & POLLOUT) != 0 && !out->exception;
    return 0;
}

int HostSocket::PendingError(int* error) {
    socklen_t length = sizeof *error;
    return result(getsockopt(fd_of(handle), SOL_SOCKET, SO_ERROR, error, &length));
}

int HostSocket::BytesWaiting(int* bytes) {
    return result(ioctl(fd_of(handle), FIONREAD, bytes));
}

int HostSocket::ShutdownSend() {
    return result(shutdown(fd_of(handle), SHUT_WR));
}

int HostSocket::ShutdownReceive() {
    return result(shutdown(fd_of(handle), SHUT_RD));
}

long HostSocket::Recv(void* buffer, int length, int* error) {
    const ssize_t n = recv(fd_of(handle), buffer, static_cast<size_t>(length), 0);
    if (n < 0) *error = errno;
    return static_cast<long>(n);
}

long HostSocket::RecvFrom(void* buffer, int length, IP_Address* from, u16* fromPort, int* error) {
    sockaddr_in a{};
    socklen_t size = sizeof a;
    const ssize_t n =
        recvfrom(fd_of(handle), buffer, static_cast<size_t>(length), 0, reinterpret_cast<sockaddr*>(&a), &size);
    if (n < 0) {
        *error = errno;
        return -1;
    }
    std::memcpy(from->bytes, &a.sin_addr, 4);
    *fromPort = ntohs(a.sin_port);
    return static_cast<long>(n);
}

long HostSocket::Send(const void* buffer, int length, int* error) {
    const ssize_t n = send(fd_of(handle), buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (n < 0) *error = errno;
    return static_cast<long>(n);
}

long HostSocket::SendTo(const void* buffer, int length, IP_Address to, u16 toPort, int* error) {
    const sockaddr_in a = address_of(to, toPort);
    const ssize_t n = sendto(fd_of(handle), buffer, static_cast<size_t>(length), MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n < 0) *error = errno;
    return static_cast<long>(n);
}

void HostSocket::Close() {
    if (handle == kNone) return;
    close(fd_of(handle));
    handle = kNone;
}

} // namespace Sessions
