// Two qor processes play the GS demo online over loopback: the host and a joiner exchange every blank's pads
// and the state hashes of guest memory, and both end cleanly when their input scripts quit; a joiner whose
// game data differ is refused before its game starts.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A UDP port free on loopback right now.
uint16_t free_udp_port() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) ::close(fd);
    return port;
}

// The demo's program beside the four archives whose contents make the game's data identity.
fs::path game_folder(const fs::path& dir, const std::string& archive_bytes) {
    fs::create_directories(dir);
    fs::copy_file(GS_DEMO_ELF, dir / "demo.elf");
    for (const char* name : {"DATA.AFS", "BGM.AFS", "SE.AFS", "MOVIE.AFS"}) write_file(dir / name, archive_bytes);
    return dir / "demo.elf";
}

std::vector<std::string> env_for(const fs::path& dir, const std::string& who) {
    return {"QOR_USER_DIR=" + (dir / who).string(), "QOR_NO_WARMUP=1"};
}

std::vector<std::string> qor_args(const fs::path& elf, const fs::path& script, std::vector<std::string> net) {
    std::vector<std::string> args = {QOR_BIN, "--game-module", GS_DEMO_MODULE, "--headless", "--input-script",
                                     script.string()};
    args.insert(args.end(), net.begin(), net.end());
    args.push_back(elf.string());
    return args;
}

struct Pair {
    Ended host;
    Ended joiner;
};

// A host named Ana and a joiner named Bo on one game folder, each with its input script.
Pair play_pair(const fs::path& dir, const std::string& host_script, const std::string& joiner_script) {
    const fs::path elf = game_folder(dir / "game", "same data");
    write_file(dir / "host.txt", host_script);
    write_file(dir / "joiner.txt", joiner_script);
    const uint16_t port = free_udp_port();
    Process host(qor_args(elf, dir / "host.txt", {"--net-host", std::to_string(port), "--net-name", "Ana"}),
                 env_for(dir, "host"));
    Process joiner(qor_args(elf, dir / "joiner.txt",
                            {"--net-join", "127.0.0.1:" + std::to_string(port), "--net-name", "Bo"}),
                   env_for(dir, "joiner"));
    Pair p;
    p.joiner = joiner.wait(120);
    p.host = host.wait(120);
    return p;
}

// 250 blanks cover two state hashes (blanks 120 and 240); unequal guest memory would end both in a desync.
TEST(OnlineThroughQor, HostAndJoinerPlayInStepAndEndCleanly) {
    const Pair p = play_pair(fresh_test_dir("e2e-online"), "250 quit\n", "250 quit\n");
    const Ended& h = p.host;
    const Ended& j = p.joiner;
    ASSERT_EQ(h.code, 0) << h.out;
    ASSERT_EQ(j.code, 0) << j.out;
    EXPECT_NE(j.out.find("[qor-net] connected to Ana (player 2 of 2), starting with delay "), std::string::npos)
        << j.out;
    EXPECT_EQ(h.out.find("[qor-net] connected to"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("[qor-net] the router did not open the port ("), std::string::npos) << h.out;
    for (const Ended* e : {&h, &j}) {
        EXPECT_NE(e->out.find("[qor] exit: the game ended, code 0 ("), std::string::npos) << e->out;
        EXPECT_EQ(e->out.find("out of sync"), std::string::npos) << e->out;
    }
}

// The joiner's script quits early: the host's game ends with the player gone, shown and with code 4.
TEST(OnlineThroughQor, AJoinerThatLeavesEndsTheHostsGameWithCode4) {
    const Pair p = play_pair(fresh_test_dir("e2e-online-left"), "250 quit\n", "50 quit\n");
    const Ended& h = p.host;
    const Ended& j = p.joiner;
    EXPECT_EQ(j.code, 0) << j.out;
    EXPECT_EQ(h.code, 4) << h.out;
    EXPECT_NE(h.out.find("[qor-net] Player 2 (Bo) left the game.\n"), std::string::npos) << h.out;
    EXPECT_NE(h.out.find("code 4 ("), std::string::npos) << h.out;
}

TEST(OnlineThroughQor, AJoinerWithOtherGameDataIsRefused) {
    const fs::path dir = fresh_test_dir("e2e-online-refused");
    const fs::path host_elf = game_folder(dir / "host-game", "the host's data");
    const fs::path joiner_elf = game_folder(dir / "joiner-game", "other data");
    write_file(dir / "script.txt", "250 quit\n");
    const uint16_t port = free_udp_port();
    ASSERT_NE(port, 0);
    Process host(qor_args(host_elf, dir / "script.txt", {"--net-host", std::to_string(port)}), env_for(dir, "host"));
    const Ended j = Process(qor_args(joiner_elf, dir / "script.txt",
                                     {"--net-join", "127.0.0.1:" + std::to_string(port)}),
                            env_for(dir, "joiner"))
                        .wait(60);
    EXPECT_EQ(j.code, 3) << j.out;
    EXPECT_NE(j.out.find("[qor-net] rejected: the host uses other game data (another language variant)"),
              std::string::npos)
        << j.out;
    EXPECT_NE(j.out.find("[qor] exit: stopped early, code 3"), std::string::npos) << j.out;
    EXPECT_EQ(j.out.find("the game ended"), std::string::npos) << "no game ran\n" << j.out;
}

TEST(OnlineThroughQor, AJoinerWithoutTheGamesArchivesStopsBeforeConnecting) {
    const fs::path dir = fresh_test_dir("e2e-online-no-data");
    fs::create_directories(dir / "game");
    fs::copy_file(GS_DEMO_ELF, dir / "game" / "demo.elf");
    write_file(dir / "script.txt", "250 quit\n");
    const Ended j = Process(qor_args(dir / "game" / "demo.elf", dir / "script.txt", {"--net-join", "127.0.0.1:9"}),
                            env_for(dir, "joiner"))
                        .wait(60);
    EXPECT_EQ(j.code, 3) << j.out;
    EXPECT_NE(j.out.find("[qor-net] cannot read the size of "), std::string::npos) << j.out;
}

} // namespace
