/*
 * Sends real datagrams over loopback sockets through a simulated link whose clock is a plain
 * counter, so latency, jitter and loss are checked without sleeping. Most tests build a Link, send
 * one-byte tags through its simulated side, move the counter and drain the plain receiver to see
 * what got out. A held datagram leaves only during a later call on the simulated side, so a test
 * must move the clock and then send or receive there before it drains. The last tests hand the
 * environment reader a lookup function and check the settings or the wrapper that result.
 */
#include "net/transport/sim_transport.h"
#include "net/transport/sim_transport_env.h"

#include <map>
#include <optional>

#include <gtest/gtest.h>

#include "net/transport/udp_transport.h"

namespace {

using namespace qor_net;

constexpr uint32_t kLoopback = 0x7F000001;

// A simulated link from one loopback socket to another, on a clock the test moves.
struct Link {
    Link(int latency_ms, int jitter_ms, double loss, uint64_t seed) {
        std::string error;
        auto inner = make_udp_transport(0, error);
        receiver = make_udp_transport(0, error);
        EXPECT_TRUE(inner && receiver) << error;
        // The clock lambda captures this, so a Link has to stay where it was built; a moved one
        // would leave sim reading the old object's now_ns.
        sim = std::make_unique<SimTransport>(std::move(inner), latency_ms, jitter_ms, loss, seed,
                                             [this] { return now_ns; });
    }
    bool send(uint8_t tag) { return sim->send({kLoopback, receiver->localPort()}, &tag, 1); }
    // Every datagram that has reached the receiver, in arrival order.
    std::vector<uint8_t> arrived() {
        // The wait of 0 ends the loop as soon as nothing is queued. Tags are one byte long, and
        // at(0) would throw on an empty datagram.
        std::vector<uint8_t> tags, bytes;
        NetAddress from;
        while (receiver->receive(from, bytes, 0)) tags.push_back(bytes.at(0));
        return tags;
    }
    void advance_ms(uint64_t ms) { now_ns += ms * 1'000'000; }

    // Declared before sim, so it is destroyed after it and the clock stays readable for the whole
    // life of sim.
    uint64_t now_ns = 1'000'000'000;
    std::unique_ptr<Transport> receiver;
    std::unique_ptr<SimTransport> sim;
};

TEST(SimTransport, LossOneDropsEverythingYetSendSucceeds) {
    Link link(0, 0, 1.0, 1);
    for (uint8_t i = 0; i < 20; ++i) EXPECT_TRUE(link.send(i));
    EXPECT_TRUE(link.arrived().empty());
    // Zero here means the lost datagrams were dropped, not queued for later.
    EXPECT_EQ(link.sim->heldBack(), 0u);
}

TEST(SimTransport, LatencyHoldsDatagramsUntilALaterCall) {
    // With a start at 0 ms, tag 1 is due at 100 and tag 2, sent at 50, at 150. The receive at 99
    // frees nothing and the one at 100 frees tag 1. The send at 150 frees tag 2 but keeps its own
    // tag 3, due at 250.
    Link link(100, 0, 0.0, 1);
    link.send(1);
    link.advance_ms(50);
    link.send(2);
    EXPECT_TRUE(link.arrived().empty());
    link.advance_ms(49);
    NetAddress from;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(link.sim->receive(from, bytes, 0));
    EXPECT_TRUE(link.arrived().empty());
    link.advance_ms(1); // the first is due now, but leaves only during a call
    EXPECT_TRUE(link.arrived().empty());
    EXPECT_FALSE(link.sim->receive(from, bytes, 0));
    EXPECT_EQ(link.arrived(), std::vector<uint8_t>{1});
    link.advance_ms(50);
    link.send(3);
    EXPECT_EQ(link.arrived(), std::vector<uint8_t>{2});
    EXPECT_EQ(link.sim->heldBack(), 1u);
}

TEST(SimTransport, JitterReordersAndTheSameSeedRepeatsIt) {
    auto run = [](uint64_t seed) {
        // The sends are 1 ms apart and the jitter is 30 ms, so a later tag can fall due before an
        // earlier one.
        Link link(10, 30, 0.25, seed);
        for (uint8_t i = 0; i < 60; ++i) {
            link.send(i);
            link.advance_ms(1);
        }
        link.advance_ms(100);
        NetAddress from;
        std::vector<uint8_t> bytes;
        // After 100 ms all surviving tags are due; this call is what sends them on.
        link.sim->receive(from, bytes, 0);
        return link.arrived();
    };
    const auto first = run(7);
    EXPECT_EQ(first, run(7));
    EXPECT_NE(first, run(8));
    EXPECT_GT(first.size(), 30u); // about three quarters arrive
    EXPECT_LT(first.size(), 60u);
    EXPECT_FALSE(std::is_sorted(first.begin(), first.end()));
}

TEST(SimTransport, IncomingDatagramsPassAndThePortIsTheInnerOne) {
    Link link(100, 0, 0.0, 1);
    const uint8_t tag = 5;
    NetAddress to{kLoopback, link.sim->localPort()};
    ASSERT_TRUE(link.receiver->send(to, &tag, 1));
    NetAddress from;
    std::vector<uint8_t> bytes;
    // The link's clock has not moved, so a datagram held for the 100 ms latency could not come out
    // here.
    ASSERT_TRUE(link.sim->receive(from, bytes, 0));
    EXPECT_EQ(bytes, std::vector<uint8_t>{5});
    EXPECT_EQ(from.port, link.receiver->localPort());
}

TEST(SimTransport, HeldDatagramsAreNeverSentAfterDestruction) {
    Link link(100, 0, 0.0, 1);
    link.send(1);
    // The tag is still 100 ms from due, so the destructor has to discard it and not flush it.
    link.sim.reset();
    EXPECT_TRUE(link.arrived().empty());
}

TEST(SimTransport, FactoryClampsAndNeedsAnInnerTransport) {
    EXPECT_EQ(make_sim_transport(nullptr, 10, 0, 0.0, 1), nullptr);
    std::string error;
    auto sim = make_sim_transport(make_udp_transport(0, error), -5, -5, -1.0, 1);
    ASSERT_TRUE(sim) << error;
    // Negative latency and loss act as none: a datagram to the sim's own port arrives at once.
    const uint8_t tag = 3;
    ASSERT_TRUE(sim->send({kLoopback, sim->localPort()}, &tag, 1));
    NetAddress from;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(sim->receive(from, bytes, 1000));
}

} // namespace

namespace {

using qor_net::SimLinkSettings;

TEST(SimTransportEnvironment, VariablesAreReadOnlyWhenTheLatencyIsSet) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        std::optional<SimLinkSettings> expect;
    };
    // An empty latency still counts as set and reads as 0. Numbers are taken from the front of the
    // text, so "  +40ms" gives 40 and "none" gives 0. The seed follows its prefix: "0x10" is 16
    // and "010" is 8. A negative jitter is passed on as it is, and a missing seed is 1.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"QOR_NET_SIM_LOSS", "0.5"}}, std::nullopt},
        {{{"QOR_NET_SIM_LATENCY_MS", ""}}, SimLinkSettings{0, 0, 0.0, 1}},
        {{{"QOR_NET_SIM_LATENCY_MS", "  +40ms"}, {"QOR_NET_SIM_JITTER_MS", "-3"}}, SimLinkSettings{40, -3, 0.0, 1}},
        {{{"QOR_NET_SIM_LATENCY_MS", "5"}, {"QOR_NET_SIM_LOSS", "0.25x"}, {"QOR_NET_SIM_SEED", "0x10"}},
         SimLinkSettings{5, 0, 0.25, 16}},
        {{{"QOR_NET_SIM_LATENCY_MS", "5"}, {"QOR_NET_SIM_LOSS", "none"}, {"QOR_NET_SIM_SEED", "010"}},
         SimLinkSettings{5, 0, 0.0, 8}},
        {{{"QOR_NET_SIM_LATENCY_MS", "5"}, {"QOR_NET_SIM_SEED", "99"}}, SimLinkSettings{5, 0, 0.0, 99}},
    };
    for (const Case& c : cases) {
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(qor_net::sim_link_from_env(lookup), c.expect);
    }
}

TEST(SimTransportEnvironment, TheTransportIsWrappedOnlyWhenAsked) {
    std::string error;
    auto udp = qor_net::make_udp_transport(0, error);
    ASSERT_TRUE(udp) << error;
    // Still valid at the end of the test, because the wrapper takes over the same UDP transport.
    qor_net::Transport* raw = udp.get();
    auto same = qor_net::wrap_sim_transport_from_env(std::move(udp), [](const char*) { return nullptr; });
    EXPECT_EQ(same.get(), raw);
    auto wrapped = qor_net::wrap_sim_transport_from_env(std::move(same), [](const char* name) {
        return std::string(name) == "QOR_NET_SIM_LATENCY_MS" ? "10" : nullptr;
    });
    EXPECT_NE(dynamic_cast<qor_net::SimTransport*>(wrapped.get()), nullptr);
    EXPECT_EQ(wrapped->localPort(), raw->localPort());
}

} // namespace
