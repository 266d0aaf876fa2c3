// The stand-in guest's receive offload, as a NIC with large-receive offload hands its stack what arrived:
// in-order TCP segments of one flow, each with valid checksums, are joined into one frame under a
// virtio-net GSO header, for a TAP device opened with IFF_VNET_HDR. It belongs to the test's guest and to
// no back end: every frame still crosses the SMAP at its own size, and only the guest's stack is spared a
// pass per frame. A run ends before a frame of another flow, a gap in the sequence, a flag other than ACK
// and PSH, a bad checksum or the size limit, after a short segment, and at Flush, which the guest's driver
// calls as soon as the SMAP holds nothing more: no frame waits for a later one.
#pragma once

#include "core/DEV9/packets/Payload.h"

#include <cstring>
#include <functional>
#include <vector>

namespace dev9_test {

// The virtio-net header a TAP device with IFF_VNET_HDR puts before every frame, in host order (the kernel's
// header declares a field named `class`, which C++ cannot include).
struct VnetHeader {
    static constexpr u8 kNeedsChecksum = 1; // flags: the checksum field holds the pseudo-header's sum alone
    static constexpr u8 kNone = 0, kTcpV4 = 1; // gso_type
    u8 flags = 0;
    u8 gso_type = kNone;
    u16 hdr_len = 0; // Ethernet, IPv4 and TCP headers
    u16 gso_size = 0; // the data of each segment
    u16 csum_start = 0;
    u16 csum_offset = 0;
};
static_assert(sizeof(VnetHeader) == 10);

class ReceiveOffload {
public:
    // Gets each frame to hand to the stack, behind its virtio-net header.
    using Sink = std::function<void(const VnetHeader& header, const u8* frame, size_t size)>;
    // The largest IPv4 datagram a run may become.
    static constexpr size_t kMaxDatagram = 65535;
    static constexpr u8 kAck = 0x10, kPsh = 0x08;

    explicit ReceiveOffload(Sink sink) : sink(std::move(sink)) { run.reserve(kEthernet + kMaxDatagram); }

    void Add(const u8* frame, size_t size) {
        Segment s;
        if (!Parse(frame, size, &s)) {
            Flush();
            sink(VnetHeader{}, frame, size);
            return;
        }
        if (segments > 0 && !Continues(frame, s)) Flush();
        if (segments == 0) {
            // Kept as it came, padding and all, until a second segment joins it.
            run.assign(frame, frame + size);
            mss = s.payload;
            headers = s.headers;
            datagram = s.headers - kEthernet + s.payload;
            pushed = 0;
        } else {
            if (segments == 1) run.resize(kEthernet + datagram);
            datagram += s.payload;
            run.insert(run.end(), frame + s.headers, frame + s.headers + s.payload);
            std::memcpy(run.data() + kEthernet + 20 + 14, frame + kEthernet + 20 + 14, 2); // the latest window
        }
        pushed |= frame[kEthernet + 20 + 13] & kPsh;
        nextSeq = s.seq + static_cast<u32>(s.payload);
        ++segments;
        if (s.payload < mss) Flush();
    }

    // The run so far to the stack.
    void Flush() {
        if (segments == 0) return;
        VnetHeader header{};
        if (segments > 1) {
            u8* ip = run.data() + kEthernet;
            Put16(ip + 2, static_cast<u16>(datagram));
            Put16(ip + 10, 0);
            Put16(ip + 10, PacketReader::InternetChecksum(ip, 20));
            u8* tcp = ip + 20;
            tcp[13] |= pushed;
            // A partial checksum, as a stack leaves it for offload: the pseudo-header's sum alone.
            Put16(tcp + 16, PseudoSum(ip, static_cast<u16>(datagram - 20)));
            header.flags = VnetHeader::kNeedsChecksum;
            header.gso_type = VnetHeader::kTcpV4;
            header.hdr_len = static_cast<u16>(headers);
            header.gso_size = static_cast<u16>(mss);
            header.csum_start = kEthernet + 20;
            header.csum_offset = 16;
        }
        sink(header, run.data(), run.size());
        segments = 0;
    }

private:
    static constexpr size_t kEthernet = 14;
    struct Segment {
        u32 seq = 0;
        size_t headers = 0; // Ethernet, IPv4 and TCP
        size_t payload = 0;
    };

    static u16 Get16(const u8* p) { return static_cast<u16>(p[0] << 8 | p[1]); }
    static u32 Get32(const u8* p) { return static_cast<u32>(Get16(p)) << 16 | Get16(p + 2); }
    static void Put16(u8* p, u16 v) {
        p[0] = static_cast<u8>(v >> 8);
        p[1] = static_cast<u8>(v);
    }
    static u16 PseudoSum(const u8* ip, u16 tcpLength) {
        u8 pseudo[12];
        std::memcpy(pseudo, ip + 12, 8);
        pseudo[8] = 0;
        pseudo[9] = 6;
        Put16(pseudo + 10, tcpLength);
        return PacketReader::OnesComplementSum(pseudo, 12);
    }

    // A TCP segment with data that may join a run: IPv4 without options or fragments, ACK with at most
    // PSH, both checksums right.
    static bool Parse(const u8* frame, size_t size, Segment* s) {
        if (size < kEthernet + 40 || frame[12] != 0x08 || frame[13] != 0x00) return false;
        const u8* ip = frame + kEthernet;
        const size_t length = Get16(ip + 2);
        if (ip[0] != 0x45 || length < 40 || kEthernet + length > size || (Get16(ip + 6) & 0x3FFF) != 0 ||
            ip[9] != 6 || PacketReader::OnesComplementSum(ip, 20) != 0xFFFF)
            return false;
        const u8* tcp = ip + 20;
        const size_t tcpLength = length - 20;
        const size_t tcpHeader = (tcp[12] >> 4) * 4u;
        if (tcpHeader < 20 || tcpHeader >= tcpLength || (tcp[13] & ~kPsh) != kAck) return false;
        const u16 sum = PseudoSum(ip, static_cast<u16>(tcpLength));
        if (PacketReader::OnesComplementSum(tcp, static_cast<int>(tcpLength), sum) != 0xFFFF) return false;
        s->seq = Get32(tcp + 4);
        s->headers = kEthernet + 20 + tcpHeader;
        s->payload = tcpLength - tcpHeader;
        return true;
    }

    // Whether the segment carries on the run: the same addresses, type of service, time to live, ports,
    // acknowledgement and options, the next sequence number, no more than the run's segment size, and room.
    bool Continues(const u8* frame, const Segment& s) const {
        const u8* held = run.data();
        const u8* ip = frame + kEthernet;
        const u8* heldIp = held + kEthernet;
        return s.headers == headers && nextSeq == s.seq && s.payload <= mss &&
               datagram + s.payload <= kMaxDatagram && std::memcmp(frame, held, 12) == 0 &&
               ip[1] == heldIp[1] && ip[8] == heldIp[8] && std::memcmp(ip + 12, heldIp + 12, 8) == 0 &&
               std::memcmp(ip + 20, heldIp + 20, 4) == 0 && std::memcmp(ip + 28, heldIp + 28, 4) == 0 &&
               std::memcmp(ip + 40, heldIp + 40, headers - kEthernet - 40) == 0;
    }

    Sink sink;
    // The first segment's frame, then every later segment's data.
    std::vector<u8> run;
    int segments = 0;
    size_t mss = 0;
    size_t headers = 0;
    size_t datagram = 0; // the run's IPv4 length
    u32 nextSeq = 0;
    u8 pushed = 0;
};

} // namespace dev9_test
