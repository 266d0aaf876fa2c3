/*
 * Checks the UDP transport on real loopback sockets and the parser that turns host texts into
 * addresses. The sockets bind port 0, which lets the system pick a free port, and the tests then
 * read the port back to address each other or to provoke a clash.
 */
#include "net/transport/udp_transport.h"

#include <gtest/gtest.h>

namespace {

using namespace qor_net;

constexpr uint32_t kLoopback = 0x7F000001;

TEST(UdpTransport, DatagramsTravelOnLoopbackBothWays) {
    std::string error;
    auto a = make_udp_transport(0, error);
    auto b = make_udp_transport(0, error);
    ASSERT_TRUE(a && b) << error;
    ASSERT_NE(a->localPort(), 0);
    ASSERT_NE(a->localPort(), b->localPort());

    // The last entry is an empty datagram, which UDP can carry: it has to arrive as a successful
    // receive of zero bytes and not look like a wait that ran out.
    const std::vector<uint8_t> sizes_sent[] = {{1, 2, 3}, std::vector<uint8_t>(1200, 0xAB), {}};
    for (const auto& bytes : sizes_sent) {
        ASSERT_TRUE(a->send({kLoopback, b->localPort()}, bytes.data(), int(bytes.size())));
        NetAddress from;
        // Two stale bytes show that receive replaces the buffer's contents; for the empty datagram
        // they must be gone.
        std::vector<uint8_t> got{9, 9};
        ASSERT_TRUE(b->receive(from, got, 5000));
        EXPECT_EQ(got, bytes);
        // The reported sender is the other socket's bound port, so a reply can go straight to it.
        EXPECT_EQ(from, (NetAddress{kLoopback, a->localPort()}));
    }
    const uint8_t back[] = {42};
    ASSERT_TRUE(b->send({kLoopback, a->localPort()}, back, 1));
    NetAddress from;
    std::vector<uint8_t> got;
    ASSERT_TRUE(a->receive(from, got, 5000));
    EXPECT_EQ(got, std::vector<uint8_t>{42});
}

TEST(UdpTransport, ReceiveWithoutTrafficReturnsFalseAtOnceForZeroOrNegativeWaits) {
    std::string error;
    auto a = make_udp_transport(0, error);
    ASSERT_TRUE(a) << error;
    NetAddress from;
    std::vector<uint8_t> got;
    EXPECT_FALSE(a->receive(from, got, 0));
    // A negative wait must act like zero. If it meant waiting without limit, the test would hang
    // here.
    EXPECT_FALSE(a->receive(from, got, -5));
}

TEST(UdpTransport, BindingAPortInUseNamesThePort) {
    std::string error;
    auto a = make_udp_transport(0, error);
    ASSERT_TRUE(a) << error;
    const uint16_t port = a->localPort();
    // The first transport is still alive and holds the port, so this bind has to fail.
    auto b = make_udp_transport(port, error);
    EXPECT_FALSE(b);
    // A prefix check: the system's error number after it is left open.
    EXPECT_EQ(error.rfind("bind port " + std::to_string(port) + ": error ", 0), 0u) << error;
}

TEST(ParseHostPort, AddressTexts) {
    const struct {
        std::string text;
        bool ok;
        uint16_t port;
        std::string error;
    } cases[] = {
        {"127.0.0.1", true, 7877, ""},
        {"127.0.0.1:65535", true, 65535, ""},
        {"127.0.0.1:00001", true, 1, ""},
        {"localhost:9000", true, 9000, ""},
        {"", false, 0, "expected host[:port], got ''"},
        {":7877", false, 0, "expected host[:port], got ':7877'"},
        {"127.0.0.1:", false, 0, "bad port in '127.0.0.1:'"},
        {"127.0.0.1:123456", false, 0, "bad port in '127.0.0.1:123456'"},
        {"127.0.0.1:12a", false, 0, "bad port in '127.0.0.1:12a'"},
        {"::1", false, 0, "expected host[:port], got '::1'"},
        {"127.0.0.1:80:81", false, 0, "bad port in '127.0.0.1:80:81'"},
        {"127.0.0.1:0", false, 0, "port out of range 1..65535 in '127.0.0.1:0'"},
        {"127.0.0.1:65536", false, 0, "port out of range 1..65535 in '127.0.0.1:65536'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        NetAddress out;
        std::string error;
        EXPECT_EQ(parse_host_port(c.text, out, error), c.ok);
        if (c.ok) {
            EXPECT_EQ(out, (NetAddress{kLoopback, c.port}));
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

} // namespace
