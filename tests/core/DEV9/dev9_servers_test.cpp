// The internal DHCP and DNS servers through their Send and Recv, with replies read back by the packet
// classes; names the hosts table lacks go to the host's resolver inside a loopback-only namespace.
#include "core/DEV9/packets/DHCP_Packet.h"
#include "core/DEV9/packets/DNS_Packet.h"
#include "core/DEV9/servers/DHCP_Server.h"
#include "core/DEV9/servers/DNS_Server.h"

#include "common/Config.h"
#include "tests/support/loopback_namespace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using namespace PacketReader;
using namespace PacketReader::IP;
using namespace PacketReader::IP::UDP;
using namespace PacketReader::IP::UDP::DHCP;
using namespace PacketReader::IP::UDP::DNS;
using namespace InternalServers;

IP_Address ip(u8 a, u8 b, u8 c, u8 d) {
    IP_Address x;
    x.bytes[0] = a, x.bytes[1] = b, x.bytes[2] = c, x.bytes[3] = d;
    return x;
}

// A payload as a received datagram holds it: written out, then parsed in place.
struct Datagram {
    std::vector<u8> bytes;
    std::unique_ptr<UDP_Packet> udp;
    Datagram(Payload* body, u16 sport, u16 dport) {
        UDP_Packet out(body);
        out.sourcePort = sport;
        out.destinationPort = dport;
        bytes.resize(static_cast<size_t>(out.GetLength()));
        int offset = 0;
        out.WriteBytes(bytes.data(), &offset);
        udp = std::make_unique<UDP_Packet>(bytes.data(), static_cast<int>(bytes.size()));
    }
};

// A reply taken from a server, written out and parsed again.
template <typename Message>
struct Reply {
    std::vector<u8> bytes;
    std::unique_ptr<Message> message;
    u16 sport = 0, dport = 0;
    // Takes ownership of the payload, which must not be null, as its length is read at once.
    explicit Reply(IP_Payload* payload) {
        std::unique_ptr<IP_Payload> owned(payload);
        bytes.resize(static_cast<size_t>(payload->GetLength()));
        int offset = 0;
        payload->WriteBytes(bytes.data(), &offset);
        UDP_Packet udp(bytes.data(), static_cast<int>(bytes.size()));
        sport = udp.sourcePort;
        dport = udp.destinationPort;
        // The cast relies on a packet parsed from a buffer holding its payload as a PayloadPtr. As
        // udp is local, the message is parsed before the constructor ends.
        auto* body = static_cast<PayloadPtr*>(udp.GetPayload());
        message = std::make_unique<Message>(body->data, body->length);
    }
};

DHCP_Packet* request(u8 type, std::vector<BaseOption*> extra) {
    auto* d = new DHCP_Packet();
    d->op = 1;
    d->hardwareType = 1;
    // All sixteen address bytes are filled, more than the six of an Ethernet address, so that a
    // reply shows how many the server copies: byte 5 comes back as 0xA5 and byte 6 as 0.
    d->hardwareAddressLength = 16;
    d->transactionID = 0xCAFE;
    d->magicCookie = 0x63825363;
    for (int i = 0; i < 16; ++i) d->clientHardwareAddress[i] = static_cast<u8>(0xA0 + i);
    d->options.push_back(new DHCPopMSG(type));
    for (BaseOption* o : extra) d->options.push_back(o);
    d->options.push_back(new DHCPopEND());
    return d;
}

std::vector<int> codes(const DHCP_Packet& d) {
    std::vector<int> out;
    for (BaseOption* o : d.options) out.push_back(o->GetCode());
    return out;
}

void configure_dhcp() {
    // EmuConfig is shared by the tests of the program, so the DEV9 settings start from their
    // defaults here and keep nothing from an earlier test.
    EmuConfig.DEV9 = {};
    EmuConfig.DEV9.PS2IP = {192, 0, 2, 100};
    EmuConfig.DEV9.AutoMask = false;
    EmuConfig.DEV9.Mask = {255, 255, 255, 0};
    EmuConfig.DEV9.AutoGateway = false;
    EmuConfig.DEV9.ModeDNS1 = 2; // Internal
    EmuConfig.DEV9.ModeDNS2 = 0; // Manual, 0.0.0.0
}

TEST(Dev9Dhcp, ADiscoverGetsAnOfferWithWhatItAsksFor) {
    configure_dhcp();
    int wakes = 0;
    DHCP_Server server([&] { ++wakes; });
    server.Init(nullptr);
    // Asks for options 1, 3, 6 and 15: subnet mask, router, DNS servers and domain name.
    Datagram discover(request(DHCP_DISCOVER, {new DHCPopREQLIST(std::string("\x01\x03\x06\x0F", 4))}), 68, 67);
    EXPECT_TRUE(server.Send(discover.udp.get()));
    EXPECT_EQ(wakes, 1);
    Reply<DHCP_Packet> offer(server.Recv());
    EXPECT_EQ(offer.sport, 67);
    EXPECT_EQ(offer.dport, 68);
    // The message type comes first, then what was asked for and can be given, then lease time 51,
    // server identifier 54 and the end. The options[n] casts below follow this order.
    EXPECT_EQ(codes(*offer.message), (std::vector<int>{53, 1, 6, 15, 51, 54, 255})) << "no router without a gateway";
    const DHCP_Packet& o = *offer.message;
    EXPECT_EQ(o.op, 2);
    EXPECT_EQ(o.transactionID, 0xCAFEu);
    EXPECT_EQ(o.yourIP, ip(192, 0, 2, 100));
    EXPECT_EQ(o.serverIP, ip(192, 0, 2, 1));
    EXPECT_EQ(o.clientHardwareAddress[5], 0xA5);
    EXPECT_EQ(o.clientHardwareAddress[6], 0) << "only six bytes are copied";
    EXPECT_EQ(static_cast<DHCPopMSG*>(o.options[0])->value, DHCP_OFFER);
    EXPECT_EQ(static_cast<DHCPopSubnet*>(o.options[1])->address, ip(255, 255, 255, 0));
    EXPECT_EQ(static_cast<DHCPopDNS*>(o.options[2])->addresses, (std::vector<IP_Address>{ip(192, 0, 2, 1)}));
    EXPECT_EQ(static_cast<DHCPopDnsName*>(o.options[3])->text, "ZAMRIX");
    EXPECT_EQ(static_cast<DHCPopIPLT*>(o.options[4])->value, 86400u);
    // 8 bytes of UDP header and 548 of message, which with 20 of IPv4 make the 576 bytes that
    // every host must accept.
    EXPECT_EQ(offer.bytes.size(), 8u + 548u);
    EXPECT_EQ(server.Recv(), nullptr);
}

TEST(Dev9Dhcp, RepliesByMessageType) {
    configure_dhcp();
    // An empty list means that no reply is expected, though Send still returns true, and a lease
    // of 0 that none is checked.
    const struct {
        u8 type;
        std::vector<int> options;
        u32 lease;
    } cases[] = {
        {DHCP_REQUEST, {53, 51, 54, 255}, 3600},
        {DHCP_INFORM, {54, 255}, 0},
        {DHCP_RELEASE, {}, 0},
    };
    for (const auto& c : cases) {
        // A new server for each case, since a server carries state from one message to the next,
        // as the test after this one shows.
        DHCP_Server server([] {});
        server.Init(nullptr);
        Datagram d(request(c.type, {new DHCPopIPLT(3600)}), 68, 67);
        EXPECT_TRUE(server.Send(d.udp.get()));
        IP_Payload* reply = server.Recv();
        if (c.options.empty()) {
            EXPECT_EQ(reply, nullptr) << "a release is not answered";
            continue;
        }
        ASSERT_NE(reply, nullptr);
        Reply<DHCP_Packet> r(reply);
        EXPECT_EQ(codes(*r.message), c.options) << int(c.type);
        if (c.lease) EXPECT_EQ(static_cast<DHCPopIPLT*>(r.message->options[1])->value, c.lease);
    }
}

TEST(Dev9Dhcp, TheClientsMaximumMessageSizeSizesLaterReplies) {
    configure_dhcp();
    // One server for all steps, whose order matters: the second step sends no option 57 and must
    // still get the size the first one set.
    DHCP_Server server([] {});
    server.Init(nullptr);
    // The size asked for covers the IPv4 and UDP headers, so 1500 leaves 1472. The floor is 548:
    // 100 would leave 72 and 268 would leave 240, and both steps get 548.
    const struct {
        u32 asked; // 0: no option 57 in the request
        size_t message;
    } steps[] = {{1500, 1472}, {0, 1472}, {100, 548}, {268, 548}};
    for (const auto& s : steps) {
        std::vector<BaseOption*> extra;
        if (s.asked) extra.push_back(new DHCPopMMSGS(s.asked));
        Datagram d(request(DHCP_DISCOVER, extra), 68, 67);
        server.Send(d.udp.get());
        Reply<DHCP_Packet> r(server.Recv());
        EXPECT_EQ(r.bytes.size() - 8, s.message) << s.asked;
    }
}

TEST(Dev9Dhcp, ConfigurationFromTheSettingsAndTheAdapter) {
    HostAdapter adapter;
    adapter.unicast = {ip(203, 0, 113, 7)};
    adapter.prefixLength = {24};
    // The unset first entry must be passed over for 203.0.113.1.
    adapter.gateways = {ip(0, 0, 0, 0), ip(203, 0, 113, 1)};
    adapter.dns = {ip(203, 0, 113, 53), ip(203, 0, 113, 54)};
    const struct {
        bool auto_mask, auto_gateway;
        s32 mode1, mode2;
        IP_Address netmask, broadcast, gateway, dns1, dns2;
    } cases[] = {
        {true, true, 1, 1, ip(255, 255, 255, 0), ip(192, 0, 2, 255), ip(203, 0, 113, 1), ip(203, 0, 113, 53),
         ip(203, 0, 113, 54)},
        {false, false, 0, 2, ip(255, 255, 0, 0), ip(192, 0, 255, 255), ip(192, 0, 2, 2), ip(192, 0, 2, 1), {}},
        {true, true, 2, 1, ip(255, 255, 255, 0), ip(192, 0, 2, 255), ip(203, 0, 113, 1), ip(192, 0, 2, 1),
         ip(203, 0, 113, 54)},
    };
    for (const auto& c : cases) {
        configure_dhcp();
        EmuConfig.DEV9.AutoMask = c.auto_mask;
        // The manual mask and gateway are set in every case, so the automatic rows show that they
        // are passed over.
        EmuConfig.DEV9.Mask = {255, 255, 0, 0};
        EmuConfig.DEV9.AutoGateway = c.auto_gateway;
        EmuConfig.DEV9.Gateway = {192, 0, 2, 2};
        EmuConfig.DEV9.ModeDNS1 = c.mode1;
        EmuConfig.DEV9.ModeDNS2 = c.mode2;
        DHCP_Server server([] {});
        server.Init(&adapter);
        EXPECT_EQ(server.netmask, c.netmask);
        EXPECT_EQ(server.broadcastIP, c.broadcast);
        EXPECT_EQ(server.gateway, c.gateway);
        EXPECT_EQ(server.dns1, c.dns1);
        EXPECT_EQ(server.dns2, c.dns2);
    }
}

TEST(Dev9HostAdapters, TheLoopbackAdapterIsListedAndNeverChosen) {
    bool found = false;
    for (const HostAdapter& a : ListHostAdapters()) {
        if (!a.loopback) continue;
        found = true;
        ASSERT_TRUE(GetAdapterIP(&a));
        EXPECT_EQ(*GetAdapterIP(&a), ip(127, 0, 0, 1));
        EXPECT_EQ(GetAdapterMask(&a), ip(255, 0, 0, 0));
        EXPECT_TRUE(GetAdapterByName(a.name));
    }
    // Without this the test would pass on a list with no loopback adapter, having checked nothing.
    EXPECT_TRUE(found);
    if (const auto chosen = GetAdapterAuto()) EXPECT_FALSE(chosen->loopback);
}

// DNS.

struct DnsQuery {
    // A copy of the struct shares this packet, so ask can take the query by value and still set
    // the id and flags of the one that is sent.
    DNS_Packet* packet = new DNS_Packet();
    DnsQuery& question(const std::string& name, u16 type = 1) {
        packet->questions.emplace_back(name, type, 1);
        return *this;
    }
};

struct DnsFixture : ::testing::Test {
    // Atomic because the callback may run on another thread than the test's, and declared before
    // server so that it outlives it.
    std::atomic<int> wakes{0};
    std::unique_ptr<DNS_Server> server;
    void SetUp() override {
        std::string why;
        // With only loopback there, a lookup cannot leave the machine, so a name that neither the
        // table nor the host itself knows fails.
        if (!qor_test::enter_loopback_only_namespace(why)) GTEST_SKIP() << why;
        EmuConfig.DEV9 = {};
        EmuConfig.DEV9.EthHosts = {{"ps2.example", "", {192, 0, 2, 50}, true},
                                  {"off.example", "", {192, 0, 2, 51}, false}};
        server = std::make_unique<DNS_Server>([this] { ++wakes; });
        // This adapter is gone when SetUp returns, yet its address must still turn up later in the
        // answer for localhost.
        HostAdapter adapter;
        adapter.unicast = {ip(203, 0, 113, 5)};
        server->Init(&adapter);
    }
    // Sends the query and waits for the reply (or for none: the query is never counted).
    std::unique_ptr<Reply<DNS_Packet>> ask(DnsQuery q, u16 id = 7) {
        q.packet->id = id;
        q.packet->SetRD(true);
        Datagram d(q.packet, 5353, 53);
        EXPECT_TRUE(server->Send(d.udp.get()));
        // Null means that no reply is coming: there is nothing to receive and no query is
        // outstanding. The loop has no time limit of its own.
        for (;;) {
            if (IP_Payload* r = server->Recv()) return std::make_unique<Reply<DNS_Packet>>(r);
            if (server->OutstandingQueries() == 0) return nullptr;
            std::this_thread::yield();
        }
    }
};

TEST_F(DnsFixture, TheHostsTableAnswersAtOnceWhateverTheCase) {
    for (const char* name : {"ps2.example", "PS2.Example"}) {
        DnsQuery q;
        q.question(name);
        Datagram d(q.packet, 5353, 53);
        ASSERT_TRUE(server->Send(d.udp.get()));
        IP_Payload* at_once = server->Recv();
        ASSERT_NE(at_once, nullptr) << "answered from the transmitting thread";
        Reply<DNS_Packet> r(at_once);
        EXPECT_EQ(r.sport, 53);
        EXPECT_EQ(r.dport, 5353);
        ASSERT_EQ(r.message->answers.size(), 1u);
        EXPECT_EQ(r.message->answers[0].name, name);
        EXPECT_EQ(r.message->answers[0].timeToLive, 10800u);
        EXPECT_EQ(r.message->answers[0].data, (std::vector<u8>{192, 0, 2, 50}));
        EXPECT_EQ(r.message->GetRCode(), 0);
        EXPECT_TRUE(r.message->GetQR());
        EXPECT_TRUE(r.message->GetRA());
    }
}

TEST_F(DnsFixture, TheResolverAnswersTheRest) {
    // Response code 2 is a server failure. One failed name sets it without costing the other its
    // answer. A question of type 28, for an IPv6 address, brings neither an answer nor an error,
    // and alone no reply at all. The disabled entry's name goes to the resolver, which fails here.
    const struct {
        std::vector<std::pair<std::string, u16>> questions;
        bool reply;
        size_t answers;
        u8 rcode;
        std::vector<u8> first;
    } cases[] = {
        {{{"ps2.example", 1}, {"nothing.invalid", 1}}, true, 1, 2, {192, 0, 2, 50}},
        {{{"localhost", 1}}, true, 1, 0, {203, 0, 113, 5}}, // 127.0.0.1 becomes the host adapter's address
        {{{"ps2.example", 28}, {"ps2.example", 1}}, true, 1, 0, {192, 0, 2, 50}},
        {{{"ps2.example", 28}}, false, 0, 0, {}},
        {{{"off.example", 1}}, true, 0, 2, {}}, // a disabled entry is not in the table
    };
    for (const auto& c : cases) {
        DnsQuery q;
        for (const auto& [name, type] : c.questions) q.question(name, type);
        auto r = ask(q);
        ASSERT_EQ(r != nullptr, c.reply) << c.questions[0].first;
        if (!r) continue;
        EXPECT_EQ(r->message->questions.size(), c.questions.size());
        ASSERT_EQ(r->message->answers.size(), c.answers);
        EXPECT_EQ(r->message->GetRCode(), c.rcode);
        if (c.answers) EXPECT_EQ(r->message->answers[0].data, c.first);
    }
    EXPECT_EQ(server->OutstandingQueries(), 0);
}

TEST_F(DnsFixture, RefusedQueries) {
    DnsQuery response;
    response.question("ps2.example");
    response.packet->SetQR(true);
    EXPECT_EQ(ask(response), nullptr) << "a response is dropped";
    // A reply over 512 bytes is dropped and counted out.
    for (int i = 0; i < 12; ++i)
        EmuConfig.DEV9.EthHosts.push_back({std::string(40, static_cast<char>('a' + i)) + ".example", "", {192, 0, 2, 9}, true});
    // Run again so that the server takes in the new entries; without them the names would go to
    // the resolver.
    server->Init(nullptr);
    DnsQuery big;
    // Each name takes 50 bytes on the wire and its question 54, so twelve questions and the
    // 12-byte header come to 660 bytes uncompressed, over the limit before an answer is added.
    for (int i = 0; i < 12; ++i) big.question(std::string(40, static_cast<char>('a' + i)) + ".example");
    EXPECT_EQ(ask(big), nullptr);
    EXPECT_EQ(server->OutstandingQueries(), 0);
}

} // namespace
