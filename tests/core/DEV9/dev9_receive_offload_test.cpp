// The stand-in guest's receive offload against what the guest's own Linux stack receives: frames of a
// table of cases go through the offload into the guest's TAP device, and a packet socket in the guest's
// namespace reads them as the stack is handed them, with their GSO size. Needs root; skips without it.
#include "tests/core/DEV9/dev9_guest_fixture.h"

#include <linux/if_packet.h>
#include <numeric>
#include <sys/time.h>

namespace {

using namespace dev9_test;
using PacketReader::InternetChecksum;
using PacketReader::OnesComplementSum;

constexpr u8 kFin = 0x01, kSyn = 0x02, kRst = 0x04, kPsh = 0x08, kAck = 0x10;
constexpr int kMss = 1448; // with the timestamp option, as Linux cuts 1500-byte frames
// Ethernet 14, IPv4 20 and TCP 32, the last being 20 fixed bytes and 12 of options, so the data
// starts at byte 66. With kMss the datagram is 52 + 1448 = 1500 bytes.
constexpr size_t kHeaders = 14 + 20 + 32;
const u8 kGuestMac[6] = {0x00, 0x04, 0x1f, 0x82, 0x30, 0x31};
const u8 kGatewayMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// One frame from the server at 203.0.113.2 to the guest at 192.0.2.100.
struct Frame {
    // The defaults describe a full segment that may join a run, so a case changes only the field
    // it is about. A UDP frame does not carry seq, which still picks its data bytes.
    u32 seq = 1;
    u32 ack = 1000;
    u8 flags = kAck;
    int payload = kMss;
    u16 sourcePort = 8080;
    // Either flag flips the lowest bit of a checksum that was right, so nothing else in the frame
    // is wrong.
    bool badChecksum = false;
    bool badHeaderChecksum = false;
    bool udp = false;
};

void put16(std::vector<u8>& b, size_t at, u16 v) {
    b[at] = static_cast<u8>(v >> 8);
    b[at + 1] = static_cast<u8>(v);
}
void put32(std::vector<u8>& b, size_t at, u32 v) {
    put16(b, at, static_cast<u16>(v >> 16));
    put16(b, at + 2, static_cast<u16>(v));
}
u16 get16(const u8* p) {
    return static_cast<u16>(p[0] << 8 | p[1]);
}
u32 get32(const u8* p) {
    return static_cast<u32>(get16(p)) << 16 | get16(p + 2);
}

// Data whose every byte tells its place in the stream.
u8 stream_byte(u32 seq) {
    // Neighbouring bytes differ by 7, and the shifted term tells apart bytes 256 places from each
    // other: byte 1 is 7 and byte 257 is 8.
    return static_cast<u8>(seq * 7 + (seq >> 8));
}

std::vector<u8> build(const Frame& f) {
    // Counts up over all calls, so building the same Frame twice gives different bytes, and the
    // test has to keep what it sent. The offload does not compare the identification, so the
    // differing values end no run.
    static u16 id = 0;
    const size_t transport = f.udp ? 8 : 32;
    std::vector<u8> b(14 + 20 + transport + static_cast<size_t>(f.payload));
    std::memcpy(b.data(), kGuestMac, 6);
    std::memcpy(b.data() + 6, kGatewayMac, 6);
    put16(b, 12, 0x0800);
    b[14] = 0x45;
    put16(b, 16, static_cast<u16>(b.size() - 14));
    put16(b, 18, id++);
    put16(b, 20, 0x4000);
    b[22] = 64;
    b[23] = f.udp ? 17 : 6;
    const u8 addresses[8] = {203, 0, 113, 2, 192, 0, 2, 100};
    std::memcpy(b.data() + 26, addresses, 8);
    // Comes after the other header fields, the addresses too, and while the checksum field is
    // still zero from the vector's construction; the sum would be wrong otherwise.
    put16(b, 24, static_cast<u16>(InternetChecksum(b.data() + 14, 20) ^ (f.badHeaderChecksum ? 1 : 0)));
    const size_t t = 34;
    put16(b, t, f.sourcePort);
    put16(b, t + 2, 40000);
    for (int i = 0; i < f.payload; ++i) b[t + transport + static_cast<size_t>(i)] = stream_byte(f.seq + static_cast<u32>(i));
    u8 pseudo[12];
    std::memcpy(pseudo, addresses, 8);
    pseudo[8] = 0;
    pseudo[9] = b[23];
    pseudo[10] = static_cast<u8>((b.size() - t) >> 8);
    pseudo[11] = static_cast<u8>(b.size() - t);
    size_t checksum = t + 6;
    if (f.udp) {
        put16(b, t + 4, static_cast<u16>(b.size() - t));
    } else {
        put32(b, t + 4, f.seq);
        put32(b, t + 8, f.ack);
        b[t + 12] = 8 << 4;
        b[t + 13] = f.flags;
        put16(b, t + 14, 0xFFFF);
        // Two padding bytes, then the timestamp option of kind 8 and length 10. The values are the
        // same in every TCP frame because Continues compares the options, and a changed clock
        // would end the run.
        const u8 timestamps[12] = {1, 1, 8, 10, 0, 0, 0x12, 0x34, 0, 0, 0x56, 0x78};
        std::memcpy(b.data() + t + 20, timestamps, 12);
        checksum = t + 16;
    }
    const u16 sum = OnesComplementSum(pseudo, 12);
    // The pseudo-header's sum is carried into the sum over the transport header and data, whose
    // checksum field is still zero. The complement makes a receiver's sum come to 0xFFFF, which
    // Parse tests for.
    put16(b, checksum, static_cast<u16>(~OnesComplementSum(b.data() + t, static_cast<int>(b.size() - t), sum) ^ (f.badChecksum ? 1 : 0)));
    return b;
}

// `count` full segments of the flow from `seq` on.
std::vector<Frame> run_of(int count, u32 seq = 1) {
    std::vector<Frame> frames(static_cast<size_t>(count));
    // From seq 1 the segments begin at 1, 1449 and 2897, each where the one before it ended.
    for (int i = 0; i < count; ++i) frames[static_cast<size_t>(i)].seq = seq + static_cast<u32>(i * kMss);
    return frames;
}

std::vector<int> indexes(int from, int to) {
    std::vector<int> v(static_cast<size_t>(to - from));
    std::iota(v.begin(), v.end(), from);
    return v;
}

struct Case {
    std::string name;
    // The frames the SMAP holds at once; the offload is flushed after each batch.
    std::vector<std::vector<Frame>> batches;
    // What the stack receives, in order: the frames (numbered across the batches) each one holds.
    std::vector<std::vector<int>> received;
};

std::vector<Case> cases() {
    // The most full segments one datagram holds: (65535 - 52) / 1448 gives 45, a datagram of 65212
    // bytes, and a 46th would make 66660. The size case sends 47, which leaves two for a second
    // run.
    const int fit = static_cast<int>((ReceiveOffload::kMaxDatagram - (kHeaders - 14)) / kMss);
    auto with = [](std::vector<Frame> frames, size_t i, auto change) {
        change(frames[i]);
        return frames;
    };
    auto joined = [](std::vector<Frame> a, const std::vector<Frame>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // A frame that Parse refuses goes up alone and the next starts afresh, hence {0}, {1}, {2} for
    // one in the middle. A segment from port 8081 does parse: it begins a run of its own, which
    // frame 3 from port 8080 ends. In the gap case the second pair starts at 4345 where 2897 was
    // due; after the 500-byte segment it starts at 1949, exactly in sequence, so only the short
    // length ends that run.
    return {
        {"a contiguous run is one frame", {run_of(4)}, {{0, 1, 2, 3}}},
        {"PSH joins the run", {with(run_of(3), 1, [](Frame& f) { f.flags |= kPsh; })}, {{0, 1, 2}}},
        {"a gap in the sequence ends the run", {joined(run_of(2), run_of(2, 1 + 3 * kMss))}, {{0, 1}, {2, 3}}},
        {"another flow ends the run", {with(run_of(4), 2, [](Frame& f) { f.sourcePort = 8081; })}, {{0, 1}, {2}, {3}}},
        {"another acknowledgement ends the run", {with(run_of(3), 2, [](Frame& f) { f.ack += 1; })}, {{0, 1}, {2}}},
        {"a FIN is on its own", {with(run_of(3), 2, [](Frame& f) { f.flags |= kFin; })}, {{0, 1}, {2}}},
        {"a RST is on its own", {with(run_of(3), 1, [](Frame& f) { f.flags = kRst | kAck; f.payload = 0; })}, {{0}, {1}, {2}}},
        {"a SYN is on its own", {with(run_of(2), 1, [](Frame& f) { f.flags = kSyn | kAck; f.payload = 0; })}, {{0}, {1}}},
        {"a short segment is the run's last",
         {joined(with(run_of(2), 1, [](Frame& f) { f.payload = 500; }), run_of(2, 1 + kMss + 500))},
         {{0, 1}, {2, 3}}},
        {"a bad checksum is on its own", {with(run_of(3), 1, [](Frame& f) { f.badChecksum = true; })}, {{0}, {1}, {2}}},
        {"a bad IPv4 header checksum is on its own",
         {with(run_of(3), 1, [](Frame& f) { f.badHeaderChecksum = true; })},
         {{0}, {1}, {2}}},
        {"a datagram of another protocol ends the run", {with(run_of(3), 1, [](Frame& f) { f.udp = true; f.payload = 100; })}, {{0}, {1}, {2}}},
        {"the size limit ends the run", {run_of(fit + 2)}, {indexes(0, fit), {fit, fit + 1}}},
        {"the run goes up when nothing more is queued", {run_of(2), run_of(2, 1 + 2 * kMss)}, {{0, 1}, {2, 3}}},
    };
}

// A packet socket in the guest's namespace that reads what the stack receives, each behind its
// virtio-net header; the bound on a read is for a test that fails, not a wait for a frame.
struct StackTap {
    // The socket stays with the namespace it was opened in, so later reads need not enter it. On
    // failure fd is -1, which the test checks before it reads.
    explicit StackTap(GuestStack& guest) {
        EnteredNamespace inside(guest.ns.name);
        if (!inside.ok) return;
        fd = packet_socket(guest.tap);
        const int on = 1;
        const timeval bound{30, 0};
        if (fd >= 0 && (setsockopt(fd, SOL_PACKET, PACKET_VNET_HDR, &on, sizeof on) != 0 ||
                        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) != 0)) {
            close(fd);
            fd = -1;
        }
    }
    ~StackTap() {
        if (fd >= 0) close(fd);
    }
    // The next frame the stack receives (not one it sends), or false.
    bool Next(VnetHeader* header, std::vector<u8>* frame) {
        // Room for the header and the largest frame, 14 + 65535 bytes; a packet socket cuts off
        // what does not fit.
        std::vector<u8> b(sizeof *header + 70000);
        for (;;) {
            sockaddr_ll from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(fd, b.data(), b.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
            // Covers the -1 of a timeout or an error as well. The cast keeps the comparison
            // signed, as -1 would otherwise turn into a huge size.
            if (n < static_cast<ssize_t>(sizeof *header)) return false;
            if (from.sll_pkttype == PACKET_OUTGOING) continue;
            std::memcpy(header, b.data(), sizeof *header);
            frame->assign(b.begin() + sizeof *header, b.begin() + n);
            return true;
        }
    }
    int fd = -1;
};

TEST(Dev9ReceiveOffload, RunsAreJoinedAndEndedByTheirRulesAsTheStackReceivesThem) {
    GuestStack guest;
    if (const std::string why = guest.Make("00:04:1f:82:30:31", GuestReceive::Offload); !why.empty()) GTEST_SKIP() << why;
    // Opened before the first Add, since a packet socket gets only what arrives after it is bound.
    StackTap stack(guest);
    ASSERT_GE(stack.fd, 0) << "no packet socket with virtio-net headers in the guest's namespace";
    ReceiveOffload& offload = *guest.Offload();
    // Ends each case: a datagram that joins nothing, so every frame before it has been handed up.
    const std::vector<u8> end = build(Frame{.payload = 20, .udp = true});

    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<Frame> frames;
        std::vector<std::vector<u8>> sent;
        for (const auto& batch : c.batches) {
            for (const Frame& f : batch) {
                frames.push_back(f);
                sent.push_back(build(f));
                offload.Add(sent.back().data(), sent.back().size());
            }
            offload.Flush();
        }
        offload.Add(end.data(), end.size());

        VnetHeader header;
        std::vector<u8> got;
        for (const std::vector<int>& expected : c.received) {
            SCOPED_TRACE("frames " + std::to_string(expected.front()) + "-" + std::to_string(expected.back()));
            ASSERT_TRUE(stack.Next(&header, &got));
            const Frame& first = frames[static_cast<size_t>(expected.front())];
            if (expected.size() == 1) {
                EXPECT_EQ(header.gso_type, VnetHeader::kNone);
                EXPECT_EQ(got, sent[static_cast<size_t>(expected.front())]) << "a frame on its own is as it came";
                continue;
            }
            EXPECT_EQ(header.gso_type, VnetHeader::kTcpV4);
            // The size of the run's first segment; the last one may be shorter, as in the 500-byte
            // case.
            EXPECT_EQ(header.gso_size, first.payload);
            std::vector<u8> data;
            u8 flags = 0;
            for (int i : expected) {
                const auto& s = sent[static_cast<size_t>(i)];
                data.insert(data.end(), s.begin() + kHeaders, s.end());
                flags |= frames[static_cast<size_t>(i)].flags;
            }
            // Asserted, because the comparison of the data below reads as many bytes of got as
            // data holds.
            ASSERT_EQ(got.size(), kHeaders + data.size());
            EXPECT_EQ(std::memcmp(got.data(), sent[static_cast<size_t>(expected.front())].data(), 14), 0);
            EXPECT_EQ(get16(got.data() + 16), got.size() - 14) << "the IPv4 length covers the run";
            // A checksum taken over a header that includes its own right checksum comes out as 0.
            EXPECT_EQ(InternetChecksum(got.data() + 14, 20), 0) << "the IPv4 header checksum is right";
            // Ethernet and IPv4 take 34 bytes, which puts the sequence number at 38, the
            // acknowledgement at 42 and the flags at 47. PSH on one segment shows in the joined
            // flags: 0x10, 0x18 and 0x10 give 0x18.
            EXPECT_EQ(get32(got.data() + 38), first.seq);
            EXPECT_EQ(get32(got.data() + 42), first.ack);
            EXPECT_EQ(got[47], flags);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), got.begin() + kHeaders)) << "the data of every segment in order";
        }
        ASSERT_TRUE(stack.Next(&header, &got));
        EXPECT_EQ(got, end) << "no frame more than the table's";
    }
}

} // namespace
