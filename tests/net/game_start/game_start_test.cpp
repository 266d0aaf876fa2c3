/*
 * Checks how the input delay is chosen and how a lobby becomes a started game. Tables cover the
 * delay functions; the other tests run a Netplay host over loopback, against a second Netplay or a
 * RawPeer that sends its messages by hand. A configured delay of 0 leaves the choice to the
 * measured round trips, and the host passes the result on in START.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/game_start/input_delay.h"
#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

TEST(InputDelay, ConfiguredAndMeasuredDelays) {
    const std::pair<int, int> fixed[] = {{3, 3}, {12, 10}, {-2, 1}, {1, 1}, {10, 10}};
    for (const auto& [configured, delay] : fixed) EXPECT_EQ(fixed_input_delay(configured), delay) << configured;
    // The values fit a round trip rounded up to frames of about 16.7 ms, plus one, with a ceiling
    // of 10: 40 ms takes 3 frames and gives 4, while 200 ms would give 13 and is cut to 10.
    const std::pair<double, int> measured[] = {{0, 1}, {16.7, 2}, {16.8, 3}, {40, 4}, {140, 10}, {200, 10}, {1, 2}};
    for (const auto& [ms, delay] : measured) EXPECT_EQ(input_delay_for_round_trip(ms), delay) << ms;
}

TEST(InputDelay, MedianOfTheRoundTrips) {
    using Samples = std::vector<uint64_t>;
    // An even count takes the upper of the two middle values, 30 from 10, 20, 30, 40, and no
    // samples give 0.
    const std::pair<Samples, uint64_t> cases[] = {
        {{40, 10, 30, 20}, 30}, {{20, 10}, 20}, {{7}, 7}, {{}, 0}, {{5, 1, 9, 3, 7}, 5}};
    for (const auto& [samples, median] : cases) EXPECT_EQ(round_trip_median(samples), median);
}

// The round trips over a link that holds every datagram back 25 ms set the delay on both sides.
TEST(GameStart, AnAutomaticDelayFollowsTheMeasuredRoundTrips) {
    auto t = loopback_transport({25, 0, 0, 1});
    const uint16_t port = t->localPort();
    Netplay host(host_config(2, 0), std::move(t));
    Netplay joiner(joiner_config(port, 0), loopback_transport());
    const auto runs = play_sessions({&host, &joiner}, 20);
    ASSERT_EQ(runs[0].error, "");
    ASSERT_EQ(runs[1].error, "");
    // A trip of at least 25 ms rounds up to 2 frames, plus one makes 3. A busy machine can only
    // lengthen the trip, so there is no exact value to expect.
    EXPECT_GE(runs[0].start.delay, 3);
    EXPECT_EQ(runs[1].start.delay, runs[0].start.delay);
    EXPECT_EQ(runs[1].start.epoch, runs[0].start.epoch);
    EXPECT_NE(runs[0].start.epoch, 0u);
}

TEST(GameStart, AStopDuringTheStartSendsNoStart) {
    auto t = loopback_transport();
    const uint16_t port = t->localPort();
    Netplay host(host_config(2, 0), std::move(t));
    RawPeer guest;
    // A join carries session 0, since the guest has no session id before its WELCOME.
    guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}});
    // Stops as soon as the guest is in, which is inside the round-trip measurement of the start.
    StartInfo out;
    std::string error;
    EXPECT_FALSE(netplay_wait_for_start(host, out, error, [&] { return host.playerCount() == 2; }));
    EXPECT_EQ(error, "stopped");
    NetMessage m;
    EXPECT_FALSE(guest.receive(NetMessageType::START, m, 300));
}

TEST(GameStart, StartingWithoutGuestsOrTwiceDoesNothing) {
    auto t = loopback_transport();
    const uint16_t port = t->localPort();
    Netplay host(host_config(3, 2), std::move(t));
    std::string error;
    ASSERT_TRUE(host.begin(error));
    // The host is alone, so this must leave it in the lobby.
    host.startNow();
    StartInfo out;
    EXPECT_EQ(host.pollLobby(out, error), static_cast<int>(SessionState::lobby));
    RawPeer guest;
    guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}});
    NetMessage m;
    // The host shares this thread, so the callback has to poll it while the guest waits.
    ASSERT_TRUE(guest.receive(NetMessageType::WELCOME, m, 3000, [&] { host.pollLobby(out, error); }));
    host.startNow();
    // START arrives without another pollLobby() call; the host learns of its own start from the
    // next one.
    ASSERT_TRUE(guest.receive(NetMessageType::START, m, 3000));
    // Two players however many the lobby was opened for, so no multitap.
    EXPECT_EQ(std::get<NetStart>(m.body), (NetStart{1, 2, 0, 2, 1}));
    EXPECT_EQ(host.pollLobby(out, error), kLobbyStarted);
    EXPECT_EQ(out.players, 2);
    host.startNow();
    EXPECT_FALSE(guest.receive(NetMessageType::START, m, 200));
}

} // namespace
