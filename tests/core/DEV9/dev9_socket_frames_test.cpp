// The socket back end frame by frame: guest frames built by the packet classes go straight into the
// adapter and its answers are read back, against real peers in a namespace of the test's own. Needs root;
// skips with one line without it.
#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/ICMP_Packet.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"
#include "tests/core/DEV9/dev9_guest_frames.h"
#include "tests/core/DEV9/dev9_socket_fixture.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace dev9_test;
using namespace PacketReader;
using namespace PacketReader::IP;
using PacketReader::ARP::ARP_Packet;
using PacketReader::IP::TCP::TCP_Packet;
using PacketReader::IP::UDP::UDP_Packet;
using qor_test::quoted;

PayloadData* bytes_of(const std::string& text) {
    auto* p = new PayloadData(static_cast<int>(text.size()));
    std::memcpy(p->data.get(), text.data(), text.size());
    return p;
}

// A frame for the guest, read back with the packet classes.
struct Received {
    // The views below point into it: it stays put when the record moves.
    std::unique_ptr<NetPacket> frame;
    NetPacket& packet;
    std::unique_ptr<EthernetFrame> eth;
    std::unique_ptr<IP_Packet> ip;
    explicit Received(const NetPacket& p) : frame(std::make_unique<NetPacket>(p)), packet(*frame) {
        eth = std::make_unique<EthernetFrame>(&packet);
        auto* body = static_cast<PayloadPtr*>(eth->GetPayload());
        ip = std::make_unique<IP_Packet>(body->data, body->length);
    }
    IP_PayloadPtr& segment() { return *static_cast<IP_PayloadPtr*>(ip->GetPayload()); }
};

struct SocketFrames : ::testing::Test {
    HostSide side;
    std::unique_ptr<EnteredNamespace> inside;
    std::unique_ptr<SocketAdapter> adapter;
    qor_test::TempDir dir{"dev9-socket-frames"};
    std::string python = qor_test::python_with("socket");
    std::vector<std::unique_ptr<Process>> peers;
    LogCapture log;

    void SetUp() override {
        if (const std::string why = side.Make(); !why.empty()) GTEST_SKIP() << why;
        if (python.empty()) GTEST_SKIP() << "no python3";
        inside = std::make_unique<EnteredNamespace>(side.host.name);
        ASSERT_TRUE(inside->ok) << "cannot enter the host namespace";
        adapter = side.MakeAdapter();
        ASSERT_NE(adapter, nullptr);
    }

    void TearDown() override {
        peers.clear();
        adapter.reset();
        inside.reset();
    }

    // A peer program, run until the test ends.
    void Peer(const std::string& script) {
        const auto path = dir / ("peer" + std::to_string(peers.size()) + ".py");
        qor_test::write_file(path, script);
        peers.push_back(side.Serve(python + " -u " + quoted(path), "ready"));
        ASSERT_NE(peers.back(), nullptr);
    }

    // The adapter's next frame for the guest.
    std::optional<Received> Next() {
        NetPacket p;
        if (!eventually([&] { return adapter->recv(&p); })) return std::nullopt;
        return Received(p);
    }
};

NetPacket arp_request(IP_Address target) {
    auto* a = new ARP_Packet(6, 4);
    a->hardwareType = 1;
    a->protocol = kEtherTypeIPv4;
    a->op = 1;
    a->senderHardwareAddress.assign(kGuestMac.begin(), kGuestMac.end());
    a->senderProtocolAddress.assign(kGuest.bytes, kGuest.bytes + 4);
    a->targetProtocolAddress.assign(target.bytes, target.bytes + 4);
    return frame(a, kEtherTypeARP);
}

TEST_F(SocketFrames, ArpIsAnsweredForEveryAddressButTheGuestsOwn) {
    for (const IP_Address target : {ip(192, 0, 2, 1), ip(203, 0, 113, 2)}) {
        NetPacket request = arp_request(target);
        ASSERT_TRUE(adapter->send(&request));
        NetPacket p;
        ASSERT_TRUE(adapter->recv(&p));
        EthernetFrame eth(&p);
        ASSERT_EQ(eth.protocol, kEtherTypeARP);
        EXPECT_TRUE(std::equal(kGuestMac.begin(), kGuestMac.end(), eth.destinationMAC));
        auto* body = static_cast<PayloadPtr*>(eth.GetPayload());
        ARP_Packet reply(body->data, body->length);
        EXPECT_EQ(reply.op, 2);
        EXPECT_TRUE(std::equal(NetAdapter::internalMAC.begin(), NetAdapter::internalMAC.end(),
                               reply.senderHardwareAddress.begin()));
        EXPECT_TRUE(std::equal(target.bytes, target.bytes + 4, reply.senderProtocolAddress.begin()));
        EXPECT_TRUE(std::equal(kGuest.bytes, kGuest.bytes + 4, reply.targetProtocolAddress.begin()));
    }
    NetPacket own = arp_request(kGuest);
    ASSERT_TRUE(adapter->send(&own));
    NetPacket p;
    EXPECT_FALSE(adapter->recv(&p));
}

TEST_F(SocketFrames, AnIpv4HeaderWithABadChecksumMakesNoSession) {
    auto* udp = new UDP_Packet(bytes_of("hello"));
    udp->sourcePort = 4100;
    udp->destinationPort = 7300;
    NetPacket p = ipv4(udp, ip(203, 0, 113, 2));
    p.buffer[14 + 10] ^= 0x5A;
    EXPECT_FALSE(adapter->send(&p));
    EXPECT_EQ(adapter->SessionCount(), 0u);
    EXPECT_TRUE(log.Has("DEV9: Socket: IP packet with bad CSUM"));
}

TEST_F(SocketFrames, ADatagramLargerThanTheGuestsBufferIsDroppedAndTheNextArrives) {
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
         "s.bind(('203.0.113.2', 7300))\n"
         "print('ready', flush=True)\n"
         "d, a = s.recvfrom(100)\n"
         "s.sendto(b'x' * 3000, a)\n"
         "s.sendto(b'y' * 100, a)\n");
    auto* udp = new UDP_Packet(bytes_of("go"));
    udp->sourcePort = 4100;
    udp->destinationPort = 7300;
    NetPacket p = ipv4(udp, ip(203, 0, 113, 2));
    ASSERT_TRUE(adapter->send(&p));
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->packet.size, 14 + 20 + 8 + 100);
    EXPECT_EQ(r->ip->sourceIP, ip(203, 0, 113, 2));
    EXPECT_EQ(r->ip->destinationIP, kGuest);
    EXPECT_TRUE(log.Has("larger than 2044 bytes"));
}

// A guest broadcast leaves as a broadcast of the host, and its flow takes the answer of whoever sends one.
TEST_F(SocketFrames, ABroadcastFlowTakesAnAnswerFromAnySender) {
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
         "s.bind(('0.0.0.0', 7700))\n"
         "print('ready', flush=True)\n"
         "d, a = s.recvfrom(100)\n"
         "r = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
         "r.bind(('203.0.113.4', 0))\n"
         "r.sendto(d + b' heard', a)\n");
    auto* udp = new UDP_Packet(bytes_of("anyone"));
    udp->sourcePort = 4400;
    udp->destinationPort = 7700;
    NetPacket p = ipv4(udp, ip(255, 255, 255, 255));
    ASSERT_TRUE(adapter->send(&p));
    auto r = Next();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ip->sourceIP, ip(203, 0, 113, 4)) << "not the address the guest sent to";
    UDP_Packet answer(r->segment().data, r->segment().length);
    EXPECT_EQ(answer.destinationPort, 4400);
    auto* data = static_cast<PayloadPtr*>(answer.GetPayload());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data->data), static_cast<size_t>(data->length)),
              "anyone heard");
}

// The guest's "port unreachable" for a datagram the back end delivered, quoting its IPv4 header and the
// first 8 bytes after it, `junk` bytes late: the fixed port and its flow end, and so does the ICMP session
// the message made.
TEST_F(SocketFrames, APortUnreachableFromTheGuestResetsTheFixedPortOfTheFlow) {
    for (const int junk : {0, 3}) {
        SCOPED_TRACE(junk);
        auto* udp = new UDP_Packet(bytes_of("hello"));
        udp->sourcePort = 4300;
        udp->destinationPort = 7600;
        NetPacket out = ipv4(udp, ip(203, 0, 113, 2));
        ASSERT_TRUE(adapter->send(&out));
        ASSERT_EQ(adapter->SessionCount(), 2u) << "a fixed port and its child";

        auto* reply = new UDP_Packet(bytes_of("answer"));
        reply->sourcePort = 7600;
        reply->destinationPort = 4300;
        IP_Packet delivered(reply);
        delivered.sourceIP = ip(203, 0, 113, 2);
        delivered.destinationIP = kGuest;
        delivered.timeToLive = 64;
        std::vector<u8> written(static_cast<size_t>(delivered.GetLength()));
        int offset = 0;
        delivered.WriteBytes(written.data(), &offset);
        auto* body = new PayloadData(junk + 28);
        for (int i = 0; i < junk; ++i) body->data[static_cast<size_t>(i)] = static_cast<u8>(i + 1);
        std::memcpy(body->data.get() + junk, written.data(), 28);
        auto* icmp = new ICMP::ICMP_Packet(body);
        icmp->type = 3;
        icmp->code = 3;
        NetPacket rejected = ipv4(icmp, ip(203, 0, 113, 2));
        ASSERT_TRUE(adapter->send(&rejected));
        EXPECT_EQ(adapter->SessionCount(), 0u);
        EXPECT_TRUE(log.Has("DEV9: ICMP: Reset Rejected Connection"));
        EXPECT_TRUE(log.Has("DEV9: Socket: Unbound fixed port 4300"));
        if (junk) {
            EXPECT_TRUE(log.Has("DEV9: ICMP: Payload delayed 3 bytes"));
        }
    }
}

// The server's bytes are read from its socket in large pieces but handed to the guest only as far as its
// window reaches: here 1000 bytes, acknowledged only when full, so every segment must fit what is left of it.
TEST_F(SocketFrames, ServerDataIsCutToTheGuestsWindowAndItsFinComesAfterTheLastByte) {
    constexpr int kBytes = 150000;
    constexpr u32 kWindow = 1000;
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.2', 7401))\n"
         "s.listen(1)\n"
         "print('ready', flush=True)\n"
         "c, a = s.accept()\n"
         "c.sendall(bytes(i % 253 for i in range(" + std::to_string(kBytes) + ")))\n"
         "c.close()\n");
    const u32 s = 5000;
    auto segment = [&](u32 seq, u32 ack, bool syn) {
        auto* t = new TCP_Packet(new PayloadData(0));
        t->sourcePort = 4201;
        t->destinationPort = 7401;
        t->sequenceNumber = seq;
        t->acknowledgementNumber = ack;
        t->windowSize = kWindow;
        t->SetSYN(syn);
        t->SetACK(!syn);
        if (syn) t->options.push_back(new TCP::TCPopMSS(1460));
        return ipv4(t, ip(203, 0, 113, 2));
    };
    NetPacket syn = segment(s, 0, true);
    ASSERT_TRUE(adapter->send(&syn));
    ASSERT_TRUE(Next());
    NetPacket ack = segment(s + 1, 2, false);
    ASSERT_TRUE(adapter->send(&ack));

    std::vector<u8> got;
    u32 next = 2, acked = 2;
    for (bool fin = false; !fin;) {
        auto r = Next();
        ASSERT_TRUE(r) << "after " << got.size() << " bytes";
        TCP_Packet t(r->segment().data, r->segment().length);
        auto* data = static_cast<PayloadPtr*>(t.GetPayload());
        const u32 length = static_cast<u32>(data->length);
        ASSERT_EQ(t.sequenceNumber, next) << "after " << got.size() << " bytes";
        ASSERT_LE(next + length - acked, kWindow) << "past the window after " << got.size() << " bytes";
        got.insert(got.end(), data->data, data->data + data->length);
        next += length;
        fin = t.GetFIN();
        if (fin || next - acked == kWindow) {
            acked = next + (fin ? 1 : 0);
            NetPacket a = segment(s + 1, acked, false);
            ASSERT_TRUE(adapter->send(&a));
        }
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(kBytes));
    for (int i = 0; i < kBytes; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i % 253) << i;
}

// While the receive side is full the back end makes its next frames ahead: they must reach the guest
// first and in order, the server's bytes whole across them, and a reset of the connections drops them.
TEST_F(SocketFrames, FramesMadeAheadComeFirstAndInOrderAndAResetDropsThem) {
    constexpr int kBytes = 200000;
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.2', 7403))\n"
         "s.listen(2)\n"
         "print('ready', flush=True)\n"
         "for n in range(2):\n"
         "    c, a = s.accept()\n"
         "    c.sendall(bytes(i % 241 for i in range(" + std::to_string(kBytes) + ")))\n"
         "    c.close()\n");
    auto segment = [&](u16 port, u32 seq, u32 ack, bool syn) {
        auto* t = new TCP_Packet(new PayloadData(0));
        t->sourcePort = port;
        t->destinationPort = 7403;
        t->sequenceNumber = seq;
        t->acknowledgementNumber = ack;
        t->windowSize = 65535;
        t->SetSYN(syn);
        t->SetACK(!syn);
        if (syn) t->options.push_back(new TCP::TCPopMSS(1460));
        return ipv4(t, ip(203, 0, 113, 2));
    };
    const u32 s = 9000;
    auto open = [&](u16 port) {
        NetPacket syn = segment(port, s, 0, true);
        ASSERT_TRUE(adapter->send(&syn));
        ASSERT_TRUE(Next());
        NetPacket ack = segment(port, s + 1, 2, false);
        ASSERT_TRUE(adapter->send(&ack));
    };
    open(4202);
    // A full ring of frames made ahead, then no more however much the server has sent.
    for (int made = 0; made < SocketAdapter::kReadyFrames; ++made)
        ASSERT_TRUE(eventually([&] { return adapter->readAhead(); })) << made;
    EXPECT_FALSE(adapter->readAhead());

    std::vector<u8> got;
    u32 next = 2;
    for (bool fin = false; !fin;) {
        auto r = Next();
        ASSERT_TRUE(r) << "after " << got.size() << " bytes";
        TCP_Packet t(r->segment().data, r->segment().length);
        ASSERT_EQ(t.destinationPort, 4202);
        ASSERT_EQ(t.sequenceNumber, next) << "after " << got.size() << " bytes";
        auto* data = static_cast<PayloadPtr*>(t.GetPayload());
        got.insert(got.end(), data->data, data->data + data->length);
        next += static_cast<u32>(data->length);
        fin = t.GetFIN();
        NetPacket a = segment(4202, s + 1, next + (fin ? 1 : 0), false);
        ASSERT_TRUE(adapter->send(&a));
        // Some frames are made ahead between those taken, as while the guest drains a full FIFO.
        if (got.size() % 7 == 0) adapter->readAhead();
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(kBytes));
    for (int i = 0; i < kBytes; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i % 241) << i;

    open(4203);
    ASSERT_TRUE(eventually([&] { return adapter->readAhead(); }));
    adapter->resetConnections();
    EXPECT_EQ(adapter->SessionCount(), 0u);
    NetPacket p;
    EXPECT_FALSE(adapter->recv(&p)) << "a frame made ahead outlived the reset";
}

TEST_F(SocketFrames, TcpSegmentsFitAFrameWhenTheGuestAnnouncesALargeSegmentSize) {
    constexpr int kBytes = 20000;
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.2', 7400))\n"
         "s.listen(1)\n"
         "print('ready', flush=True)\n"
         "c, a = s.accept()\n"
         "c.sendall(bytes(i % 251 for i in range(" + std::to_string(kBytes) + ")))\n"
         "c.close()\n");
    const u32 s = 1000;
    auto segment = [&](u32 seq, u32 ack, bool syn, bool fin) {
        auto* t = new TCP_Packet(new PayloadData(0));
        t->sourcePort = 4200;
        t->destinationPort = 7400;
        t->sequenceNumber = seq;
        t->acknowledgementNumber = ack;
        t->windowSize = 65535;
        t->SetSYN(syn);
        t->SetACK(!syn);
        t->SetFIN(fin);
        if (syn) t->options.push_back(new TCP::TCPopMSS(8000));
        return ipv4(t, ip(203, 0, 113, 2));
    };
    NetPacket syn = segment(s, 0, true, false);
    ASSERT_TRUE(adapter->send(&syn));
    auto synAck = Next();
    ASSERT_TRUE(synAck);
    TCP_Packet sa(synAck->segment().data, synAck->segment().length);
    EXPECT_TRUE(sa.GetSYN() && sa.GetACK());
    EXPECT_EQ(sa.sequenceNumber, 1u);
    EXPECT_EQ(sa.acknowledgementNumber, s + 1);
    EXPECT_EQ(sa.windowSize, 16000);
    ASSERT_EQ(sa.options.size(), 3u);
    EXPECT_EQ(static_cast<TCP::TCPopMSS*>(sa.options[0])->maxSegmentSize, 8000);
    EXPECT_EQ(sa.options[1]->GetCode(), 1);
    EXPECT_EQ(static_cast<TCP::TCPopWS*>(sa.options[2])->windowScale, 0);
    NetPacket ack = segment(s + 1, 2, false, false);
    ASSERT_TRUE(adapter->send(&ack));

    std::vector<u8> got;
    bool fin = false;
    while (!fin) {
        auto r = Next();
        ASSERT_TRUE(r) << "after " << got.size() << " bytes";
        ASSERT_LE(r->packet.size, kNetPacketBufferSize);
        TCP_Packet t(r->segment().data, r->segment().length);
        auto* data = static_cast<PayloadPtr*>(t.GetPayload());
        EXPECT_LE(data->length, kNetPacketBufferSize - 14 - 20 - 20);
        got.insert(got.end(), data->data, data->data + data->length);
        fin = t.GetFIN();
        NetPacket a = segment(s + 1, t.sequenceNumber + static_cast<u32>(data->length) + (fin ? 1 : 0), false, false);
        ASSERT_TRUE(adapter->send(&a));
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(kBytes));
    for (int i = 0; i < kBytes; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i % 251) << i;
}

} // namespace

// The back end keeps its last 64 sequence numbers: it sends no more than 64 segments the guest has not
// acknowledged, an acknowledgement of any of those numbers frees as many, and one of a number it never
// sent resets the connection.
TEST_F(SocketFrames, AtMost64SegmentsAreUnacknowledgedAndOnlyTheirNumbersAreAccepted) {
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.2', 7404))\n"
         "s.listen(1)\n"
         "print('ready', flush=True)\n"
         "c, a = s.accept()\n"
         "c.sendall(bytes(i % 239 for i in range(400000)))\n"
         "c.recv(1)\n");
    // A window far wider than 64 segments, so that only the bound holds them back.
    GuestSegment segment{4204, 7404};
    segment.synOptions = [] {
        return std::vector<BaseOption*>{new TCP::TCPopMSS(1460), new TCP::TCPopNOP(), new TCP::TCPopWS(3)};
    };
    const u32 s = 7000;
    NetPacket syn = segment(s, 0, true);
    ASSERT_TRUE(adapter->send(&syn));
    ASSERT_TRUE(Next());
    NetPacket ack = segment(s + 1, 2, false);
    ASSERT_TRUE(adapter->send(&ack));

    // Where each segment starts; every byte in order.
    std::vector<u32> starts;
    u32 next = 2;
    const auto take = [&](int count) {
        for (int i = 0; i < count; ++i) {
            auto r = Next();
            ASSERT_TRUE(r) << "segment " << starts.size();
            TCP_Packet t(r->segment().data, r->segment().length);
            ASSERT_FALSE(t.GetRST()) << "segment " << starts.size();
            auto* data = static_cast<PayloadPtr*>(t.GetPayload());
            ASSERT_EQ(t.sequenceNumber, next);
            ASSERT_GT(data->length, 0);
            for (int b = 0; b < data->length; ++b) ASSERT_EQ(data->data[b], (next - 2 + b) % 239);
            starts.push_back(next);
            next += static_cast<u32>(data->length);
        }
    };
    NetPacket none;
    take(64);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(adapter->recv(&none)) << "a 65th segment before any acknowledgement";

    // The start of the 11th is one of our numbers: ten are acknowledged, ten more may go.
    NetPacket ten = segment(s + 1, starts[10], false);
    ASSERT_TRUE(adapter->send(&ten));
    take(10);
    if (HasFatalFailure()) return;
    EXPECT_FALSE(adapter->recv(&none)) << "more than 64 unacknowledged after the acknowledgement";

    // A number that no segment started at is not ours: the connection is reset.
    NetPacket bad = segment(s + 1, starts[20] + 1, false);
    adapter->send(&bad);
    auto r = Next();
    ASSERT_TRUE(r);
    TCP_Packet t(r->segment().data, r->segment().length);
    EXPECT_TRUE(t.GetRST());
    EXPECT_TRUE(log.Has("Bad TCP numbers received"));
}

// The guest's window is what it said last, also in the handshake's acknowledgement and after its FIN: a
// window it closed with its FIN and opened again later must let the rest of the server's bytes through,
// since nothing probes a closed window.
TEST_F(SocketFrames, AWindowTheGuestOpensAfterItsFinLetsTheServersRestThrough) {
    constexpr int kBefore = 3000, kAfter = 20000;
    Peer("import socket\n"
         "s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)\n"
         "s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
         "s.bind(('203.0.113.2', 7405))\n"
         "s.listen(1)\n"
         "print('ready', flush=True)\n"
         "c, a = s.accept()\n"
         "data = bytes(i % 251 for i in range(" + std::to_string(kBefore + kAfter) + "))\n"
         "c.sendall(data[:" + std::to_string(kBefore) + "])\n"
         "while c.recv(4096): pass\n"
         "c.sendall(data[" + std::to_string(kBefore) + ":])\n"
         "c.close()\n");
    GuestSegment segment{4205, 7405};
    segment.synOptions = [] {
        return std::vector<BaseOption*>{new TCP::TCPopMSS(1460), new TCP::TCPopNOP(), new TCP::TCPopWS(3)};
    };
    const u32 s = 11000;
    NetPacket syn = segment(s, 0, true);
    ASSERT_TRUE(adapter->send(&syn));
    ASSERT_TRUE(Next());
    // 800 bytes, less than one segment.
    segment.window = 100;
    NetPacket ack = segment(s + 1, 2, false);
    ASSERT_TRUE(adapter->send(&ack));

    std::vector<u8> got;
    u32 next = 2, acked = 2, window = 800;
    bool serverFin = false;
    // Segments until `window` bytes are unacknowledged or the server's FIN; false when none came.
    const auto take = [&]() {
        while (!serverFin && next - acked < window) {
            auto r = Next();
            if (!r) return false;
            TCP_Packet t(r->segment().data, r->segment().length);
            EXPECT_FALSE(t.GetRST());
            auto* data = static_cast<PayloadPtr*>(t.GetPayload());
            EXPECT_EQ(t.sequenceNumber, next);
            EXPECT_LE(next + static_cast<u32>(data->length) - acked, window) << "past the window at " << next;
            got.insert(got.end(), data->data, data->data + data->length);
            next += static_cast<u32>(data->length);
            if (t.GetFIN()) serverFin = true, next += 1;
        }
        return true;
    };
    ASSERT_TRUE(take());
    ASSERT_EQ(got.size(), 800u) << "cut to the handshake's window";

    // The guest acknowledges it with its FIN and a closed window.
    segment.fin = true;
    segment.window = 0;
    NetPacket fin = segment(s + 1, next, false);
    ASSERT_TRUE(adapter->send(&fin));
    acked = next;
    auto finAck = Next();
    ASSERT_TRUE(finAck);
    TCP_Packet t(finAck->segment().data, finAck->segment().length);
    EXPECT_EQ(t.acknowledgementNumber, s + 2);
    NetPacket none;
    EXPECT_FALSE(adapter->recv(&none)) << "data into the window closed with the FIN";

    // Then it opens its window again, with acknowledgements only, until the server's FIN.
    segment.fin = false;
    segment.window = 8192;
    window = 65536;
    while (!serverFin) {
        NetPacket update = segment(s + 2, next, false);
        ASSERT_TRUE(adapter->send(&update));
        acked = next;
        ASSERT_TRUE(take()) << "nothing after the window opened again, at " << got.size() << " bytes";
    }
    ASSERT_EQ(got.size(), static_cast<size_t>(kBefore + kAfter));
    for (int i = 0; i < kBefore + kAfter; ++i) ASSERT_EQ(got[static_cast<size_t>(i)], i % 251) << i;
}
