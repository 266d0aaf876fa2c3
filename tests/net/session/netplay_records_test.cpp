// What a long game or a hostile peer could make the session keep: each kind of record stays bounded.
#include <gtest/gtest.h>

#include "net/session/netplay_impl.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

TEST(NetplayRecords, PingsAndRoundTripsKeepOnlyTheNewest) {
    Netplay::Impl s(host_config(2, 1), loopback_transport());
    s.beginHost();
    RawPeer guest;
    s.peers.push_back({{kLoopback, guest.port()}, "Ann", 0, netplay_now_us()});
    // A guest that never answers: one ping a second for well over a minute.
    for (int round = 0; round < 200; ++round) {
        s.last_ping_round = 0;
        s.pingPeers();
    }
    EXPECT_LE(s.pings_in_flight.size(), Netplay::Impl::kMaxPingRecords);
    EXPECT_LE(s.ping_targets.size(), Netplay::Impl::kMaxPingRecords);
    // A guest that answers every one.
    for (int round = 0; round < 200; ++round) {
        s.last_ping_round = 0;
        s.pingPeers();
        s.onPong(static_cast<uint32_t>(s.ping_seq));
    }
    EXPECT_LE(s.round_trips.size(), Netplay::Impl::kMaxPingRecords);
    EXPECT_TRUE(s.round_trips.count(static_cast<uint32_t>(s.ping_seq)));
    // An answer to a ping never sent is ignored.
    const uint64_t rtt = s.last_rtt;
    s.onPong(0xFFFFFFF0u);
    EXPECT_EQ(s.last_rtt, rtt);
}

TEST(NetplayRecords, HashesOfFramesFarAheadAreNotKept) {
    Netplay::Impl s(host_config(2, 1), loopback_transport());
    s.beginHost();
    s.start.players = 2;
    s.frames = std::make_unique<FrameInputTable>(2, 0, 1);
    for (uint32_t frame = 602; frame < 5000; ++frame) EXPECT_FALSE(s.onGuestHash(1, frame, frame));
    EXPECT_TRUE(s.hash_records.empty());
    EXPECT_FALSE(s.onGuestHash(1, 601, 1));
    EXPECT_EQ(s.hash_records.size(), 1u);
}

// A round trip shows in whole milliseconds, rounded to the nearest, halves up.
TEST(NetplayRecords, RoundTripsShowInWholeMilliseconds) {
    Netplay::Impl s(host_config(2, 1), loopback_transport());
    s.beginHost();
    s.peers.push_back({{kLoopback, 9}, "Ann", -1, netplay_now_us()});
    const struct {
        uint64_t rtt_us;
        int ping_ms;
    } cases[] = {{0, 0}, {499, 0}, {500, 1}, {1499, 1}, {1500, 2}, {2499, 2}, {2500, 3}, {250'000, 250}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rtt_us) + " us");
        // The clock runs between the send time and the answer: retry until the round trip is the one wanted.
        uint64_t measured = UINT64_MAX;
        for (int attempt = 0; attempt < 10'000 && measured != c.rtt_us; ++attempt) {
            const auto seq = static_cast<uint32_t>(++s.ping_seq);
            s.ping_targets[seq] = 0;
            s.pings_in_flight[seq] = netplay_now_us() - c.rtt_us;
            s.onPong(seq);
            measured = s.round_trips[seq];
        }
        ASSERT_EQ(measured, c.rtt_us);
        EXPECT_EQ(s.peers[0].ping_ms, c.ping_ms);
        EXPECT_EQ(s.lobbyPlayers().at(1).ping_ms, c.ping_ms);
    }
}

} // namespace
