// The packet-capture back end over a veth pair made inside a network namespace of the test's own: in
// switched mode dnsmasq on the peer hands the PS2 a lease and tcpdump there sees the PS2's MAC; in bridged
// mode ARP goes out under the host's MAC and comes back to the PS2's. Trailers and jumbo frames are cut
// or dropped. Needs root for the namespace; skips with one line without it.
#include "core/DEV9/adapters/PCAPAdapter.h"
#include "core/DEV9/packets/ARP_Packet.h"
#include "core/DEV9/packets/DHCP_Packet.h"
#include "core/DEV9/packets/EthernetFrame.h"
#include "core/DEV9/packets/IP_Packet.h"
#include "core/DEV9/packets/UDP_Packet.h"
#include "tests/core/DEV9/dev9_smap_fixture.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/loopback_namespace.h"
#include "tests/support/poll_ceiling.h"
#include "tests/support/temp_dir.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace dev9_test;
using namespace PacketReader;
using qor_test::quoted;
using qor_test::run;

std::vector<u8> frame_with(size_t ip_bytes, size_t total, bool fcs) {
    std::vector<u8> f(total, 0);
    f[6] = 0x02, f[11] = 0x07; // another station, not the host
    f[12] = 0x08;
    f[14] = 0x45;
    f[16] = static_cast<u8>(ip_bytes >> 8);
    f[17] = static_cast<u8>(ip_bytes);
    if (fcs) {
        // The check sequence over the frame before it, least significant byte first.
        u32 crc = 0xFFFFFFFF;
        for (size_t i = 0; i + 4 < total; ++i) {
            crc ^= f[i];
            for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
        }
        crc = ~crc;
        for (int i = 0; i < 4; ++i) f[total - 4 + i] = static_cast<u8>(crc >> (8 * i));
    }
    return f;
}

TEST(Dev9Pcap, TrailersAreCutToTheirPayload) {
    ASSERT_TRUE(reset_smap());
    PCAPAdapter adapter; // not enabled: only the frame rewrites are used
    const struct {
        std::vector<u8> frame;
        int size;
    } cases[] = {
        {frame_with(100, 140, false), 114},
        {frame_with(28, 60, false), 60},
        {frame_with(1500, 1518, true), 1514},
    };
    for (const auto& c : cases) {
        NetPacket p;
        std::memcpy(p.buffer, c.frame.data(), c.frame.size());
        p.size = static_cast<int>(c.frame.size());
        adapter.StripTrailer(&p);
        EXPECT_EQ(p.size, c.size) << c.frame.size();
    }
    // An ARP frame padded to 60 bytes with its check sequence after it.
    std::vector<u8> arp(64, 0);
    arp[6] = 0x02, arp[11] = 0x07;
    arp[12] = 0x08, arp[13] = 0x06, arp[18] = 6, arp[19] = 4;
    NetPacket p;
    std::memcpy(p.buffer, arp.data(), arp.size());
    p.size = 64;
    adapter.StripTrailer(&p);
    EXPECT_EQ(p.size, 60);
    // An unknown EtherType: cut only when the frame carries a valid check sequence.
    std::vector<u8> other = frame_with(0, 80, true);
    other[12] = 0x88, other[13] = 0xB5;
    for (int i = 0; i < 4; ++i) other[76 + static_cast<size_t>(i)] = 0; // rewrite: no longer valid
    std::memcpy(p.buffer, other.data(), other.size());
    p.size = 80;
    adapter.StripTrailer(&p);
    EXPECT_EQ(p.size, 80);
}

struct VethPair : ::testing::Test {
    std::string ours = "q9a" + std::to_string(getpid() % 1000000);
    std::string peer = "q9b" + std::to_string(getpid() % 1000000);
    qor_test::TempDir dir{"dev9-pcap"};
    std::vector<pid_t> children;
    int raw = -1;
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
        std::string why;
        if (!qor_test::enter_loopback_only_namespace(why)) GTEST_SKIP() << why;
        if (!LoadCaptureLibrary()) GTEST_SKIP() << "libpcap is not installed";
        ASSERT_TRUE(run("ip link add " + ours + " type veth peer name " + peer));
        ASSERT_TRUE(run("ip link set " + ours + " up && ip link set " + peer + " up"));
        ASSERT_TRUE(run("ip addr add 203.0.113.1/24 dev " + peer));
        ASSERT_TRUE(reset_smap());
        EmuConfig.DEV9.EthEnable = true;
        EmuConfig.DEV9.EthDevice = ours;
    }
    void TearDown() override {
        for (pid_t c : children) kill(c, SIGTERM);
        if (raw >= 0) close(raw);
        run("ip link del " + ours);
    }
    pid_t start(const std::string& command) {
        const pid_t pid = fork();
        if (pid == 0) {
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), nullptr);
            _exit(127);
        }
        children.push_back(pid);
        return pid;
    }
    void open_raw() {
        raw = packet_socket(peer);
        ASSERT_GE(raw, 0);
    }
};

// A DISCOVER from the PS2 as its stack would send it.
NetPacket discover(const std::array<u8, 6>& mac) {
    auto* d = new IP::UDP::DHCP::DHCP_Packet();
    d->op = 1;
    d->hardwareType = 1;
    d->hardwareAddressLength = 6;
    d->transactionID = 0x1234;
    d->magicCookie = 0x63825363;
    std::memcpy(d->clientHardwareAddress, mac.data(), 6);
    d->options = {new IP::UDP::DHCP::DHCPopMSG(IP::UDP::DHCP::DHCP_DISCOVER), new IP::UDP::DHCP::DHCPopEND()};
    auto* udp = new IP::UDP::UDP_Packet(d);
    udp->sourcePort = 68;
    udp->destinationPort = 67;
    auto* ip = new IP::IP_Packet(udp);
    ip->destinationIP = IP_Address::FromInteger(0xFFFFFFFF);
    ip->timeToLive = 64;
    EthernetFrame frame(ip);
    std::memcpy(frame.destinationMAC, NetAdapter::broadcastMAC.data(), 6);
    std::memcpy(frame.sourceMAC, mac.data(), 6);
    frame.protocol = kEtherTypeIPv4;
    NetPacket p;
    frame.WritePacket(&p);
    return p;
}

TEST_F(VethPair, SwitchedModeGetsALeaseFromDnsmasqOnThePeer) {
    if (!run("command -v dnsmasq") || !run("command -v tcpdump")) GTEST_SKIP() << "dnsmasq or tcpdump is missing";
    EmuConfig.DEV9.EthApi = 2;
    PCAPAdapter adapter;
    ASSERT_TRUE(adapter.isInitialised());
    char mac[18];
    std::snprintf(mac, sizeof mac, "%02x:%02x:%02x:%02x:%02x:%02x", adapter.ps2MAC[0], adapter.ps2MAC[1],
                  adapter.ps2MAC[2], adapter.ps2MAC[3], adapter.ps2MAC[4], adapter.ps2MAC[5]);
    start("tcpdump -n -e -c 1 -i " + peer + " -w " + quoted(dir / "seen.pcap") + " ether src " + mac + " 2>" +
          quoted(dir / "tcpdump.log"));
    start("dnsmasq --no-daemon --no-resolv --no-hosts --port=0 --bind-interfaces --interface=" + peer +
          " --dhcp-range=203.0.113.50,203.0.113.60,255.255.255.0 --dhcp-leasefile=" + quoted(dir / "leases") +
          " --pid-file=" + quoted(dir / "dnsmasq.pid") + " 2>" + quoted(dir / "dnsmasq.log"));
    // Both are ready once they say so.
    ASSERT_TRUE(qor_test::poll_until([&] {
        return qor_test::read_file(dir / "tcpdump.log").find("listening") != std::string::npos &&
               qor_test::read_file(dir / "dnsmasq.log").find("DHCP, IP range") != std::string::npos;
    })) << "tcpdump: "
        << qor_test::read_file(dir / "tcpdump.log")
        << "\ndnsmasq: " << qor_test::read_file(dir / "dnsmasq.log");
    IP_Address offered;
    NetPacket out = discover(adapter.ps2MAC);
    ASSERT_TRUE(adapter.send(&out));
    const auto give_up = std::chrono::steady_clock::now() + qor_test::kLostEventCeiling;
    for (int resend = 0; offered.integer() == 0; ++resend) {
        ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "no DHCP offer after " << resend << " looks";
        NetPacket in;
        if (!adapter.recv(&in)) {
            usleep(1000);
            if (resend % 1000 == 999) adapter.send(&out); // a lost DISCOVER is sent again, as a client does
            continue;
        }
        EthernetFrame frame(&in);
        if (frame.protocol != kEtherTypeIPv4) continue;
        auto* body = static_cast<PayloadPtr*>(frame.GetPayload());
        IP::IP_Packet ip(body->data, body->length);
        if (ip.protocol != IP::kProtocolUDP) continue;
        auto* seg = static_cast<IP::IP_PayloadPtr*>(ip.GetPayload());
        IP::UDP::UDP_Packet udp(seg->data, seg->length);
        if (udp.destinationPort != 68) continue;
        auto* msg = static_cast<PayloadPtr*>(udp.GetPayload());
        IP::UDP::DHCP::DHCP_Packet offer(msg->data, msg->length);
        if (offer.transactionID == 0x1234) offered = offer.yourIP;
    }
    EXPECT_EQ(offered.bytes[0], 203);
    EXPECT_EQ(offered.bytes[2], 113);
    EXPECT_GE(offered.bytes[3], 50);
    EXPECT_LE(offered.bytes[3], 60);
    // tcpdump saw a frame from the PS2's own MAC and ended.
    int status = 0;
    waitpid(children[0], &status, 0);
    children.erase(children.begin());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(VethPair, BridgedModeRewritesArpBothWays) {
    EmuConfig.DEV9.EthApi = 1;
    PCAPAdapter adapter;
    ASSERT_TRUE(adapter.isInitialised());
    open_raw();
    const std::array<u8, 6> host = adapter.hostMAC;
    // The PS2 asks for 203.0.113.1 as 203.0.113.100.
    auto* request = new ARP::ARP_Packet(6, 4);
    request->hardwareType = 1;
    request->protocol = 0x0800;
    request->op = 1;
    std::copy(adapter.ps2MAC.begin(), adapter.ps2MAC.end(), request->senderHardwareAddress.begin());
    request->senderProtocolAddress = {203, 0, 113, 100};
    request->targetProtocolAddress = {203, 0, 113, 1};
    EthernetFrame frame(request);
    std::memcpy(frame.destinationMAC, NetAdapter::broadcastMAC.data(), 6);
    std::memcpy(frame.sourceMAC, adapter.ps2MAC.data(), 6);
    frame.protocol = kEtherTypeARP;
    NetPacket out;
    frame.WritePacket(&out);
    ASSERT_TRUE(adapter.send(&out));
    std::vector<u8> got(2048);
    for (;;) {
        const ssize_t n = recv(raw, got.data(), got.size(), 0);
        ASSERT_GT(n, 0);
        if (got[12] == 0x08 && got[13] == 0x06 && got[21] == 1) break;
    }
    EXPECT_TRUE(std::equal(host.begin(), host.end(), got.begin() + 6)) << "Ethernet source";
    EXPECT_TRUE(std::equal(host.begin(), host.end(), got.begin() + 22)) << "ARP sender";
    // The peer's stack answers for 203.0.113.1 to the host MAC; the PS2 gets it with its own in both places.
    NetPacket in;
    ASSERT_TRUE(qor_test::poll_until([&] {
        return adapter.recv(&in) && in.buffer[12] == 0x08 && in.buffer[13] == 0x06 && in.buffer[21] == 2;
    })) << "no ARP reply reached the PS2's side";
    EXPECT_TRUE(std::equal(adapter.ps2MAC.begin(), adapter.ps2MAC.end(), in.buffer)) << "Ethernet destination";
    EXPECT_TRUE(std::equal(adapter.ps2MAC.begin(), adapter.ps2MAC.end(), in.buffer + 32)) << "ARP target";
    EXPECT_EQ(in.size, 42) << "an unpadded reply keeps its length";
}

TEST_F(VethPair, JumboFramesAreDropped) {
    EmuConfig.DEV9.EthApi = 2;
    ASSERT_TRUE(run("ip link set " + peer + " mtu 2000 && ip link set " + ours + " mtu 2000"));
    PCAPAdapter adapter;
    ASSERT_TRUE(adapter.isInitialised());
    open_raw();
    for (size_t size : {size_t{1519}, size_t{1514}}) {
        std::vector<u8> f(size, 0x33);
        std::memcpy(f.data(), adapter.ps2MAC.data(), 6);
        f[6] = 0x02;
        f[12] = 0x88, f[13] = 0xB5;
        ASSERT_EQ(send(raw, f.data(), f.size(), 0), static_cast<ssize_t>(size));
    }
    NetPacket in;
    ASSERT_TRUE(qor_test::poll_until([&] { return adapter.recv(&in); }))
        << "not even the 1514-byte frame arrived";
    EXPECT_EQ(in.size, 1514) << "the 1519-byte frame never arrives";
}

} // namespace
