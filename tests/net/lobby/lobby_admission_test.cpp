/*
 * Runs a host lobby against raw peers over loopback and checks who is admitted, refused, dropped
 * or ignored. Host and peers share one thread: receive() is given the closure from Lobby::step(),
 * which polls the host while the peer waits for its reply. A join goes out under session 0, and
 * the WELCOME brings the id that the guest's later datagrams must carry. Results are checked on
 * both sides, in the messages a peer gets and in the session's player list and event log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/session/netplay.h"
#include "tests/net/support/netplay_peers.h"

namespace {

using namespace qor_net;
using namespace qor_net_test;

// A host session that is already begun when the constructor returns. The closures from step() hold
// a pointer to this object, so it must outlive them and stay where it is.
struct Lobby {
    explicit Lobby(NetplayConfig config) {
        auto t = loopback_transport();
        // Read before the transport is moved into the session, because t is null afterwards.
        port = t->localPort();
        session = std::make_unique<Netplay>(std::move(config), std::move(t));
        std::string error;
        EXPECT_TRUE(session->begin(error)) << error;
    }
    std::function<void()> step() {
        return [this] {
            StartInfo out;
            std::string error;
            session->pollLobby(out, error);
        };
    }
    uint16_t port = 0;
    std::unique_ptr<Netplay> session;
};

// The defaults match what the host expects, so a test changes just the field it wants refused.
// NetJoin takes build and data before the name, hence the reordering.
NetJoin join_as(const std::string& name, const std::string& build = "test-build", uint64_t data = 0x1234,
                const std::string& module = "") {
    return NetJoin{build, data, name, module};
}

// One refused join: the host's module and the join go in; the code and text sent to the peer and
// the line logged on the host come out.
struct RefusalCase {
    const char* what;
    std::string host_module;
    NetJoin join;
    RefuseReason code;
    std::string text;
    std::string log;
};

TEST(LobbyAdmission, RefusalsCarryTheirCodeTextAndLogLine) {
    // A join that fails on both build and data is answered with the build reason. The host's
    // module is shown cut to 8 characters, or as built-in when empty, and a nameless joiner is
    // logged as "a player". Control bytes are dropped from the peer's strings while the printable
    // rest stays: ESC followed by [2J leaves [2J.
    const RefusalCase cases[] = {
        {"build id a prefix of the host's", "", join_as("Eve", "test-buil"), RefuseReason::build,
         "host test-build / you test-buil", "Refused Eve: another build (test-buil)"},
        {"build and data both differ", "", join_as("Eve", "other", 9), RefuseReason::build, "host test-build / you other",
         "Refused Eve: another build (other)"},
        {"other data", "", join_as("Eve", "test-build", 9), RefuseReason::data,
         "the host uses other game data (another language variant)",
         "Refused Eve: other game data (another language variant)"},
        {"host module built in", "", join_as("Eve", "test-build", 0x1234, "xyz"), RefuseReason::module,
         "The host's game was prepared differently (built-in).", "Refused Eve: game prepared differently"},
        {"host module cut to 8", "abcdefghij", join_as("", "test-build", 0x1234, ""), RefuseReason::module,
         "The host's game was prepared differently (module abcdefgh).",
         "Refused a player: game prepared differently"},
        {"control characters in what the peer sent", "", join_as("E\x1b[2Jve\n", "bad\rbuild"), RefuseReason::build,
         "host test-build / you badbuild", "Refused E[2Jve: another build (badbuild)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        NetplayConfig config = host_config(2, 1);
        config.module = c.host_module;
        // A new lobby for each case, so that the event log and the player count hold nothing from
        // the case before.
        Lobby lobby(config);
        RawPeer joiner;
        ASSERT_TRUE(joiner.send(lobby.port, NetMessage{0, c.join}));
        NetMessage reply;
        ASSERT_TRUE(joiner.receive(NetMessageType::REFUSE, reply, 3000, lobby.step()));
        const auto& refuse = std::get<NetRefuse>(reply.body);
        EXPECT_EQ(refuse.reason, static_cast<uint8_t>(c.code));
        EXPECT_EQ(refuse.text, c.text);
        EXPECT_EQ(lobby.session->takeLobbyEvents(), std::vector<std::string>{c.log});
        // Taking the events also empties the list, so a second call returns nothing.
        EXPECT_TRUE(lobby.session->takeLobbyEvents().empty());
        EXPECT_EQ(lobby.session->playerCount(), 1);
    }
}

TEST(LobbyAdmission, AFullLobbyRefusesAndAGuestKnockingAgainIsWelcomedAgain) {
    Lobby lobby(host_config(2, 2));
    RawPeer first, second;
    ASSERT_TRUE(first.send(lobby.port, NetMessage{0, join_as("Ann")}));
    NetMessage m;
    ASSERT_TRUE(first.receive(NetMessageType::WELCOME, m, 3000, lobby.step()));
    const uint16_t session = m.session;
    EXPECT_NE(session, 0);
    const auto welcome = std::get<NetWelcome>(m.body);
    EXPECT_EQ(welcome.player_index, 1);
    EXPECT_EQ(welcome.players, 2);
    EXPECT_EQ(welcome.host_name, "Host");
    EXPECT_EQ(welcome.hash_window, 120);
    ASSERT_TRUE(first.receive(NetMessageType::PLAYERS, m, 3000, lobby.step()));
    // This refers into m, so the rows have to be checked before the next receive() overwrites the
    // message.
    const auto& rows = std::get<NetPlayers>(m.body).rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].name, "Ann");
    EXPECT_EQ(rows[1].slot, 1);

    ASSERT_TRUE(second.send(lobby.port, NetMessage{0, join_as("Bob")}));
    ASSERT_TRUE(second.receive(NetMessageType::REFUSE, m, 3000, lobby.step()));
    EXPECT_EQ(std::get<NetRefuse>(m.body).reason, static_cast<uint8_t>(RefuseReason::full));
    EXPECT_EQ(std::get<NetRefuse>(m.body).text, "the game is full");
    // The refusal is the sole entry: Ann's admission left no line in this log.
    EXPECT_EQ(lobby.session->takeLobbyEvents(), std::vector<std::string>{"Refused Bob: the game is full"});

    // The lobby is full, yet the same peer knocking again keeps index 1 and takes no second place.
    // A guest that missed its WELCOME can therefore simply repeat the join.
    ASSERT_TRUE(first.send(lobby.port, NetMessage{0, join_as("Ann")}));
    ASSERT_TRUE(first.receive(NetMessageType::WELCOME, m, 3000, lobby.step()));
    EXPECT_EQ(std::get<NetWelcome>(m.body).player_index, 1);
    EXPECT_EQ(lobby.session->playerCount(), 2);

    // After the start a known guest gets START (with a WELCOME before it); a new one is refused.
    lobby.session->startNow();
    ASSERT_TRUE(first.receive(NetMessageType::START, m, 3000));
    // After the first field come 2 players, no multitap, the configured delay of 2 and the guest's
    // own index, 1.
    EXPECT_EQ(std::get<NetStart>(m.body), (NetStart{1, 2, 0, 2, 1}));
    ASSERT_TRUE(first.send(lobby.port, NetMessage{0, join_as("Ann")}));
    ASSERT_TRUE(first.receive(NetMessageType::WELCOME, m, 3000, lobby.step()));
    ASSERT_TRUE(first.receive(NetMessageType::START, m, 3000, lobby.step()));
    RawPeer late;
    // The game is now both full and started, and the started reason is the one given.
    ASSERT_TRUE(late.send(lobby.port, NetMessage{0, join_as("Cy")}));
    ASSERT_TRUE(late.receive(NetMessageType::REFUSE, m, 3000, lobby.step()));
    EXPECT_EQ(std::get<NetRefuse>(m.body).reason, static_cast<uint8_t>(RefuseReason::started));
    EXPECT_EQ(std::get<NetRefuse>(m.body).text, "the game has already started");
}

TEST(LobbyAdmission, SilentGuestsAreDroppedAndTheOthersMoveUp) {
    NetplayConfig config = host_config(4, 1);
    // One second of silence is enough to be dropped, which fits well inside the 5 seconds the loop
    // below allows.
    config.lobby_silence_ms = 1000;
    Lobby lobby(config);
    RawPeer guests[3];
    const char* names[] = {"Ann", "Bob", "Cy"};
    uint16_t session = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(guests[i].send(lobby.port, NetMessage{0, join_as(names[i])}));
        NetMessage m;
        ASSERT_TRUE(guests[i].receive(NetMessageType::WELCOME, m, 3000, lobby.step()));
        // All guests share one session id, so the value left by the last pass serves Bob and Cy
        // alike.
        session = m.session;
    }
    ASSERT_EQ(lobby.session->playerCount(), 4);
    // Bob and Cy keep talking; Ann falls silent.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    // The deadline turns a guest that is never dropped into a failed comparison below instead of
    // an endless loop.
    while (lobby.session->playerCount() == 4 && std::chrono::steady_clock::now() < until) {
        // A ping about every 20 ms keeps these two far below the silence limit.
        for (int i = 1; i < 3; ++i) guests[i].send(lobby.port, NetMessage{session, NetPing{1, 1}});
        lobby.step()();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Indices close up after a drop: Bob moves from 2 to 1 and Cy from 3 to 2.
    const std::vector<LobbyPlayer> expected{{0, "Host", 0}, {1, "Bob", 0}, {2, "Cy", 0}};
    auto players = lobby.session->players();
    // Measured pings vary from run to run, so they are zeroed to make the lists comparable.
    for (auto& p : players) p.ping_ms = 0;
    EXPECT_EQ(players, expected);
    NetMessage m;
    ASSERT_TRUE(guests[1].receive(NetMessageType::PLAYERS, m, 3000, lobby.step()));
    EXPECT_EQ(std::get<NetPlayers>(m.body).rows.size(), 3u);

    // A guest that says goodbye leaves the list at once.
    ASSERT_TRUE(guests[2].send(lobby.port, NetMessage{session, NetLeave{0}}));
    const auto leave_until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
    while (lobby.session->playerCount() == 3 && std::chrono::steady_clock::now() < leave_until) lobby.step()();
    EXPECT_EQ(lobby.session->playerCount(), 2);
}

TEST(LobbyAdmission, DatagramsOfStrangersOrWithAnotherSessionAreNotHeard) {
    Lobby lobby(host_config(3, 1));
    RawPeer guest, stranger;
    ASSERT_TRUE(guest.send(lobby.port, NetMessage{0, join_as("Ann")}));
    NetMessage m;
    ASSERT_TRUE(guest.receive(NetMessageType::WELCOME, m, 3000, lobby.step()));
    const uint16_t session = m.session;
    // A LEAVE from a stranger, or from the guest with a wrong session id, removes nobody.
    stranger.send(lobby.port, NetMessage{session, NetLeave{0}});
    // The cast keeps the sum in 16 bits; even if it wraps from 65535 to 0 it differs from the real
    // id.
    guest.send(lobby.port, NetMessage{static_cast<uint16_t>(session + 1), NetLeave{0}});
    stranger.send(lobby.port, NetMessage{session, NetPing{5, 5}});
    // The test expects nothing to happen, so the host gets about 100 ms of polling to take in all
    // three datagrams before the count is read.
    for (int i = 0; i < 20; ++i) {
        lobby.step()();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(lobby.session->playerCount(), 2);
    // The stranger's ping carried the right session id, so the missing PONG shows that the sender
    // has to be a known guest too.
    EXPECT_FALSE(stranger.receive(NetMessageType::PONG, m, 200, lobby.step()));
}

} // namespace
