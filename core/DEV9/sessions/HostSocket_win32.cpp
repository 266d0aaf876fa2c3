// Host sockets over Winsock 2.2: select with a zero wait, ioctlsocket FIONREAD, WSAGetLastError.
#include "core/DEV9/sessions/HostSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

namespace Sessions {

namespace {
SOCKET sock_of(long long handle) {
    return static_cast<SOCKET>(handle);
}

sockaddr_in address_of(IP_Address address, u16 port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    std::memcpy(&a.sin_addr, address.bytes, 4);
    return a;
}

int result(int rc) {
    return rc == 0 ? 0 : WSAGetLastError();
}

int set_int_option(long long handle, int level, int name) {
    const int one = 1;
    return result(setsockopt(sock_of(handle), level, name, reinterpret_cast<const char*>(&one), sizeof one));
}
} // namespace

SocketErrorClass ClassifySocketError(int code) {
    switch (code) {
    case WSAEWOULDBLOCK: return SocketErrorClass::WouldBlock;
    case WSAEINVAL: return SocketErrorClass::Invalid;
    case WSAESHUTDOWN: return SocketErrorClass::Shutdown;
    case WSAECONNRESET: return SocketErrorClass::ConnectionReset;
    default: return SocketErrorClass::Other;
    }
}

int StartSocketLayer() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
}

void StopSocketLayer() {
    WSACleanup();
}

int HostSocket::OpenTcp() {
    Close();
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    handle = static_cast<long long>(s);
    stream = true;
    return 0;
}

int HostSocket::OpenUdp() {
    Close();
    const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) return WSAGetLastError();
    handle = static_cast<long long>(s);
    stream = false;
    return SetNonBlocking();
}

int HostSocket::Bind(IP_Address address, u16 port) {
    const sockaddr_in a = address_of(address, port);
    return result(bind(sock_of(handle), reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int HostSocket::SetNonBlocking() {
    u_long on = 1;
    return result(ioctlsocket(sock_of(handle), FIONBIO, &on));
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
    return result(connect(sock_of(handle), reinterpret_cast<const sockaddr*>(&a), sizeof a));
}

int HostSocket::Poll(bool read, bool write, int waitMs, SocketReadiness* out) {
    *out = {};
    fd_set r, w, e;
    FD_ZERO(&r);
    FD_ZERO(&w);
    FD_ZERO(&e);
    if (read) FD_SET(sock_of(handle), &r);
    if (write) FD_SET(sock_of(handle), &w);
    FD_SET(sock_of(handle), &e);
    timeval wait{waitMs / 1000, (waitMs % 1000) * 1000};
    if (select(0, &r, &w, &e, &wait) == SOCKET_ERROR) return WSAGetLastError();
    out->readable = FD_ISSET(sock_of(handle), &r) != 0;
    out->writable = FD_ISSET(sock_of(handle), &w) != 0;
    out->exception = FD_ISSET(sock_of(handle), &e) != 0;
    return 0;
}

int HostSocket::PendingError(int* error) {
    int length = sizeof *error;
    return result(getsockopt(sock_of(handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(error), &length));
}

int HostSocket::BytesWaiting(int* bytes) {
    u_long n = 0;
    const int rc = result(ioctlsocket(sock_of(handle), FIONREAD, &n));
    *bytes = static_cast<int>(n);
    return rc;
}

int HostSocket::ShutdownSend() {
    return result(shutdown(sock_of(handle), SD_SEND));
}

int HostSocket::ShutdownReceive() {
    return result(shutdown(sock_of(handle), SD_RECEIVE));
}

long HostSocket::Recv(void* buffer, int length, int* error) {
    const int n = recv(sock_of(handle), static_cast<char*>(buffer), length, 0);
    if (n == SOCKET_ERROR) *error = WSAGetLastError();
    return n;
}

long HostSocket::RecvFrom(void* buffer, int length, IP_Address* from, u16* fromPort, int* error) {
    sockaddr_in a{};
    int size = sizeof a;
    const int n = recvfrom(sock_of(handle), static_cast<char*>(buffer), length, 0, reinterpret_cast<sockaddr*>(&a), &size);
    if (n == SOCKET_ERROR) {
        *error = WSAGetLastError();
        return -1;
    }
    std::memcpy(from->bytes, &a.sin_addr, 4);
    *fromPort = ntohs(a.sin_port);
    return n;
}

long HostSocket::Send(const void* buffer, int length, int* error) {
    const int n = send(sock_of(handle), static_cast<const char*>(buffer), length, 0);
    if (n == SOCKET_ERROR) *error = WSAGetLastError();
    return n;
}

long HostSocket::SendTo(const void* buffer, int length, IP_Address to, u16 toPort, int* error) {
    const sockaddr_in a = address_of(to, toPort);
    const int n = sendto(sock_of(handle), static_cast<const char*>(buffer), length, 0,
                         reinterpret_cast<const sockaddr*>(&a), sizeof a);
    if (n == SOCKET_ERROR) *error = WSAGetLastError();
    return n;
}

void HostSocket::Close() {
    if (handle == kNone) return;
    closesocket(sock_of(handle));
    handle = kNone;
}

} // namespace Sessions
