/*
 * Carries datagrams over POSIX IPv4 sockets, resolves host texts and finds the machine's own
 * address. make_udp_transport opens, binds and queries a socket, then hands the descriptor to a
 * UdpTransport, which closes it at its end. NetAddress stays in host byte order, with the
 * conversion done next to the socket calls. Failures come back as false, null or an empty string,
 * with a text where the function takes an error parameter.
 */
#include "net/transport/udp_transport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qor_net {
namespace {

sockaddr_in to_sockaddr(const NetAddress& a) {
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_port = htons(a.port);
    s.sin_addr.s_addr = htonl(a.ip);
    return s;
}

// Owns one socket descriptor.
class SocketFd {
public:
    explicit SocketFd(int fd) : fd_(fd) {}
    ~SocketFd() {
        // A negative descriptor means nothing is owned, after release() or a failed socket call.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same number twice, and by then the system may have given it to
    // another file.
    SocketFd(const SocketFd&) = delete;
    SocketFd& operator=(const SocketFd&) = delete;
    int get() const { return fd_; }
    // From here on the caller must close the descriptor.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

class UdpTransport final : public Transport {
public:
    // 65536 bytes is more than any UDP payload over IPv4, so recvfrom does not cut a datagram
    // short.
    UdpTransport(int fd, uint16_t port) : socket_(fd), port_(port), buffer_(65536) {}

    bool send(const NetAddress& to, const uint8_t* data, int length) override {
        // A negative length would become a huge size_t in the cast below.
        if (length < 0) return false;
        const sockaddr_in dest = to_sockaddr(to);
        const ssize_t n = ::sendto(socket_.get(), data, static_cast<size_t>(length), MSG_NOSIGNAL,
                                   reinterpret_cast<const sockaddr*>(&dest), sizeof dest);
        // The socket does not block, so a full send buffer gives -1 and thus false. A length of 0
        // sends an empty datagram and counts as success.
        return n == length;
    }

    bool receive(NetAddress& from, std::vector<uint8_t>& out, int wait_ms) override {
        pollfd p{socket_.get(), POLLIN, 0};
        // poll takes a negative timeout as "wait forever", hence the 0. A signal can also end the
        // wait, so false does not prove that the full time has passed.
        if (::poll(&p, 1, wait_ms < 0 ? 0 : wait_ms) <= 0 || !(p.revents & POLLIN)) return false;
        sockaddr_in src{};
        socklen_t len = sizeof src;
        const ssize_t n = ::recvfrom(socket_.get(), buffer_.data(), buffer_.size(), 0,
                                     reinterpret_cast<sockaddr*>(&src), &len);
        // Can happen even after poll reported data, for instance when the system discards a
        // datagram with a bad checksum; the non-blocking socket then returns instead of hanging.
        if (n < 0) return false;
        from.ip = ntohl(src.sin_addr.s_addr);
        from.port = ntohs(src.sin_port);
        // n may be 0: an empty datagram returns true with out empty.
        out.assign(buffer_.begin(), buffer_.begin() + n);
        return true;
    }

    uint16_t localPort() override { return port_; }

private:
    SocketFd socket_;
    uint16_t port_;
    std::vector<uint8_t> buffer_;
};

std::string error_text(int code) { return "error " + std::to_string(code); }

} // namespace

std::unique_ptr<Transport> make_udp_transport(uint16_t port, std::string& error) {
    // Close-on-exec keeps programs started later from inheriting the socket and holding the port.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        error = "socket: " + error_text(errno);
        return nullptr;
    }
    // Closes the socket on the early returns below, until release() passes it on.
    SocketFd owner(fd);
    const sockaddr_in any = to_sockaddr(NetAddress{INADDR_ANY, port});
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        error = "bind port " + std::to_string(port) + ": " + error_text(errno);
        return nullptr;
    }
    // Asks for the port really bound, because a requested port of 0 lets the system choose one.
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) != 0) {
        error = "getsockname: " + error_text(errno);
        return nullptr;
    }
    return std::make_unique<UdpTransport>(owner.release(), ntohs(bound.sin_port));
}

bool parse_host_port(const std::string& text, NetAddress& out, std::string& error) {
    // Splits at the first colon: "host:9000" gives "host" and 9000. An IPv6 literal fails, as its
    // further colons are not digits or its first one stands at the start.
    const size_t colon = text.find(':');
    if (text.empty() || colon == 0) {
        error = "expected host[:port], got '" + text + "'";
        return false;
    }
    // Without a colon the count is npos, which takes the whole text.
    const std::string host = text.substr(0, colon);
    uint32_t port = kDefaultNetPort;
    if (colon != std::string::npos) {
        const std::string digits = text.substr(colon + 1);
        // The length limit also keeps stoul from throwing on a huge number; five digits can still
        // reach 99999, hence the range check.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos) {
            error = "bad port in '" + text + "'";
            return false;
        }
        port = static_cast<uint32_t>(std::stoul(digits));
        if (port == 0 || port > 65535) {
            error = "port out of range 1..65535 in '" + text + "'";
            return false;
        }
    }
    addrinfo hints{};
    // NetAddress holds 32 bits, so only IPv4 results are asked for; the cast to sockaddr_in below
    // relies on it.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &found);
    if (rc != 0 || !found) {
        error = "cannot resolve '" + host + "': " + error_text(rc);
        return false;
    }
    // Takes the first address found. out is written here at the end, so a failure leaves it
    // unchanged.
    out.ip = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    out.port = static_cast<uint16_t>(port);
    ::freeaddrinfo(found);
    return true;
}

std::string local_ipv4_address() {
    SocketFd probe(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (probe.get() < 0) return {};
    // Connecting a datagram socket sends nothing; it only picks the route and so the local address.
    const sockaddr_in route = to_sockaddr(NetAddress{0xC0000201u, 53}); // 192.0.2.1, a documentation address
    if (::connect(probe.get(), reinterpret_cast<const sockaddr*>(&route), sizeof route) != 0) return {};
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (::getsockname(probe.get(), reinterpret_cast<sockaddr*>(&local), &len) != 0) return {};
    const uint32_t ip = ntohl(local.sin_addr.s_addr);
    // 0 means no address was chosen, and 127.x.x.x is loopback, which other machines cannot use to
    // reach this one.
    if (ip == 0 || (ip >> 24) == 127) return {};
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text)) return {};
    return text;
}

} // namespace qor_net
