/*
 * Drives lobby sessions over loopback sockets, with hand-made messages from a RawPeer playing the
 * other side. A lobby moves on when pollLobby is called, so a test that waits for a message hands
 * the RawPeer a step function that polls the session meanwhile. For joiners, Joining bundles the
 * raw host, the session and the latest poll result; the host tests build their own session.
 * Failure texts are mostly compared whole, since a failed session has to keep reporting the same
 * one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

// A joiner talking to a raw host of the test's own.
struct Joining {
    // An empty address keeps the one joiner_config makes for the raw host's port. wait_ms limits
    // the wait for a WELCOME, silence_ms how long a welcomed joiner puts up with a silent host.
    explicit Joining(const std::string& address, int wait_ms = 5000, int silence_ms = 10000) {
        NetplayConfig c = joiner_config(host.port(), 0);
        c.address = address.empty() ? c.address : address;
        c.wait_ms = wait_ms;
        c.lobby_silence_ms = silence_ms;
        session = std::make_unique<Netplay>(std::move(c), loopback_transport());
    }
    // The function captures this object and looks up session at each call, so it also works after
    // a test has replaced the session. It must not outlive the Joining.
    std::function<void()> step() {
        return [this] { last = session->pollLobby(start, error); };
    }
    // Waits for the joiner's JOIN and welcomes it into session 77 as player 2 of 3.
    void welcome() {
        // A failed ASSERT leaves only this function, and the calling test runs on.
        NetMessage m;
        // Fills in joiner, the address that every later sendTo needs, so a test must receive the
        // JOIN before it sends anything.
        ASSERT_TRUE(host.receive(NetMessageType::JOIN, m, 3000, step(), &joiner));
        // A joiner has no session id yet and sends 0. The WELCOME gives it 77, which the host's
        // later messages must carry.
        EXPECT_EQ(m.session, 0);
        // The name ends in a control byte so that hostName() can be checked for the cleaned text.
        // The 1234 comes back as the last value of StartInfo.
        host.sendTo(joiner, NetMessage{77, NetWelcome{2, 3, 0, 0, 60, 1234, "Hoster\x07"}});
        run_steps(10);
        ASSERT_EQ(last, static_cast<int>(SessionState::lobby));
    }
    void run_steps(int n) {
        // The pause gives datagrams time to arrive between polls; ten steps take at least 50 ms.
        for (int i = 0; i < n; ++i) {
            step()();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Declared before session, so the session is destroyed first, while the raw host's socket is
    // still open.
    RawPeer host;
    NetAddress joiner;
    std::unique_ptr<Netplay> session;
    StartInfo start;
    std::string error;
    int last = -1;
};

TEST(NetplaySession, AJoinerIsWelcomedAndStartedByItsHostOnly) {
    Joining j("");
    std::string error;
    ASSERT_TRUE(j.session->begin(error)) << error;
    EXPECT_EQ(j.session->localPlayer(), -1);
    j.welcome();
    EXPECT_EQ(j.session->localPlayer(), 2);
    EXPECT_EQ(j.session->hostName(), "Hoster");

    // A stranger's START, and the host's with another session id, change nothing.
    RawPeer stranger;
    // Each of the two has a single thing wrong: this one has the right id from the wrong address,
    // the next the right address with the wrong id. Both checks are thus needed to stay in the
    // lobby.
    stranger.sendTo(j.joiner, NetMessage{77, NetStart{1, 3, 1, 2, 2}});
    j.host.sendTo(j.joiner, NetMessage{78, NetStart{1, 3, 1, 2, 2}});
    // A refusal after the welcome is dropped; a player row beyond the game's players is not shown.
    j.host.sendTo(j.joiner, NetMessage{77, NetRefuse{3, "late"}});
    // With 3 players the seats are 0 to 2, so seat 3 is dropped. The joiner's own seat 2 is not in
    // the list and is not added, which leaves a count of 2.
    j.host.sendTo(j.joiner, NetMessage{77, NetPlayers{{{0, 5, "Hoster"}, {1, 7, "A\nn"}, {3, 9, "Ghost"}}}});
    j.run_steps(20);
    EXPECT_EQ(j.last, static_cast<int>(SessionState::lobby));
    EXPECT_EQ(j.session->players(), (std::vector<LobbyPlayer>{{0, "Hoster", 5}, {1, "An", 7}}));
    EXPECT_EQ(j.session->playerCount(), 2);

    j.host.sendTo(j.joiner, NetMessage{77, NetStart{1, 3, 1, 4, 2}});
    j.run_steps(10);
    ASSERT_EQ(j.last, kLobbyStarted);
    // Put together from both messages: seat 2 and 1234 come from the WELCOME, the 4 from this
    // START. The later START with a 7 would show up here if it were taken.
    EXPECT_EQ(j.start, (StartInfo{2, 3, 1, 4, 1234}));
    // Only the first START counts.
    j.host.sendTo(j.joiner, NetMessage{77, NetStart{1, 3, 1, 7, 1}});
    j.run_steps(10);
    EXPECT_EQ(j.start, (StartInfo{2, 3, 1, 4, 1234}));
    // Calling begin again on a started session still reports success.
    EXPECT_TRUE(j.session->begin(error));
}

TEST(NetplaySession, ARefusalEndsTheJoinAndItsTextStays) {
    Joining j("");
    std::string error;
    ASSERT_TRUE(j.session->begin(error));
    NetMessage m;
    ASSERT_TRUE(j.host.receive(NetMessageType::JOIN, m, 3000, j.step(), &j.joiner));
    EXPECT_EQ(std::get<NetJoin>(m.body), (NetJoin{"test-build", 0x1234, "Guest", ""}));
    // Sent with id 0, since this joiner was never welcomed. The control byte must be gone from the
    // error.
    j.host.sendTo(j.joiner, NetMessage{0, NetRefuse{3, "the game\x1b is full"}});
    j.run_steps(10);
    ASSERT_EQ(j.last, kLobbyFailed);
    EXPECT_EQ(j.error, "rejected: the game is full");
    // Cancelling a session that has already failed must not replace its reason with "cancelled".
    j.session->cancel();
    EXPECT_FALSE(j.session->begin(error));
    EXPECT_EQ(error, "rejected: the game is full");
    StartInfo out;
    // The stop function says yes at once, yet the earlier refusal is what gets reported, not
    // "stopped".
    EXPECT_FALSE(netplay_wait_for_start(*j.session, out, error, [] { return true; }));
    EXPECT_EQ(error, "rejected: the game is full");
}

TEST(NetplaySession, JoinerAddresses) {
    {
        SCOPED_TRACE("a name is resolved on a thread of its own");
        Joining j("");
        // Drops the session made by the helper; its raw host and step() are used again with the
        // new one.
        j.session = nullptr;
        NetplayConfig c = joiner_config(j.host.port(), 0);
        c.address = "localhost:" + std::to_string(j.host.port());
        j.session = std::make_unique<Netplay>(c, loopback_transport());
        std::string error;
        ASSERT_TRUE(j.session->begin(error));
        NetMessage m;
        EXPECT_TRUE(j.host.receive(NetMessageType::JOIN, m, 5000, j.step()));
    }
    {
        SCOPED_TRACE("a dotted literal out of range fails inside begin");
        NetplayConfig c = joiner_config(7877, 0);
        c.address = "999.1.1.1:7877";
        Netplay s(c, loopback_transport());
        std::string error;
        // No poll is needed for this failure. The second call must fail too and fill its own,
        // empty string with the same text.
        EXPECT_FALSE(s.begin(error));
        EXPECT_FALSE(error.empty());
        std::string again;
        EXPECT_FALSE(s.begin(again));
        EXPECT_EQ(again, error);
    }
}

TEST(NetplaySession, AJoinerGivesUpOnASilentHost) {
    {
        SCOPED_TRACE("no answer at all; JOIN is repeated meanwhile");
        // No WELCOME is ever sent, so the 1200 ms limit is the one that has to run out.
        Joining j("", 1200);
        std::string error;
        ASSERT_TRUE(j.session->begin(error));
        int joins = 0;
        NetMessage m;
        while (j.host.receive(NetMessageType::JOIN, m, 300, j.step())) ++joins;
        while (j.last != kLobbyFailed && joins < 100) {
            j.step()();
            ++joins;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GE(joins, 2);
        EXPECT_EQ(j.error, "no WELCOME from the host");
    }
    {
        SCOPED_TRACE("silent after the welcome");
        Joining j("", 5000, 1000);
        std::string error;
        ASSERT_TRUE(j.session->begin(error));
        j.welcome();
        // A thousand steps of at least 5 ms give it 5 seconds or more, well past the 1000 ms of
        // allowed silence.
        for (int i = 0; i < 1000 && j.last != kLobbyFailed; ++i) j.run_steps(1);
        EXPECT_EQ(j.error, "the host left the lobby");
    }
    {
        SCOPED_TRACE("the host says goodbye");
        Joining j("");
        std::string error;
        ASSERT_TRUE(j.session->begin(error));
        j.welcome();
        // The text is the same as after silence, but it must come within ten steps, long before
        // the 10000 ms silence limit.
        j.host.sendTo(j.joiner, NetMessage{77, NetLeave{0}});
        j.run_steps(10);
        EXPECT_EQ(j.error, "the host left the lobby");
    }
}

TEST(NetplaySession, TheBlockingWaitEndsWithItsText) {
    {
        SCOPED_TRACE("a host short of players");
        NetplayConfig c = host_config(4, 1);
        c.wait_ms = 800;
        auto t = loopback_transport();
        // Read now, because the transport is moved into the session on the next line.
        const uint16_t port = t->localPort();
        Netplay host(c, std::move(t));
        RawPeer guest;
        // Sent before the host has begun; it waits in the socket until the session reads it.
        guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}});
        StartInfo out;
        std::string error;
        EXPECT_FALSE(netplay_wait_for_start(host, out, error, {}));
        // Four seats less the host and Ann leave 2 missing.
        EXPECT_EQ(error, "timed out waiting for 2 player(s)");
    }
    {
        SCOPED_TRACE("stopped");
        Netplay host(host_config(2, 1), loopback_transport());
        StartInfo out;
        std::string error;
        EXPECT_FALSE(netplay_wait_for_start(host, out, error, [] { return true; }));
        EXPECT_EQ(error, "stopped");
        // Stopping the wait ends the session for good, so a later poll fails as well.
        EXPECT_EQ(host.pollLobby(out, error), kLobbyFailed);
    }
}

TEST(NetplaySession, CancelSaysGoodbyeToTheGuests) {
    auto t = loopback_transport();
    const uint16_t port = t->localPort();
    Netplay host(host_config(3, 1), std::move(t));
    std::string error;
    ASSERT_TRUE(host.begin(error));
    RawPeer guest;
    guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}});
    NetMessage m;
    auto step = [&] {
        StartInfo out;
        host.pollLobby(out, error);
    };
    // The guest has to be welcomed first, as the goodbye goes to players the host has let in.
    ASSERT_TRUE(guest.receive(NetMessageType::WELCOME, m, 3000, step));
    host.cancel();
    // No step function is passed: cancel() itself must have sent the LEAVE, without another poll.
    ASSERT_TRUE(guest.receive(NetMessageType::LEAVE, m, 3000));
    StartInfo out;
    EXPECT_EQ(host.pollLobby(out, error), kLobbyFailed);
    EXPECT_EQ(error, "cancelled");
}

// Sends through a real socket but receives a stranger's flood first, counting what the session takes.
class FloodedTransport : public Transport {
public:
    explicit FloodedTransport(size_t flood) : flood_(flood) {}
    bool send(const NetAddress& to, const uint8_t* data, int length) override {
        return real_->send(to, data, length);
    }
    bool receive(NetAddress& from, std::vector<uint8_t>& out, int wait_ms) override {
        // While the flood lasts, a datagram is ready at once whatever wait_ms says, and the real
        // socket is not read, so a real message stays queued behind it.
        if (flood_ == 0) return real_->receive(from, out, wait_ms);
        --flood_;
        ++taken;
        from = {kLoopback, 40000};
        // A well-formed message, so the session cannot drop it as undecodable; it comes from an
        // address that never joined.
        out = encode_message(NetMessage{1, NetPing{static_cast<uint32_t>(taken), 1}});
        return true;
    }
    uint16_t localPort() override { return real_->localPort(); }
    // Counts the flood's datagrams only, not those read from the real socket.
    size_t taken = 0;

private:
    size_t flood_;
    std::unique_ptr<Transport> real_ = loopback_transport();
};

TEST(NetplaySession, AFloodCannotHoldALobbyStep) {
    // One poll may take 256 datagrams. The flood is 3 * 256 + 100 = 868, so three polls take 768
    // and leave 100, fewer than one poll's share, and the next can get through to the guest's
    // JOIN.
    constexpr size_t kSteps = 3, kPerStep = 256, kRest = 100;
    auto flooded = std::make_unique<FloodedTransport>(kSteps * kPerStep + kRest);
    // Kept because ownership moves into the session below; it is valid as long as host lives.
    FloodedTransport& flood = *flooded;
    const uint16_t port = flood.localPort();
    Netplay host(host_config(2, 1), std::move(flooded));
    std::string error;
    ASSERT_TRUE(host.begin(error)) << error;
    // A guest asks to join while the flood is queued in front of it.
    RawPeer guest;
    ASSERT_TRUE(guest.send(port, NetMessage{0, NetJoin{"test-build", 0x1234, "Ann", ""}}));
    StartInfo out;
    for (size_t step = 1; step <= kSteps; ++step) {
        EXPECT_EQ(host.pollLobby(out, error), static_cast<int>(SessionState::lobby));
        // Exactly 256 more each time: a poll neither stops early nor goes on until the queue is
        // empty.
        EXPECT_EQ(flood.taken, kPerStep * step);
    }
    NetMessage m;
    ASSERT_TRUE(guest.receive(NetMessageType::WELCOME, m, 3000, [&] { host.pollLobby(out, error); }));
    // The WELCOME can come only after the whole flood of 868 has been taken, as the JOIN was
    // behind it.
    EXPECT_EQ(flood.taken, kSteps * kPerStep + kRest);
    EXPECT_EQ(host.playerCount(), 2);
}

} // namespace
