// Two qor processes play the GS demo online over loopback: the host and a joiner exchange every blank's pads
// and the state hashes of guest memory, and both end cleanly when their input scripts quit, also over a bad
// link; a joiner whose game data differ is refused before its game starts; guest states that part end both
// games in a desync; a signal during the wait for the start ends the run. Every test runs in a network
// namespace with only loopback, so that the host's router discovery stays on this machine.
#include "tests/support/loopback_namespace.h"
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"
#include "tests/support/udp_port.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class OnlineThroughQor : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!qor_test::enter_loopback_only_namespace(why)) GTEST_SKIP() << why;
    }
};

// The demo's program beside the four archives whose contents make the game's data identity.
fs::path game_folder(const fs::path& dir, const std::string& archive_bytes) {
    fs::create_directories(dir);
    fs::copy_file(GS_DEMO_ELF, dir / "demo.elf");
    for (const char* name : {"DATA.AFS", "BGM.AFS", "SE.AFS", "MOVIE.AFS"})
        write_file(dir / name, archive_bytes);
    return dir / "demo.elf";
}

std::vector<std::string> env_for(const fs::path& dir, const std::string& who,
                                 const std::vector<std::string>& more = {}) {
    // An online run keeps its memory cards in a temporary folder of its own: under the test's folder.
    const fs::path temporary = dir / who / "tmp";
    fs::create_directories(temporary);
    std::vector<std::string> env = {"QOR_USER_DIR=" + (dir / who).string(), "QOR_NO_WARMUP=1",
                                    "TMPDIR=" + temporary.string()};
    env.insert(env.end(), more.begin(), more.end());
    return env;
}

std::vector<std::string> qor_args(const fs::path& elf, const fs::path& script, std::vector<std::string> net,
                                  const char* module = GS_DEMO_MODULE) {
    std::vector<std::string> args = {QOR_BIN,      "--game-module",  module,
                                     "--headless", "--input-script", script.string()};
    args.insert(args.end(), net.begin(), net.end());
    args.push_back(elf.string());
    return args;
}

struct Pair {
    Ended host;
    Ended joiner;
};

// A host named Ana and a joiner named Bo on one game folder, each with its input script; `env` is added to
// each one's environment.
Pair play_pair(const fs::path& dir, const std::string& host_script, const std::string& joiner_script,
               const std::vector<std::string>& host_env = {},
               const std::vector<std::string>& joiner_env = {}) {
    const fs::path elf = game_folder(dir / "game", "same data");
    write_file(dir / "host.txt", host_script);
    write_file(dir / "joiner.txt", joiner_script);
    const uint16_t port = qor_test::free_udp_port();
    Process host(qor_args(elf, dir / "host.txt", {"--net-host", std::to_string(port), "--net-name", "Ana"}),
                 env_for(dir, "host", host_env));
    Process joiner(qor_args(elf, dir / "joiner.txt",
                            {"--net-join", "127.0.0.1:" + std::to_string(port), "--net-name", "Bo"}),
                   env_for(dir, "joiner", joiner_env));
    Pair p;
    p.joiner = joiner.wait(120);
    p.host = host.wait(120);
    return p;
}

// 250 blanks cover two state hashes (blanks 120 and 240); unequal guest memory would end both in a desync.
TEST_F(OnlineThroughQor, HostAndJoinerPlayInStepAndEndCleanly) {
    const fs::path dir = fresh_test_dir("e2e-online");
    const Pair p = play_pair(dir, "250 quit\n", "250 quit\n");
    const Ended& h = p.host;
    const Ended& j = p.joiner;
    ASSERT_EQ(h.code, 0) << h.out;
    ASSERT_EQ(j.code, 0) << j.out;
    EXPECT_NE(j.out.find("[qor-net] connected to Ana (player 2 of 2), starting with delay "),
              std::string::npos)
        << j.out;
    EXPECT_EQ(h.out.find("[qor-net] connected to"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("[qor-net] the router did not open the port ("), std::string::npos) << h.out;
    // Only loopback here: the PC has no address the router could forward to.
    EXPECT_NE(h.out.find(" to this PC (its address is unknown here: the system's network settings show it) once "
                         "on the router\n"),
              std::string::npos)
        << h.out;
    EXPECT_EQ(h.out.find(" to  once"), std::string::npos) << h.out;
    for (const Ended* e : {&h, &j}) {
        EXPECT_NE(e->out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e->out;
        EXPECT_EQ(e->out.find("out of sync"), std::string::npos) << e->out;
    }
    // Each run's memory-card folder went with it.
    for (const char* who : {"host", "joiner"}) {
        const fs::path temporary = dir / who / "tmp";
        EXPECT_TRUE(fs::is_empty(temporary)) << who << ": " << fs::directory_iterator(temporary)->path();
    }
}

// The joiner's script quits early: the host's game ends with the player gone, shown and with code 4.
TEST_F(OnlineThroughQor, AJoinerThatLeavesEndsTheHostsGameWithCode4) {
    const Pair p = play_pair(fresh_test_dir("e2e-online-left"), "250 quit\n", "50 quit\n");
    const Ended& h = p.host;
    const Ended& j = p.joiner;
    EXPECT_EQ(j.code, 0) << j.out;
    EXPECT_EQ(h.code, 4) << h.out;
    EXPECT_NE(h.out.find("[qor-net] Player 2 (Bo) left the game.\n"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("code 4 ("), std::string::npos) << h.out;
}

TEST_F(OnlineThroughQor, AJoinerWithOtherGameDataIsRefused) {
    const fs::path dir = fresh_test_dir("e2e-online-refused");
    const fs::path host_elf = game_folder(dir / "host-game", "the host's data");
    const fs::path joiner_elf = game_folder(dir / "joiner-game", "other data");
    write_file(dir / "script.txt", "250 quit\n");
    const uint16_t port = qor_test::free_udp_port();
    ASSERT_NE(port, 0);
    Process host(qor_args(host_elf, dir / "script.txt", {"--net-host", std::to_string(port)}),
                 env_for(dir, "host"));
    const Ended j =
        Process(qor_args(joiner_elf, dir / "script.txt", {"--net-join", "127.0.0.1:" + std::to_string(port)}),
                env_for(dir, "joiner"))
            .wait(60);
    EXPECT_EQ(j.code, 5) << j.out;
    EXPECT_NE(j.out.find("[qor-net] rejected: the host uses other game data (another language variant)"),
              std::string::npos)
        << j.out;
    EXPECT_NE(j.out.find("[qor] exit: stopped early, code 5"), std::string::npos) << j.out;
    EXPECT_EQ(j.out.find("the game ended"), std::string::npos) << "no game ran\n" << j.out;
}

TEST_F(OnlineThroughQor, AJoinerWithoutTheGamesArchivesStopsBeforeConnecting) {
    const fs::path dir = fresh_test_dir("e2e-online-no-data");
    fs::create_directories(dir / "game");
    fs::copy_file(GS_DEMO_ELF, dir / "game" / "demo.elf");
    write_file(dir / "script.txt", "250 quit\n");
    const Ended j =
        Process(qor_args(dir / "game" / "demo.elf", dir / "script.txt", {"--net-join", "127.0.0.1:9"}),
                env_for(dir, "joiner"))
            .wait(60);
    EXPECT_EQ(j.code, 5) << j.out;
    EXPECT_NE(j.out.find("[qor-net] cannot read the size of "), std::string::npos) << j.out;
}

// Both directions go through a simulated link that delays, reorders and drops datagrams: the games still run
// in step to their last blank, and the host measured the link's round trip for its input delay.
TEST_F(OnlineThroughQor, ABadLinkStillPlaysInStepToTheEnd) {
    const std::vector<std::string> link = {"QOR_NET_SIM_LATENCY_MS=30", "QOR_NET_SIM_JITTER_MS=10",
                                           "QOR_NET_SIM_LOSS=0.05"};
    std::vector<std::string> host_env = link, joiner_env = link;
    host_env.push_back("QOR_NET_SIM_SEED=0x10");
    joiner_env.push_back("QOR_NET_SIM_SEED=7");
    const Pair p =
        play_pair(fresh_test_dir("e2e-online-bad-link"), "250 quit\n", "250 quit\n", host_env, joiner_env);
    const Ended& h = p.host;
    const Ended& j = p.joiner;
    ASSERT_EQ(h.code, 0) << h.out;
    ASSERT_EQ(j.code, 0) << j.out;
    for (const Ended* e : {&h, &j}) {
        EXPECT_NE(e->out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e->out;
        EXPECT_EQ(e->out.find("out of sync"), std::string::npos) << e->out;
        EXPECT_EQ(e->out.find("desync"), std::string::npos) << e->out;
    }
    // Each way takes at least 20 ms, so a round trip of the delay's measurement takes at least 40.
    const std::string measured = "round trips: p1 ";
    const size_t at = h.out.find(measured);
    ASSERT_NE(at, std::string::npos) << h.out;
    EXPECT_GE(std::stoi(h.out.substr(at + measured.size())), 40) << h.out;
}

#if defined(FILE_STATE_ELF) && defined(FILE_STATE_MODULE)
// The two players' programs read a file of their folders that the data identity leaves out, and one byte of
// it differs: the state hashes of blank 120 differ and both games end there, with the sentence and code 4.
TEST_F(OnlineThroughQor, GuestStatesThatPartEndBothGamesInADesync) {
    const fs::path dir = fresh_test_dir("e2e-online-desync");
    std::vector<fs::path> elves;
    for (const char* who : {"host", "joiner"}) {
        const fs::path game = dir / (std::string(who) + "-game");
        fs::create_directories(game);
        fs::copy_file(FILE_STATE_ELF, game / "prog.elf");
        for (const char* name : {"DATA.AFS", "BGM.AFS", "SE.AFS", "MOVIE.AFS"})
            write_file(game / name, "same data");
        write_file(game / "FILE.BIN", std::string("stage 1 of ") + who);
        elves.push_back(game / "prog.elf");
    }
    write_file(dir / "script.txt", "400 quit\n");
    const uint16_t port = qor_test::free_udp_port();
    ASSERT_NE(port, 0);
    Process host(qor_args(elves[0], dir / "script.txt",
                          {"--net-host", std::to_string(port), "--net-name", "Ana"}, FILE_STATE_MODULE),
                 env_for(dir, "host"));
    Process joiner(qor_args(elves[1], dir / "script.txt",
                            {"--net-join", "127.0.0.1:" + std::to_string(port), "--net-name", "Bo"},
                            FILE_STATE_MODULE),
                   env_for(dir, "joiner"));
    const Ended j = joiner.wait(120);
    const Ended h = host.wait(120);
    for (const Ended* e : {&h, &j}) {
        EXPECT_EQ(e->code, 4) << e->out;
        EXPECT_NE(e->out.find("file state: read"), std::string::npos) << e->out;
        EXPECT_NE(e->out.find("desync at frame 120"), std::string::npos) << e->out;
        EXPECT_NE(e->out.find("[qor-net] The game went out of sync at frame 120.\n"), std::string::npos)
            << e->out;
        EXPECT_NE(e->out.find("code 4 ("), std::string::npos) << e->out;
    }
}
#endif

// SIGINT or SIGTERM while the session waits for its start: the wait ends with the stop text, no game runs and
// the run ends with the interrupted code.
TEST_F(OnlineThroughQor, ASignalDuringTheWaitForTheStartEndsTheRunAsInterrupted) {
    const fs::path dir = fresh_test_dir("e2e-online-signal");
    const fs::path elf = game_folder(dir / "game", "same data");
    write_file(dir / "script.txt", "250 quit\n");
    // A port that takes the joiner's JOIN and never answers.
    const qor_test::HeldUdpPort silent;
    ASSERT_NE(silent.port(), 0);
    struct Row {
        const char* who;
        std::vector<std::string> net;
        int signal;
        const char* waiting; // the last line before the wait
    };
    const Row rows[] = {
        {"host",
         {"--net-host", std::to_string(qor_test::free_udp_port())},
         SIGINT,
         "[qor-net] the router did not open the port"},
        {"joiner",
         {"--net-join", "127.0.0.1:" + std::to_string(silent.port())},
         SIGTERM,
         "[qor] data identity "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.who);
        Process p(qor_args(elf, dir / "script.txt", r.net), env_for(dir, r.who));
        ASSERT_TRUE(p.wait_for_text(r.waiting, 60));
        ::kill(p.pid(), r.signal);
        const Ended e = p.wait(60);
        EXPECT_EQ(e.code, 130) << e.out;
        EXPECT_NE(e.out.find("[qor-net] stopped\n"), std::string::npos) << e.out;
        EXPECT_NE(e.out.find("[qor] exit: stopped early, code 130"), std::string::npos) << e.out;
        EXPECT_EQ(e.out.find("the game ended"), std::string::npos) << e.out;
    }
}

} // namespace
