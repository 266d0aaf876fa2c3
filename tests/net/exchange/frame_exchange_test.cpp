#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <random>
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
    // A lost START comes again only with the joiner's next JOIN, every 500 ms: on a link that loses 30%
    // each way, a few of them in a row miss often enough to fail a 5 s wait now and then. The game's own
    // wait lets the run end on its state, not on the luck of the draw.
    auto patient = [](NetplayConfig config) {
        config.wait_ms = 30000;
        return config;
    };
    std::vector<std::unique_ptr<Netplay>> sessions;
    sessions.push_back(std::make_unique<Netplay>(patient(host_config(c.players, c.delay)), std::move(host_transport)));
    for (int j = 1; j < c.players; ++j) {
        Link link = c.link;
        link.seed += static_cast<uint64_t>(j);
        sessions.push_back(std::make_unique<Netplay>(patient(joiner_config(port, c.delay)), loopback_transport(link)));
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

// A joiner welcomed and started by a raw host as player 1 of 3 with delay 1.
struct StartedJoiner {
    explicit StartedJoiner(int wait_ms = 3000) {
        NetplayConfig c = joiner_config(host.port(), 0);
        c.wait_ms = wait_ms;
        session = std::make_unique<Netplay>(c, loopback_transport());
        std::string error;
        session->begin(error);
        StartInfo out;
        auto step = [&] { session->pollLobby(out, error); };
        NetMessage m;
        host.receive(NetMessageType::JOIN, m, 3000, step, &address);
        host.sendTo(address, NetMessage{9, NetWelcome{1, 3, 1, 0, 120, 5, "H"}});
        host.sendTo(address, NetMessage{9, NetStart{1, 3, 1, 1, 1}});
        for (int i = 0; i < 200 && session->pollLobby(out, error) != kLobbyStarted; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    RawPeer host;
    NetAddress address;
    std::unique_ptr<Netplay> session;
};

TEST(FrameExchangeJoiner, ARelayForAnotherPlayerCountIsDropped) {
    StartedJoiner j;
    NetInput out[4] = {};
    std::string error;
    ASSERT_TRUE(j.session->exchangeFrame(1, neutral_input(), out, error, {})) << error;
    // Two players' inputs of frames 2 and 3 where the game has three: read as three they would fill frame 2.
    NetInput wrong = neutral_input();
    wrong.buttons = 0x1111;
    j.host.sendTo(j.address, NetMessage{9, NetRelay{2, 2, {wrong, wrong, wrong, wrong}}});
    NetInput right[3] = {scripted_input(0, 2), scripted_input(1, 2), scripted_input(2, 2)};
    j.host.sendTo(j.address, NetMessage{9, NetRelay{3, 2, {right[0], right[1], right[2]}}});
    ASSERT_TRUE(j.session->exchangeFrame(2, neutral_input(), out, error, {})) << error;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p], right[p]) << p;
    EXPECT_EQ(out[3], neutral_input());
    // The joiner's own input of frame 2 went to the host in INPUT.
    NetMessage m;
    ASSERT_TRUE(j.host.receive(NetMessageType::INPUT, m));
    EXPECT_EQ(std::get<NetInputs>(m.body).player_index, 1);
}

// A host heard once more while the joiner already waits for a frame, then silent (it died): the joiner
// reports the host gone, not a late frame, though the frame's own deadline comes first.
TEST(FrameExchangeJoiner, AHostHeardDuringTheWaitAndThenSilentIsReportedGone) {
    StartedJoiner j(400);
    NetInput out[4] = {};
    std::string error;
    ASSERT_TRUE(j.session->exchangeFrame(1, neutral_input(), out, error, {})) << error;
    bool ok = true;
    std::thread joiner([&] { ok = j.session->exchangeFrame(2, neutral_input(), out, error, {}); });
    // The joiner sends its input again every 16 ms while it waits: after frame 1's input and four of frame
    // 2's, the host is heard well after the wait began, and more than one receive step before its deadline.
    NetMessage m;
    bool waiting = true;
    for (int i = 0; i < 5 && waiting; ++i) waiting = j.host.receive(NetMessageType::INPUT, m);
    j.host.sendTo(j.address, NetMessage{9, NetPing{1, 0}});
    joiner.join();
    ASSERT_TRUE(waiting);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "host stopped sending");
}

// Frames more than 600 below the confirmed one are forgotten; the 600 before it can still be read.
TEST(FrameExchangeJoiner, OnlyTheLast600FramesBelowTheConfirmedOneAreKept) {
    StartedJoiner j(1000);
    NetInput out[4] = {};
    std::string error;
    ASSERT_TRUE(j.session->exchangeFrame(1, neutral_input(), out, error, {})) << error;
    auto relay = [&](uint32_t f) {
        j.host.sendTo(j.address, NetMessage{9, NetRelay{3, f, {scripted_input(0, f), scripted_input(1, f),
                                                               scripted_input(2, f)}}});
    };
    const uint32_t confirmed = 701;
    for (uint32_t f = 2; f <= confirmed; ++f) {
        relay(f);
        ASSERT_TRUE(j.session->exchangeFrame(f, neutral_input(), out, error, {})) << f << ": " << error;
    }
    const struct {
        uint32_t frame;
        bool kept;
    } cases[] = {{confirmed, true}, {confirmed - 599, true}, {confirmed - 600, true}, {confirmed - 601, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("frame " + std::to_string(c.frame));
        // Frames no longer kept are not taken again from a late relay either.
        relay(c.frame);
        ASSERT_EQ(j.session->exchangeFrame(c.frame, neutral_input(), out, error, {}), c.kept) << error;
        if (!c.kept) continue;
        for (int p = 0; p < 3; ++p) EXPECT_EQ(out[p], scripted_input(p, c.frame)) << p;
    }
}

TEST(FrameExchangeJoiner, ASilentHostEndsTheGame) {
    StartedJoiner j;
    NetInput out[4] = {};
    std::string error;
    ASSERT_TRUE(j.session->exchangeFrame(1, neutral_input(), out, error, {}));
    EXPECT_FALSE(j.session->exchangeFrame(2, neutral_input(), out, error, {}));
    EXPECT_EQ(error, "host stopped sending");
    EXPECT_FALSE(j.session->submitFrameHash(120, 1, error, {}));
    EXPECT_EQ(error, "host stopped sending");
}

TEST(FrameExchangeHost, AnIncompleteFrameIsLoggedOnceNamingTheMissingPlayers) {
    NetplayConfig c = host_config(4, 1);
    c.wait_ms = 800;
    c.incomplete_log_ms = 100;
    auto t = loopback_transport();
    const uint16_t port = t->localPort();
    Netplay host(c, std::move(t));
    std::string error;
    ASSERT_TRUE(host.begin(error));
    RawPeer guests[3];
    uint16_t session = 0;
    StartInfo out_start;
    for (RawPeer& g : guests) {
        g.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "G", ""}});
        NetMessage m;
        ASSERT_TRUE(g.receive(NetMessageType::WELCOME, m, 3000, [&] { host.pollLobby(out_start, error); }));
        session = m.session;
    }
    host.startNow();
    // Only the first joiner (player 2) sends its input of frame 2 and keeps talking; players 3 and 4 stay silent.
    std::atomic<bool> done{false};
    std::thread talker([&] {
        guests[0].send(port, NetMessage{session, NetInputs{1, 2, {neutral_input()}}});
        while (!done) {
            guests[0].send(port, NetMessage{session, NetPing{1, 1}});
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    NetInput out[4] = {};
    ASSERT_TRUE(host.exchangeFrame(1, neutral_input(), out, error, {}));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(host.exchangeFrame(2, neutral_input(), out, error, {}));
    const std::string log = testing::internal::GetCapturedStderr();
    done = true;
    talker.join();
    EXPECT_EQ(log, "[qor-net] frame 2 incomplete after 100 ms (missing: player 3, 4)\n");
    EXPECT_EQ(error.rfind("player 3 stopped sending (", 0), 0u) << error;
    NetMessage m;
    // The first request goes out before anything arrived; later ones name only the silent players.
    ASSERT_TRUE(guests[1].receive(NetMessageType::MISSING, m));
    EXPECT_EQ(std::get<NetMissing>(m.body), (NetMissing{2, 0b1110}));
    bool named_silent_only = false;
    while (!named_silent_only && guests[1].receive(NetMessageType::MISSING, m, 500))
        named_silent_only = std::get<NetMissing>(m.body) == NetMissing{2, 0b1100};
    EXPECT_TRUE(named_silent_only);
}

// A stranger spraying forged, oversized and garbled datagrams at the host neither stops the game nor
// changes what anyone plays.
TEST(FrameExchangeHostile, DatagramsOfAStrangerChangeNothing) {
    auto host_transport = loopback_transport();
    const uint16_t port = host_transport->localPort();
    Netplay host(host_config(2, 2), std::move(host_transport));
    Netplay joiner(joiner_config(port, 2), loopback_transport());
    std::atomic<bool> done{false};
    std::thread stranger([&] {
        RawPeer raw;
        std::mt19937 rng(5);
        std::vector<NetMessage> forged;
        for (uint16_t session = 0; session < 64; ++session) {
            forged.push_back({session, NetInputs{1, 3, std::vector<NetInput>(16, NetInput{0x0000})}});
            forged.push_back({session, NetHash{120, 0xBAD}});
            forged.push_back({session, NetLeave{0}});
        }
        forged.push_back({0, NetJoin{"test-build", 0x1234, "Mallory", ""}});
        size_t i = 0;
        while (!done) {
            raw.send(port, forged[i++ % forged.size()]);
            std::vector<uint8_t> junk(rng() % 1500);
            for (auto& b : junk) b = static_cast<uint8_t>(rng());
            if (junk.size() >= 6) std::copy_n("QORN\x03", 5, junk.begin());
            raw.sendBytes(port, junk);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const auto runs = play_sessions({&host, &joiner}, 600);
    done = true;
    stranger.join();
    auto clean_host = loopback_transport();
    const uint16_t clean_port = clean_host->localPort();
    Netplay quiet_host(host_config(2, 2), std::move(clean_host));
    Netplay quiet_joiner(joiner_config(clean_port, 2), loopback_transport());
    const auto quiet = play_sessions({&quiet_host, &quiet_joiner}, 600);
    for (const auto& run : runs) {
        EXPECT_EQ(run.error, "");
        EXPECT_EQ(run.frames_played, 600u);
        EXPECT_EQ(run.digest, quiet[0].digest);
    }
}

} // namespace
