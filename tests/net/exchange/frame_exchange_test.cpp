#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <thread>

#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

struct GameCase {
    int players;
    int delay;
    Link link;
};

class FrameExchange : public testing::TestWithParam<GameCase> {};

// Every player ends with the same inputs of every frame, on a clean link and on one that loses, delays
// and reorders datagrams.
TEST_P(FrameExchange, AllPlayersSeeTheSameInputsOfEveryFrame) {
    const GameCase c = GetParam();
    auto host_transport = loopback_transport(c.link);
    ASSERT_TRUE(host_transport);
    const uint16_t port = host_transport->localPort();
    std::vector<std::unique_ptr<Netplay>> sessions;
    sessions.push_back(std::make_unique<Netplay>(host_config(c.players, c.delay), std::move(host_transport)));
    for (int j = 1; j < c.players; ++j) {
        Link link = c.link;
        link.seed += static_cast<uint64_t>(j);
        sessions.push_back(std::make_unique<Netplay>(joiner_config(port, c.delay), loopback_transport(link)));
    }
    std::vector<Netplay*> raw;
    for (auto& s : sessions) raw.push_back(s.get());
    const auto runs = play_sessions(raw, 300);
    std::set<int> local_players;
    for (size_t i = 0; i < runs.size(); ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        EXPECT_EQ(runs[i].error, "");
        EXPECT_EQ(runs[i].frames_played, 300u);
        local_players.insert(runs[i].start.local_player);
        EXPECT_EQ(runs[i].start.players, c.players);
        EXPECT_EQ(runs[i].start.multitap, c.players > 2 ? 1 : 0);
        EXPECT_EQ(runs[i].digest, runs[0].digest);
    }
    EXPECT_EQ(runs[0].start.local_player, 0);
    EXPECT_EQ(local_players.size(), runs.size());
}

INSTANTIATE_TEST_SUITE_P(Links, FrameExchange,
                         testing::Values(GameCase{2, 1, {}}, GameCase{3, 2, {}}, GameCase{4, 3, {}},
                                         GameCase{2, 0, {}}, GameCase{2, 2, {5, 10, 0.2, 7}},
                                         GameCase{3, 3, {2, 8, 0.1, 11}}, GameCase{4, 1, {0, 6, 0.3, 3}}));

TEST(FrameExchangeStart, ExchangeBeforeTheStartIsNotConnected) {
    Netplay s(host_config(2, 1), loopback_transport());
    NetInput out[4] = {};
    std::string error;
    EXPECT_FALSE(s.exchangeFrame(1, neutral_input(), out, error, {}));
    EXPECT_EQ(error, "not connected");
}

} // namespace
