/*
 * Plays real sessions over loopback UDP and checks how differing, early and missing frame hashes,
 * and a silent peer, are handled. The first test runs complete games with some seats' hashes
 * corrupted and expects every player to stop with the same reason. The others drive a single host
 * against a raw peer that sends only what the test tells it to, which fixes what the host has
 * heard before each call. They share a fixture that completes the join and start handshake first,
 * since frames and hashes are exchanged only in a started game.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

// One game to play: which seats submit a wrong hash, and from or at which frame. A mask of 0b100
// is player 3 alone.
struct DesyncCase {
    int players;
    unsigned corrupt_mask; // by seat, bit 0 the host (player 1)
    uint32_t corrupt_at;
    std::string log; // the host's line naming the frame and the player
};

TEST(DesyncDetection, DifferingHashesEndTheGameForEveryoneAtTheirFrame) {
    // In the last case the host's own hash is the corrupt one, yet the log still names player 2:
    // the host measures the others against itself and cannot tell who is wrong.
    const DesyncCase cases[] = {
        {2, 0b10, 240, "[qor-net] desync at frame 240 (player 2)\n"},
        {3, 0b100, 360, "[qor-net] desync at frame 360 (player 3)\n"},
        // Whichever joiner's hash the host compares first is named.
        {3, 0b110, 120, "[qor-net] desync at frame 120 (player "},
        {2, 0b01, 240, "[qor-net] desync at frame 240 (player 2)\n"},
    };
    for (const DesyncCase& c : cases) {
        SCOPED_TRACE(c.log);
        auto t = loopback_transport();
        const uint16_t port = t->localPort();
        std::vector<std::unique_ptr<Netplay>> owned;
        owned.push_back(std::make_unique<Netplay>(host_config(c.players, 2), std::move(t)));
        for (int j = 1; j < c.players; ++j)
            owned.push_back(std::make_unique<Netplay>(joiner_config(port, 2), loopback_transport()));
        std::vector<Netplay*> sessions;
        for (auto& s : owned) sessions.push_back(s.get());
        testing::internal::CaptureStderr();
        const auto runs = play_sessions(sessions, 600, c.corrupt_at, c.corrupt_mask);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        const std::string reason = "desync at frame " + std::to_string(c.corrupt_at);
        for (const PeerRun& run : runs) {
            EXPECT_EQ(run.error, reason);
            // Stopping short of the 600 frames asked for shows that the desync ended the game,
            // rather than being reported after it.
            EXPECT_LT(run.frames_played, 600u);
        }
    }
}

// The host with one raw joiner that it admitted and started.
struct StartedHost {
    // Host and guest share one thread, so the guest's wait for WELCOME polls the host's lobby as
    // it goes; otherwise nobody would answer the JOIN. The session number from WELCOME must be put
    // in everything the guest sends later.
    explicit StartedHost(int wait_ms) {
        NetplayConfig c = host_config(2, 1);
        c.wait_ms = wait_ms;
        auto t = loopback_transport();
        port = t->localPort();
        host = std::make_unique<Netplay>(c, std::move(t));
        std::string error;
        host->begin(error);
        guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}});
        NetMessage m;
        StartInfo out;
        guest.receive(NetMessageType::WELCOME, m, 3000, [&] { host->pollLobby(out, error); });
        session = m.session;
        host->startNow();
        guest.receive(NetMessageType::START, m, 3000);
    }
    uint16_t port = 0;
    uint16_t session = 0;
    std::unique_ptr<Netplay> host;
    RawPeer guest;
};

TEST(DesyncDetection, AJoinersHashArrivingFirstIsComparedWhenTheHostsComes) {
    StartedHost s(5000);
    // Fatal assertions cannot be used in a constructor, so each test that needs the guest's
    // session number checks here that it was welcomed.
    ASSERT_NE(s.session, 0);
    // Frame 2 waits for the joiner's input, which comes with its hash of frame 120; the hash of a frame far
    // beyond the game is not kept.
    s.guest.send(s.port, NetMessage{s.session, NetHash{120, 0xBAD}});
    s.guest.send(s.port, NetMessage{s.session, NetHash{100000, 0xBAD}});
    s.guest.send(s.port, NetMessage{s.session, NetInputs{1, 2, {neutral_input()}}});
    NetInput out[4] = {};
    std::string error;
    ASSERT_TRUE(s.host->exchangeFrame(1, neutral_input(), out, error, {})) << error;
    // Frame 1 passes without the joiner under a delay of 1, but frame 2 needs its input. Waiting
    // for that makes the host read the hash sent ahead of it.
    ASSERT_TRUE(s.host->exchangeFrame(2, neutral_input(), out, error, {})) << error;
    // Succeeds although the joiner sent 0xBAD for this frame: had that hash been kept, the two
    // would differ and the call would fail.
    EXPECT_TRUE(s.host->submitFrameHash(100000, 0x600D, error, {})) << error;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(s.host->submitFrameHash(120, 0x600D, error, {}));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(error, "desync at frame 120");
    EXPECT_NE(log.find("[qor-net] desync at frame 120 (player 2)\n"), std::string::npos);
    NetMessage m;
    ASSERT_TRUE(s.guest.receive(NetMessageType::DESYNC, m, 3000));
    // The message counts players from 0, so 1 here is the player 2 of the log.
    EXPECT_EQ(std::get<NetDesync>(m.body), (NetDesync{120, 1}));
    // A desync is final: later calls fail with the same error.
    EXPECT_FALSE(s.host->exchangeFrame(3, neutral_input(), out, error, {}));
    EXPECT_EQ(error, "desync at frame 120");
}

// The wait is 500 ms and the sleep 600 ms, so the record of frame 120 is overdue when the next
// hash is submitted, and that call reports it. A missing hash is only logged; the call still
// succeeds.
TEST(DesyncDetection, AMissingHashIsReportedWhenItsRecordExpires) {
    StartedHost s(500);
    std::string error;
    ASSERT_TRUE(s.host->submitFrameHash(120, 1, error, {}));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    testing::internal::CaptureStderr();
    ASSERT_TRUE(s.host->submitFrameHash(240, 1, error, {}));
    const std::string log = testing::internal::GetCapturedStderr();
    // The record of frame 240, made just now, is not due yet.
    EXPECT_EQ(log, "[qor-net] no hash from player 2 for frame 120 (waited 500 ms)\n");
}

TEST(DesyncDetection, ASilentJoinerEndsTheHostsFrameWait) {
    StartedHost s(400);
    NetInput out[4] = {};
    std::string error;
    EXPECT_TRUE(s.host->exchangeFrame(1, neutral_input(), out, error, {}));
    EXPECT_FALSE(s.host->exchangeFrame(2, neutral_input(), out, error, {}));
    // The number of milliseconds varies from run to run, so only the start and the end of the
    // message are compared.
    EXPECT_EQ(error.rfind("player 2 stopped sending (", 0), 0u) << error;
    EXPECT_EQ(error.substr(error.size() - 4), " ms)");
    std::string again;
    EXPECT_FALSE(s.host->submitFrameHash(120, 1, again, {}));
    EXPECT_EQ(again, error);
}

} // namespace
