// Whole games between netplay-peer processes on loopback, each peer its own process with its own socket.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <thread>

#include "tests/support/process_runner.h"

namespace {

// Holds the processes of one game in the order they were started: the host at index 0, then the
// joiners. The tests index into that list, so host() has to come before join(), and env has to be
// filled before either, because it is handed over when a process is created.
struct Peers {
    // Starts the host and reads the port the system gave it.
    uint16_t host(const std::vector<std::string>& args) {
        std::vector<std::string> all{NETPLAY_PEER, "--host"};
        all.insert(all.end(), args.begin(), args.end());
        processes.push_back(std::make_unique<Process>(all, env));
        // The outcome is not checked here: if the line does not come within 10 seconds, port_of
        // finds no match and returns 0, which the tests assert against.
        processes.back()->wait_for_text("listening port=", 10);
        return port_of(*processes.back());
    }
    // The returned reference stays valid when later joins grow the vector, because the vector
    // holds pointers and not the processes themselves.
    Process& join(uint16_t port, const std::vector<std::string>& args) {
        std::vector<std::string> all{NETPLAY_PEER, "--join", "127.0.0.1:" + std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        processes.push_back(std::make_unique<Process>(all, env));
        return *processes.back();
    }
    static uint16_t port_of(Process& p) {
        const Ended seen = peek(p);
        std::smatch m;
        return std::regex_search(seen.out, m, std::regex("listening port=(\\d+)")) ? uint16_t(std::stoi(m[1])) : 0;
    }
    // The output so far, without waiting for the end.
    static Ended peek(Process& p) {
        // This text is not expected to come, so the call just spends its 0.05 seconds before the
        // output is taken.
        p.wait_for_text("\x01never", 0.05);
        return p.wait(0);
    }
    // The limit applies to each process in turn, not to the whole list. The results keep the order
    // of processes, host first.
    std::vector<Ended> wait_all(double seconds = 60) {
        std::vector<Ended> ends;
        for (auto& p : processes) ends.push_back(p->wait(seconds));
        return ends;
    }
    std::vector<std::string> env;
    std::vector<std::unique_ptr<Process>> processes;
};

// Returns the whole matched text, so comparing two strings compares frame count, digest and state
// at once. It is empty when the peer never got to its result.
std::string result_of(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("result frames=\\d+ digest=[0-9a-f]+ state=[0-9a-f]+")) ? m.str()
                                                                                                      : "";
}

// Empty both when the reason is empty and when there is no "ended" text at all.
std::string reason_of(const std::string& out) {
    std::smatch m;
    return std::regex_search(out, m, std::regex("ended frame=\\d+ reason=([^\n]*)")) ? m.str(1) : "";
}

// The sentence the user is shown, logged right after the end.
std::string sentence_of(const std::string& out) {
    // The sentence must be on the very next line. The peer writes the first line to standard
    // output and the second to standard error, so this relies on both being captured into one text
    // in order; the peer turns off buffering of its standard output.
    std::smatch m;
    return std::regex_search(out, m, std::regex("ended frame=\\d+ reason=[^\n]*\n\\[qor-net\\] ([^\n]*)")) ? m.str(1)
                                                                                                           : "";
}

struct GameCase {
    int players;
    const char* delay;
    std::vector<std::string> env;
};

TEST(NetplayPeers, EveryPlayerEndsWithTheSameInputsAndState) {
    // Handed to the host and every joiner of the case, since each peer reads these variables
    // itself and wraps its own transport.
    const std::vector<std::string> bad_link{"QOR_NET_SIM_LATENCY_MS=3", "QOR_NET_SIM_JITTER_MS=6",
                                            "QOR_NET_SIM_LOSS=0.1", "QOR_NET_SIM_SEED=0x2a"};
    const GameCase cases[] = {{2, "0", {}}, {3, "2", {}}, {4, "1", {}}, {3, "3", bad_link}};
    for (const GameCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players" + (c.env.empty() ? "" : " on a bad link"));
        Peers peers;
        peers.env = c.env;
        const uint16_t port = peers.host({"--players", std::to_string(c.players), "--delay", c.delay});
        ASSERT_NE(port, 0);
        for (int j = 1; j < c.players; ++j) peers.join(port, {"--name", "P" + std::to_string(j)});
        const auto ends = peers.wait_all();
        // One entry means that all peers agree. A peer without a result adds "", which makes a
        // second entry next to a good one.
        std::set<std::string> results;
        for (const Ended& e : ends) {
            EXPECT_EQ(e.code, 0) << e.out;
            EXPECT_NE(result_of(e.out), "") << e.out;
            results.insert(result_of(e.out));
        }
        EXPECT_EQ(results.size(), 1u);
        // 1200 is the peer's own default, as no --frames is passed here.
        EXPECT_NE(results.begin()->find("result frames=1200 "), std::string::npos);
    }
}

struct RefusalCase {
    const char* what;
    std::vector<std::string> joiner_args;
    std::string log;
};

TEST(NetplayPeers, ARefusedJoinEndsTheJoinerWithTheHostsReason) {
    const RefusalCase cases[] = {
        {"other build", {"--build", "other-build"}, "[qor-net] rejected: host peer-build / you other-build"},
        {"other data", {"--data-hash", "0x99"},
         "[qor-net] rejected: the host uses other game data (another language variant)"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        Peers peers;
        // No accepted player ever joins this host, so no game starts. The test waits for the
        // joiner alone, and the host's own wait is kept short.
        const uint16_t port = peers.host({"--players", "2", "--wait-ms", "3000"});
        ASSERT_NE(port, 0);
        const Ended refused = peers.join(port, c.joiner_args).wait(30);
        EXPECT_EQ(refused.code, 3) << refused.out;
        // The added newline makes the reason end where the expected text ends, so extra words
        // after it would fail.
        EXPECT_NE(refused.out.find(c.log + "\n"), std::string::npos) << refused.out;
    }
}

TEST(NetplayPeers, AFullLobbyAndAStartedGameRefuseLateJoiners) {
    Peers peers;
    // The automatic delay holds the full lobby open for the round trips, where the second joiner knocks.
    const uint16_t port = peers.host({"--players", "2", "--delay", "0", "--frames", "600"});
    ASSERT_NE(port, 0);
    peers.join(port, {"--frames", "600"});
    // The second joiner may only knock once the first is in; otherwise it could take the free seat
    // itself.
    ASSERT_TRUE(peers.processes[0]->wait_for_text("joined the lobby", 10));
    const Ended full = peers.join(port, {}).wait(30);
    EXPECT_EQ(full.code, 3);
    EXPECT_NE(full.out.find("[qor-net] rejected: the game is full\n"), std::string::npos) << full.out;
    // The host's answer changes from "full" to "already started" at this point, so the next joiner
    // has to wait for it.
    ASSERT_TRUE(peers.processes[0]->wait_for_text("starting with 2 players", 10));
    const Ended late = peers.join(port, {}).wait(30);
    EXPECT_EQ(late.code, 3);
    EXPECT_NE(late.out.find("[qor-net] rejected: the game has already started\n"), std::string::npos) << late.out;
    // Indexes 0 and 1 are the host and the accepted joiner. Both must still finish normally after
    // the two refusals.
    EXPECT_EQ(peers.processes[0]->wait(60).code, 0);
    EXPECT_EQ(peers.processes[1]->wait(60).code, 0);
}

TEST(NetplayPeers, APeerKilledMidGameEndsTheOthers) {
    {
        SCOPED_TRACE("a joiner killed");
        Peers peers;
        // A million frames keep the game from reaching its own end before the kill.
        const uint16_t port = peers.host({"--players", "3", "--delay", "2", "--frames", "1000000", "--wait-ms", "4000"});
        ASSERT_NE(port, 0);
        // The host notices the silence before the other joiner's own frame wait runs out. The host's wait is
        // long enough that a loaded machine starving Ann for a moment does not make her the one who left.
        Process& a = peers.join(port, {"--frames", "1000000", "--wait-ms", "20000", "--name", "Ann"});
        Process& b = peers.join(port, {"--frames", "1000000", "--wait-ms", "20000", "--name", "Bob"});
        ASSERT_TRUE(b.wait_for_text("started player=", 10));
        ASSERT_TRUE(a.wait_for_text("started player=", 10));
        std::smatch m;
        const std::string b_out = Peers::peek(b).out;
        // Both joiners start side by side, so either may get the first free seat. Bob's seat is
        // therefore read from his output: seat 2, for example, is "player 3" in the host's texts.
        ASSERT_TRUE(std::regex_search(b_out, m, std::regex("started player=(\\d)")));
        const std::string killed = m.str(1);
        // Lets the game run a little first. SIGKILL gives the process no chance to say goodbye, so
        // the host can learn of it only from the silence.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(b.pid(), SIGKILL);
        const Ended host = peers.processes[0]->wait(30);
        const Ended other = a.wait(30);
        EXPECT_EQ(host.code, 4);
        // The peer prints its seat from 0; the host's log and sentence count players from 1.
        const std::string number = std::to_string(std::stoi(killed) + 1);
        // rfind with position 0 tests for a prefix; the milliseconds after the bracket differ from
        // run to run.
        EXPECT_EQ(reason_of(host.out).rfind("player " + number + " stopped sending (", 0), 0u) << host.out;
        EXPECT_EQ(sentence_of(host.out), "Player " + number + " (Bob) left the game.")
            << host.out;
        EXPECT_EQ(other.code, 4);
        // Ann's reason names the host, although Bob was the one killed: the host ended its session
        // on his silence, and that ended hers.
        EXPECT_EQ(reason_of(other.out), "the host left the lobby") << other.out;
        EXPECT_EQ(sentence_of(other.out), "The host left the game.") << other.out;
    }
    {
        SCOPED_TRACE("the host killed");
        Peers peers;
        const uint16_t port = peers.host({"--players", "2", "--delay", "2", "--frames", "1000000"});
        ASSERT_NE(port, 0);
        Process& a = peers.join(port, {"--frames", "1000000", "--wait-ms", "1500"});
        ASSERT_TRUE(a.wait_for_text("started player=", 10));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(peers.processes[0]->pid(), SIGKILL);
        const Ended joiner = a.wait(30);
        EXPECT_EQ(joiner.code, 4);
        // A killed host sends no goodbye, so the reason differs from the one Ann got above, yet
        // the user is shown the same sentence.
        EXPECT_EQ(reason_of(joiner.out), "host stopped sending") << joiner.out;
        EXPECT_EQ(sentence_of(joiner.out), "The host left the game.") << joiner.out;
    }
}

TEST(NetplayPeers, ACorruptedStateIsADesyncAtItsFrame) {
    Peers peers;
    const uint16_t port = peers.host({"--players", "3", "--delay", "2"});
    ASSERT_NE(port, 0);
    // Only this joiner spoils its state, but all three peers, the untouched ones included, must
    // end and name the same frame.
    peers.join(port, {"--corrupt-at", "480"});
    peers.join(port, {});
    for (const Ended& e : peers.wait_all()) {
        EXPECT_EQ(e.code, 4) << e.out;
        EXPECT_EQ(reason_of(e.out), "desync at frame 480") << e.out;
        EXPECT_EQ(sentence_of(e.out), "The game went out of sync at frame 480.") << e.out;
    }
}

} // namespace
