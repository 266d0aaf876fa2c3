// Host pings on Linux: one ICMP socket per request, a datagram ICMP socket where ping_group_range
// allows it (errors from its error queue), else a raw one (root), which sees every ICMP message and keeps
// those that answer its own identifier and sequence.
#include "core/DEV9/sessions/HostPing.h"

#include "common/Console.h"

#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Sessions {

namespace {
constexpr auto kTimeout = std::chrono::milliseconds(30000);

int fd_of(long long handle) {
    return static_cast<int>(handle);
}

u16 be16(const u8* p) {
    return static_cast<u16>(p[0] << 8 | p[1]);
}

// An echo reply or an error quoting our request, out of one raw IPv4 packet; none for anyone else's.
std::optional<PingResult> from_raw(const u8* p, int n, IP_Address destination, const u8 header[4],
                                   IP_Address from) {
    if (n < 20) return std::nullopt;
    const int ihl = (p[0] & 0x0F) * 4;
    if (n < ihl + 8) return std::nullopt;
    const u8* icmp = p + ihl;
    const int icmp_length = n - ihl;
    const int type = icmp[0];
    if (type == 0) {
        if (from != destination || std::memcmp(icmp + 4, header, 4) != 0) return std::nullopt;
        PingResult r = ClassifyIcmpAnswer(0, icmp[1]);
        r.address = from;
        r.data.assign(icmp + 8, icmp + icmp_length);
        return r;
    }
    if (type != 3 && type != 4 && type != 5 && type != 11 && type != 12) return std::nullopt;
    const u8* quoted = icmp + 8;
    const int quoted_length = icmp_length - 8;
    if (quoted_length < 20) return std::nullopt;
    const int quoted_ihl = (quoted[0] & 0x0F) * 4;
    if (quoted[9] != 1 || quoted_length < quoted_ihl + 8) return std::nullopt;
    if (std::memcmp(quoted + 16, destination.bytes, 4) != 0) return std::nullopt;
    const u8* echo = quoted + quoted_ihl;
    if (echo[0] != 8 || std::memcmp(echo + 4, header, 4) != 0) return std::nullopt;
    PingResult r = ClassifyIcmpAnswer(type, icmp[1]);
    r.address = from;
    return r;
}
} // namespace

HostPing::HostPing(int dataLength) : replyCapacity(dataLength + 48 + 60) {
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) {
        fd = socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
        raw = true;
    }
    if (fd < 0) {
        LogError("DEV9: ICMP: Failed to Create Icmp File");
        return;
    }
    const int one = 1;
    if (!raw) setsockopt(fd, IPPROTO_IP, IP_RECVERR, &one, sizeof one);
    handle = fd;
}

HostPing::~HostPing() {
    if (handle >= 0) close(fd_of(handle));
}

bool HostPing::Send(IP_Address source, IP_Address to, u8 ttl, const u8 headerData[4], const u8* data, int length) {
    destination = to;
    std::memcpy(header, headerData, 4);
    const int fd = fd_of(handle);
    const int ttl_value = ttl;
    if (setsockopt(fd, IPPROTO_IP, IP_TTL, &ttl_value, sizeof ttl_value) != 0 ||
        (source.integer() != 0 && [&] {
            sockaddr_in a{};
            a.sin_family = AF_INET;
            std::memcpy(&a.sin_addr, source.bytes, 4);
            return bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
        }())) {
        LogError("DEV9: ICMP: Failed to send echo, %d", errno);
        return false;
    }
    std::vector<u8> message(8 + static_cast<size_t>(length));
    message[0] = 8;
    std::memcpy(message.data() + 4, headerData, 4);
    if (length > 0) std::memcpy(message.data() + 8, data, static_cast<size_t>(length));
    const u16 sum = PacketReader::InternetChecksum(message.data(), static_cast<int>(message.size()));
    message[2] = static_cast<u8>(sum >> 8);
    message[3] = static_cast<u8>(sum);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    std::memcpy(&a.sin_addr, to.bytes, 4);
    if (sendto(fd, message.data(), message.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) < 0) {
        LogError("DEV9: ICMP: Failed to send echo, %d", errno);
        return false;
    }
    deadline = std::chrono::steady_clock::now() + kTimeout;
    return true;
}

std::optional<PingResult> HostPing::Recv() {
    const int fd = fd_of(handle);
    std::vector<u8> buffer(static_cast<size_t>(replyCapacity));
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 0) <= 0) break;
        if (!raw && (p.revents & POLLERR)) {
            u8 control[512];
            sockaddr_in from{};
            iovec io{buffer.data(), buffer.size()};
            msghdr m{};
            m.msg_name = &from;
            m.msg_namelen = sizeof from;
            m.msg_iov = &io;
            m.msg_iovlen = 1;
            m.msg_control = control;
            m.msg_controllen = sizeof control;
            if (recvmsg(fd, &m, MSG_ERRQUEUE | MSG_DONTWAIT) < 0) break;
            for (cmsghdr* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
                if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR) continue;
                sock_extended_err e;
                std::memcpy(&e, CMSG_DATA(c), sizeof e);
                if (e.ee_origin != SO_EE_ORIGIN_ICMP) continue;
                PingResult r = ClassifyIcmpAnswer(e.ee_type, e.ee_code);
                sockaddr_in offender;
                std::memcpy(&offender, SO_EE_OFFENDER(reinterpret_cast<sock_extended_err*>(CMSG_DATA(c))),
                            sizeof offender);
                std::memcpy(r.address.bytes, &offender.sin_addr, 4);
                return r;
            }
            continue;
        }
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(fd, buffer.data(), buffer.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) break;
        IP_Address source;
        std::memcpy(source.bytes, &from.sin_addr, 4);
        if (raw) {
            if (auto r = from_raw(buffer.data(), static_cast<int>(n), destination, header, source)) return r;
            continue;
        }
        // A datagram ICMP socket gets only the answers to its own identifier, without the IPv4 header.
        if (n < 8 || buffer[0] != 0 || be16(buffer.data() + 6) != be16(header + 2)) continue;
        PingResult r = ClassifyIcmpAnswer(0, buffer[1]);
        r.address = source;
        r.data.assign(buffer.begin() + 8, buffer.begin() + n);
        return r;
    }
    if (std::chrono::steady_clock::now() < deadline) return std::nullopt;
    PingResult r;
    r.type = kPingTimeout;
    return r;
}

} // namespace Sessions
