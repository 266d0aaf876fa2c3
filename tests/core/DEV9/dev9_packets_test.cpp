// The packet classes over frames scapy builds (parsed and written back), frames they build themselves
// checked by tshark's checksum validation, RFC 1071's example, and short buffers read without overrun.
#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/DHCP_Packet.h"
#include "core/DEV9/packets/DNS_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/ICMP_Packet.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/TCP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"

#include "tests/core/DEV9/dev9_pcap.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using dev9_test::pcap_file;
using dev9_test::pcap_frames;

NetPacket packet_of(const std::vector<u8>& bytes) {
    NetPacket p;
    p.size = static_cast<int>(bytes.size());
    if (!bytes.empty()) std::memcpy(p.buffer, bytes.data(), bytes.size());
    return p;
}
std::vector<u8> bytes_of(Payload& payload) {
    std::vector<u8> out(static_cast<size_t>(payload.GetLength()) + 64);
    int offset = 0;
    payload.WriteBytes(out.data(), &offset);
    out.resize(static_cast<size_t>(offset));
    return out;
}
IP_Address address(u8 a, u8 b, u8 c, u8 d) {
    IP_Address x;
    x.bytes[0] = a, x.bytes[1] = b, x.bytes[2] = c, x.bytes[3] = d;
    return x;
}
std::vector<u8> body(const NetPacket& p) {
    return std::vector<u8>(p.buffer + 14, p.buffer + p.size);
}

TEST(Dev9Packets, Rfc1071ExampleChecksum) {
    const u8 example[] = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    EXPECT_EQ(InternetChecksum(example, 8), static_cast<u16>(~0xDDF2));
    const u8 odd[] = {0x00, 0x01, 0xF2};
    EXPECT_EQ(InternetChecksum(odd, 3), static_cast<u16>(~(0x0001 + 0xF200)));
}

// RFC 1071's definition word by word, with the carry added back after every word.
u16 checksum_by_words(const u8* data, int length) {
    u32 sum = 0;
    for (int i = 0; i < length; i += 2) {
        sum += static_cast<u32>(data[i] << 8 | (i + 1 < length ? data[i + 1] : 0));
        if (sum > 0xFFFF) sum = (sum & 0xFFFF) + 1;
    }
    return static_cast<u16>(~sum);
}

TEST(Dev9Packets, ChecksumsOfEveryLengthAndStartAgreeWithTheWordByWordSum) {
    // All-0xFF data carries on every word; all-zero data sums to nothing; mixed bytes cover the rest. The
    // lengths fall on each side of the sum's 32-byte steps.
    std::vector<u8> ones(1600, 0xFF), zeros(1600, 0), mixed(1600);
    for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = static_cast<u8>(i * 151 + (i >> 3) * 7 + 0x5D);
    for (const std::vector<u8>* data : {&ones, &zeros, &mixed})
        for (int start = 0; start < 4; ++start)
            for (int length : {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,    20,   21,   31,
                               32, 33, 40, 59, 60, 63, 64, 65, 95, 1480, 1481, 1514, 1595})
                EXPECT_EQ(InternetChecksum(data->data() + start, length),
                          checksum_by_words(data->data() + start, length))
                    << "start " << start << " length " << length << " fill " << int((*data)[0]);
    // A sum that is a multiple of 0xFFFF is 0xFFFF, never 0: its checksum is 0, not 0xFFFF.
    const u8 folds[] = {0xFF, 0xFE, 0x00, 0x01};
    EXPECT_EQ(InternetChecksum(folds, 4), 0);
    // A sum taken in pieces, each from where an even-length piece ended, is the sum of the whole.
    for (const std::vector<u8>* data : {&ones, &zeros, &mixed})
        for (int length : {1, 9, 60, 1481, 1595})
            for (int split : {0, 2, 6, 8, 14, 34}) {
                if (split > length) continue;
                const u16 first = OnesComplementSum(data->data() + 1, split);
                EXPECT_EQ(static_cast<u16>(~OnesComplementSum(data->data() + 1 + split, length - split, first)),
                          checksum_by_words(data->data() + 1, length))
                    << "length " << length << " split " << split << " fill " << int((*data)[0]);
            }
}

struct ScapyFrames : ::testing::Test {
    qor_test::TempDir dir{"dev9-packets"};
    std::vector<std::vector<u8>> frames;
    void SetUp() override {
        const std::string python = qor_test::python_with("scapy.all");
        if (python.empty()) GTEST_SKIP() << "no python3 with scapy on PATH";
        ASSERT_TRUE(qor_test::run(qor_test::quoted(python) + " " + qor_test::quoted(QOR_DEV9_PACKET_SCRIPT) + " " +
                                  qor_test::quoted(dir / "in.pcap")));
        frames = pcap_frames(qor_test::read_file(dir / "in.pcap"));
        ASSERT_EQ(frames.size(), 8u);
    }
    // The IPv4 packet of frame i with its payload typed by protocol.
    std::unique_ptr<IP_Packet> ip(size_t i, NetPacket& p) {
        p = packet_of(frames[i]);
        EthernetFrame frame(&p);
        EXPECT_EQ(frame.protocol, kEtherTypeIPv4);
        auto* raw = static_cast<PayloadPtr*>(frame.GetPayload());
        return std::make_unique<IP_Packet>(raw->data, raw->length);
    }
};

TEST_F(ScapyFrames, ArpIsWrittenBackByteForByte) {
    NetPacket p = packet_of(frames[0]);
    EthernetFrame frame(&p);
    ASSERT_EQ(frame.protocol, kEtherTypeARP);
    auto* raw = static_cast<PayloadPtr*>(frame.GetPayload());
    ARP::ARP_Packet arp(raw->data, raw->length);
    EXPECT_EQ(arp.GetLength(), 28);
    std::vector<u8> written = bytes_of(arp);
    written.resize(static_cast<size_t>(raw->length), 0); // scapy pads the frame to 60 bytes
    EXPECT_TRUE(written == body(p));
    ARP::ARP_PacketEditor editor(raw);
    ASSERT_NE(editor.SenderProtocolAddress(), nullptr);
    editor.SenderProtocolAddress()[3] = 7;
    EXPECT_EQ(p.buffer[14 + 17], 7) << "bytes 14-17 of the body are the sender's address";
}

TEST_F(ScapyFrames, SegmentsWithOptionsAreWrittenBackByteForByte) {
    struct Case {
        size_t frame;
        int header; // IPv4 or TCP header length, by the options
    };
    for (const Case& c : {Case{1, 28}, Case{2, 20}, Case{3, 36}, Case{4, 24}}) {
        NetPacket p;
        auto packet = ip(c.frame, p);
        IP_Payload* raw = packet->GetPayload();
        const auto* ptr = static_cast<IP_PayloadPtr*>(raw);
        std::unique_ptr<IP_Payload> segment;
        switch (packet->protocol) {
        case kProtocolUDP: segment = std::make_unique<UDP::UDP_Packet>(ptr->data, ptr->length); break;
        case kProtocolICMP: segment = std::make_unique<ICMP::ICMP_Packet>(ptr->data, ptr->length); break;
        case kProtocolTCP: {
            auto tcp = std::make_unique<TCP::TCP_Packet>(ptr->data, ptr->length);
            EXPECT_EQ(tcp->GetLength() - tcp->GetPayload()->GetLength(), c.header) << c.frame;
            segment = std::move(tcp);
            break;
        }
        default: FAIL() << "protocol " << int(packet->protocol);
        }
        EXPECT_TRUE(segment->VerifyChecksum(packet->sourceIP, packet->destinationIP)) << c.frame;
        EXPECT_TRUE(packet->VerifyChecksum()) << c.frame;
        if (packet->protocol == kProtocolUDP) EXPECT_EQ(packet->GetHeaderLength(), c.header);
        // The typed segment written back is the bytes scapy wrote.
        std::vector<u8> seg(static_cast<size_t>(segment->GetLength()));
        int offset = 0;
        segment->WriteBytes(seg.data(), &offset);
        EXPECT_TRUE(std::equal(seg.begin(), seg.end(), ptr->data)) << c.frame;
        // So is the whole datagram: header, options and segment with their checksums recomputed.
        const std::vector<u8> written = bytes_of(*packet);
        const std::vector<u8> in = body(p);
        EXPECT_TRUE(std::equal(written.begin(), written.end(), in.begin())) << c.frame;
    }
}

TEST_F(ScapyFrames, DhcpOptionsAreReadWithUnknownsSkipped) {
    for (size_t i : {size_t{5}, size_t{6}}) {
        NetPacket p;
        auto packet = ip(i, p);
        const auto* ptr = static_cast<IP_PayloadPtr*>(packet->GetPayload());
        UDP::UDP_Packet udp(ptr->data, ptr->length);
        auto* msg = static_cast<PayloadPtr*>(udp.GetPayload());
        UDP::DHCP::DHCP_Packet dhcp(msg->data, msg->length);
        std::vector<int> codes;
        for (BaseOption* o : dhcp.options) codes.push_back(o->GetCode());
        if (i == 5)
            EXPECT_EQ(codes, (std::vector<int>{53, 55, 57, 61, 12, 60, 255})) << "43 skipped";
        else
            EXPECT_EQ(codes, (std::vector<int>{53, 50, 54, 255}));
        EXPECT_EQ(dhcp.transactionID, i == 5 ? 0x01020304u : 0x01020305u);
        EXPECT_EQ(dhcp.clientHardwareAddress[5], 0x31);
        // Written back: 548 bytes whatever the options, the same options up to END, zeros after it.
        const std::vector<u8> written = bytes_of(dhcp);
        ASSERT_EQ(written.size(), 548u);
        UDP::DHCP::DHCP_Packet again(written.data(), static_cast<int>(written.size()));
        std::vector<int> again_codes;
        for (BaseOption* o : again.options) again_codes.push_back(o->GetCode());
        EXPECT_EQ(again_codes, codes);
        EXPECT_TRUE(std::equal(written.begin(), written.begin() + 240, msg->data)) << "the fixed part";
    }
}

TEST(Dev9Packets, DhcpTextOptionsOfFullLengthAreMeasuredWhole) {
    // Two host-name options of 255 characters (257 bytes each with code and length) after the fixed
    // part: the first fits the 548-byte message, the second does not and gives way to END. A length
    // kept in one byte wrapped to 1, so the second was written past the message.
    std::vector<u8> msg(240, 0);
    msg[236] = 0x63, msg[237] = 0x82, msg[238] = 0x53, msg[239] = 0x63;
    for (int option = 0; option < 2; ++option) {
        msg.push_back(12);
        msg.push_back(255);
        msg.insert(msg.end(), 255, static_cast<u8>('a' + option));
    }
    msg.push_back(255);
    UDP::DHCP::DHCP_Packet dhcp(msg.data(), static_cast<int>(msg.size()));
    ASSERT_EQ(dhcp.options.size(), 3u);
    EXPECT_EQ(dhcp.options[0]->GetLength(), 257);
    EXPECT_EQ(dhcp.options[1]->GetLength(), 257);

    std::vector<u8> written(static_cast<size_t>(dhcp.GetLength()));
    int offset = 0;
    dhcp.WriteBytes(written.data(), &offset);
    ASSERT_EQ(offset, 548);
    UDP::DHCP::DHCP_Packet again(written.data(), offset);
    std::vector<int> codes;
    for (BaseOption* o : again.options) codes.push_back(o->GetCode());
    EXPECT_EQ(codes, (std::vector<int>{12, 255}));
    ASSERT_FALSE(again.options.empty());
    EXPECT_EQ(static_cast<UDP::DHCP::DHCPopHostName*>(again.options[0])->text, std::string(255, 'a'));
}

TEST_F(ScapyFrames, DnsCompressionPointersReadAsFullNames) {
    NetPacket p;
    auto packet = ip(7, p);
    const auto* ptr = static_cast<IP_PayloadPtr*>(packet->GetPayload());
    UDP::UDP_Packet udp(ptr->data, ptr->length);
    auto* msg = static_cast<PayloadPtr*>(udp.GetPayload());
    UDP::DNS::DNS_Packet dns(msg->data, msg->length);
    ASSERT_EQ(dns.questions.size(), 1u);
    ASSERT_EQ(dns.answers.size(), 2u);
    EXPECT_EQ(dns.questions[0].name, "example.com");
    EXPECT_EQ(dns.questions[0].GetLength(), 17);
    EXPECT_EQ(dns.answers[0].name, "example.com");
    EXPECT_EQ(dns.answers[1].name, "www.example.com");
    EXPECT_EQ(dns.answers[1].timeToLive, 10800u);
    EXPECT_EQ(dns.answers[1].data, (std::vector<u8>{192, 0, 2, 8}));
    EXPECT_TRUE(dns.GetQR());
    EXPECT_EQ(dns.GetRCode(), 0);
    // Written back uncompressed: the length agrees with the bytes, and it reads the same.
    const std::vector<u8> written = bytes_of(dns);
    EXPECT_EQ(static_cast<int>(written.size()), dns.GetLength());
    UDP::DNS::DNS_Packet again(written.data(), static_cast<int>(written.size()));
    EXPECT_EQ(again.answers[1].name, "www.example.com");
}

TEST(Dev9Packets, NameLengthsFollowTheEncodedForm) {
    const struct {
        const char* name;
        int length;
    } cases[] = {{"", 5}, {"example.com", 17}, {"a..b.", 9}, {".lead", 10}};
    for (const auto& c : cases) {
        UDP::DNS::DNS_Packet dns;
        dns.questions.emplace_back(c.name, 1, 1);
        dns.answers.emplace_back(c.name, 1, 1, std::vector<u8>{1, 2, 3, 4}, 10800);
        const std::vector<u8> written = bytes_of(dns);
        EXPECT_EQ(dns.questions[0].GetLength(), c.length) << c.name;
        EXPECT_EQ(static_cast<int>(written.size()), dns.GetLength()) << c.name;
    }
}

TEST(Dev9Packets, HostileDnsNamesEnd) {
    // A pointer to itself, and a chain of pointers back and forth: the name ends, nothing loops.
    const u8 loop[] = {0, 0, 0x81, 0x80, 0, 1, 0, 0, 0, 0, 0, 0, 0xC0, 12, 0, 1, 0, 1};
    UDP::DNS::DNS_Packet a(loop, sizeof loop);
    ASSERT_EQ(a.questions.size(), 1u);
    EXPECT_LE(a.questions[0].name.size(), 255u);
    // Counts far beyond the bytes: no entry is made past the end.
    const u8 counts[] = {0, 0, 0x81, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 3, 'w', 'w', 'w'};
    UDP::DNS::DNS_Packet b(counts, sizeof counts);
    EXPECT_LE(b.questions.size(), 1u);
    EXPECT_TRUE(b.answers.empty());
}

TEST(Dev9Packets, ShortBuffersBuildFromWhatIsReadable) {
    // Each parser over every prefix of a real frame: it must stay inside the bytes it is given (the
    // sanitizer build checks the reads) and give lengths that are not negative.
    std::vector<u8> frame(120, 0);
    frame[12] = 0x08;
    frame[14] = 0x4F; // IHL 15: 40 bytes of options
    frame[16] = 0x00, frame[17] = 0x64;
    for (int i = 34; i < 54; ++i) frame[static_cast<size_t>(i)] = 0x94; // options that claim long lengths
    for (size_t n = 0; n <= frame.size(); ++n) {
        auto copy = std::make_unique<u8[]>(n ? n : 1);
        std::memcpy(copy.get(), frame.data(), n);
        const int len = static_cast<int>(n);
        NetPacket p = packet_of(std::vector<u8>(frame.begin(), frame.begin() + static_cast<long>(n)));
        EthernetFrame eth(&p);
        EXPECT_GE(eth.GetPayload()->GetLength(), 0);
        IP_Packet ipp(copy.get(), len);
        EXPECT_GE(ipp.GetPayload()->GetLength(), 0);
        EXPECT_LE(ipp.GetPayload()->GetLength(), len);
        TCP::TCP_Packet tcp(copy.get(), len);
        EXPECT_GE(tcp.GetPayload()->GetLength(), 0);
        UDP::UDP_Packet udp(copy.get(), len);
        EXPECT_GE(udp.GetPayload()->GetLength(), 0);
        ICMP::ICMP_Packet icmp(copy.get(), len);
        EXPECT_GE(icmp.GetPayload()->GetLength(), 0);
        ARP::ARP_Packet arp(copy.get(), len);
        UDP::DHCP::DHCP_Packet dhcp(copy.get(), len);
        EXPECT_FALSE(dhcp.options.empty());
        UDP::DNS::DNS_Packet dns(copy.get(), len);
    }
}

TEST(Dev9Packets, AZeroUdpChecksumIsSentAsAllOnes) {
    // A payload word equal to the first sum makes the datagram's sum come out as zero.
    auto* data = new PayloadData(2);
    UDP::UDP_Packet udp(data);
    udp.sourcePort = 1000;
    udp.destinationPort = 2000;
    const IP_Address s = address(192, 0, 2, 100), d = address(192, 0, 2, 1);
    udp.CalculateChecksum(s, d);
    data->data[0] = static_cast<u8>(udp.checksum >> 8);
    data->data[1] = static_cast<u8>(udp.checksum);
    udp.CalculateChecksum(s, d);
    EXPECT_EQ(udp.checksum, 0xFFFF);
    EXPECT_TRUE(udp.VerifyChecksum(s, d));
}

// Frames our classes build pass tshark's checksum validation.
TEST(Dev9Packets, BuiltFramesPassTsharksChecksumValidation) {
    if (!qor_test::run("command -v tshark")) GTEST_SKIP() << "tshark is not installed";
    const IP_Address guest = address(192, 0, 2, 100), host = address(192, 0, 2, 1);
    const u8 mac_a[6] = {0x00, 0x04, 0x1F, 0x82, 0x30, 0x31}, mac_b[6] = {0x02, 0, 0, 0, 0, 1};
    std::vector<std::vector<u8>> out;
    auto frame = [&](IP_Payload* segment, const std::vector<IPOption*>& options = {}) {
        auto* packet = new IP_Packet(segment);
        packet->sourceIP = host;
        packet->destinationIP = guest;
        packet->timeToLive = 64;
        packet->options = options;
        EthernetFrame eth(packet);
        std::memcpy(eth.destinationMAC, mac_a, 6);
        std::memcpy(eth.sourceMAC, mac_b, 6);
        eth.protocol = kEtherTypeIPv4;
        NetPacket p;
        eth.WritePacket(&p);
        out.emplace_back(p.buffer, p.buffer + p.size);
    };
    auto payload = [](const std::string& text) {
        auto* d = new PayloadData(static_cast<int>(text.size()));
        std::memcpy(d->data.get(), text.data(), text.size());
        return d;
    };
    auto* tcp = new TCP::TCP_Packet(payload("odd length body"));
    tcp->sourcePort = 80;
    tcp->destinationPort = 40000;
    tcp->sequenceNumber = 77;
    tcp->acknowledgementNumber = 1001;
    tcp->SetSYN(true);
    tcp->SetACK(true);
    tcp->windowSize = 8192;
    tcp->options = {new TCP::TCPopMSS(1460), new TCP::TCPopNOP(), new TCP::TCPopWS(3)};
    frame(tcp, {new IPopNOP(), new IPopRouterAlert(0)});
    auto* udp = new UDP::UDP_Packet(payload("five!"));
    udp->sourcePort = 5000;
    udp->destinationPort = 6000;
    frame(udp);
    auto* icmp = new ICMP::ICMP_Packet(payload("ping"));
    icmp->type = 0;
    frame(icmp);
    qor_test::TempDir dir("dev9-tshark");
    qor_test::write_file(dir / "out.pcap", pcap_file(out));
    const std::string opts = " -o ip.check_checksum:TRUE -o tcp.check_checksum:TRUE -o udp.check_checksum:TRUE ";
    int rc = -1;
    const std::string bad = qor_test::run_output(
        "( tshark -n -r " + qor_test::quoted(dir / "out.pcap") + opts +
            "-Y 'ip.checksum.status == 0 || tcp.checksum.status == 0 || udp.checksum.status == 0 || "
            "icmp.checksum.status == 0 || _ws.malformed' 2>/dev/null )",
        &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(bad, "") << "frames with a bad checksum";
    const std::string good = qor_test::run_output(
        "( tshark -n -r " + qor_test::quoted(dir / "out.pcap") + opts +
            "-T fields -e ip.checksum.status -e tcp.checksum.status -e udp.checksum.status -e icmp.checksum.status "
            "2>/dev/null )");
    EXPECT_EQ(good, "1\t1\t\t\n1\t\t1\t\n1\t\t\t1\n") << "every checksum verified good";
}

} // namespace
