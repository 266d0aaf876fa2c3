// The host frame's small rules: the logged command line, the fatal line, crash names, the profiler report.
#include "host/diag/crash_handler.h"
#include "host/diag/crash_phase.h"
#include "host/game/host_game.h"
#include "host/diag/profiler.h"
#include "host/diag/system_info.h"
#include "tests/support/test_folder.h"

#include <chrono>
#include <ctime>
#include <gtest/gtest.h>
#include <sstream>

using namespace qor_host;

namespace {

// An argument goes in quotes when it is empty or holds a quote, a space or a tab. Inside the
// quotes a backslash and a quote each get a backslash in front, while the tab stays as it is. The
// backslash in e\f stays single because that argument needs no quotes.
TEST(HostFrame, CommandLineQuoting) {
    std::string args[] = {"qor", "", "a\"b", "c d", "e\\f", "g\th", "x\\ \"y"};
    char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(),
                    args[4].data(), args[5].data(), args[6].data()};
    EXPECT_EQ(quoted_command_line(7, argv), "qor \"\" \"a\\\"b\" \"c d\" e\\f \"g\th\" \"x\\\\ \\\"y\"");
}

TEST(HostFrame, FatalLineIsCutAndCarriesThePhase) {
    set_crash_phase("game");
    testing::internal::CaptureStderr();
    write_fatal_line("");
    write_fatal_line(std::string(600, 'm').c_str());
    const std::string err = testing::internal::GetCapturedStderr();
    const auto first = err.find('\n');
    // The empty message leaves two spaces in a row: one ends the prefix, the other begins the
    // phase text.
    EXPECT_EQ(err.substr(0, first + 1), "[qor] fatal:  during game\n");
    const std::string second = err.substr(first + 1);
    // The cut line has 511 characters with its newline. The prefix takes 13, so 497 are left for a
    // message of 600, and the newline must survive the cut.
    EXPECT_EQ(second.size(), 511u);
    EXPECT_EQ(second.rfind("[qor] fatal: mmm", 0), 0u);
    EXPECT_EQ(second.back(), '\n');
    // The phase is state that outlasts this test, so it is set again for what runs later in the
    // process.
    set_crash_phase("start-up");
}

TEST(HostFrame, ExceptionNames) {
    // The longest name here, EXCEPTION_DATATYPE_MISALIGNMENT, has 31 characters and fills this
    // buffer exactly with its terminator. A longer name in the table needs a larger buffer.
    char name[32];
    const std::pair<uint32_t, const char*> cases[] = {
        {0xC0000005, "EXCEPTION_ACCESS_VIOLATION"},
        {0xC00000FD, "EXCEPTION_STACK_OVERFLOW"},
        {0x80000002, "EXCEPTION_DATATYPE_MISALIGNMENT"},
        {0xC0000094, "EXCEPTION_INT_DIVIDE_BY_ZERO"},
        {0x80000003, "EXCEPTION_0x80000003"},
    };
    for (const auto& [code, text] : cases) {
        exception_code_name(code, name, sizeof name);
        EXPECT_STREQ(name, text);
    }
}

TEST(HostFrame, CodeAddressesAreModulePlusOffset) {
    char where[512];
    describe_code_address(reinterpret_cast<const void*>(&std::chrono::steady_clock::now), where,
                          sizeof where);
    EXPECT_NE(std::string(where).find("+0x"), std::string::npos) << where;
    // No module is loaded at 0x10, so the bare address is expected, without a module name or
    // offset.
    describe_code_address(reinterpret_cast<const void*>(0x10), where, sizeof where);
    EXPECT_STREQ(where, "0x10");
}

TEST(HostFrame, BannerTimes) {
    std::time_t t = 0;
    EXPECT_TRUE(parse_banner_time("===== Ombrelune started 2026-12-30 21:04:05 (pid 1, build x) =====", t));
    std::tm local{};
    localtime_r(&t, &local);
    // The tm fields count years from 1900 and months from 0, so 126 and 11 mean December 2026.
    // Reading the time back with localtime_r keeps the check independent of the machine's time
    // zone.
    EXPECT_EQ(local.tm_year, 126);
    EXPECT_EQ(local.tm_mon, 11);
    EXPECT_EQ(local.tm_mday, 30);
    EXPECT_EQ(local.tm_hour, 21);
    EXPECT_EQ(local.tm_sec, 5);
    for (const char* bad :
         {"===== Ombrelune started 2026-13-30 21:04:05", "===== Ombrelune started 2026-12-30 24:00:00",
          "===== Ombrelune started 2026-12-30 21:04", "no banner here"})
        EXPECT_FALSE(parse_banner_time(bad, t)) << bad;
}

TEST(HostFrame, ProfileReport) {
    const auto dir = fresh_test_dir("profile");
    const std::string path = (dir / "new" / "report.txt").string();
    ::setenv("QOR_PROFILE", path.c_str(), 1);
    ::setenv("QOR_PROFILE_CALLERS", "10", 1);
    ::setenv("QOR_PROFILE_BLANKS", "1", 1);
    ASSERT_TRUE(profile_enabled());
    testing::internal::CaptureStderr();
    thread_begin("GameThread");
    // Spin for 150 ms of this thread's own CPU time: the sampler only counts ticks in which the target ran,
    // so a wall-clock window gives too few samples on a loaded machine.
    const auto cpu_ms = [] {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
    };
    const double cpu_until = cpu_ms() + 150;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    volatile uint64_t spin = 0;
    // The first increment passes 65536, one more than 16 bits hold, and the first line of the
    // .blanks file must then contain 0x0000.
    int blank = 65535;
    while (cpu_ms() < cpu_until && std::chrono::steady_clock::now() < give_up) {
        spin = spin + 1;
        if ((spin & 0xFFFFF) == 0) profile_set_blank(++blank);
    }
    thread_end();
    profile_write_report();
    profile_write_report(); // once per process
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("of thread 'GameThread' written to " + path), std::string::npos) << err;
    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // An assertion, because the checks below index the lines up to 8.
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[0], "# qor profile 1");
    EXPECT_EQ(lines[1], "rate_hz 1000");
    EXPECT_EQ(lines[2], "thread GameThread");
    uint64_t taken = 0;
    std::sscanf(lines[5].c_str(), "samples_taken %llu", reinterpret_cast<unsigned long long*>(&taken));
    EXPECT_GT(taken, 20u) << lines[5];
    EXPECT_EQ(lines[8].rfind("modules ", 0), 0u);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("callers ", 0) == 0; }),
              lines.end());
    std::ifstream blanks(path + ".blanks");
    std::getline(blanks, line);
    EXPECT_NE(line.find(" 0x0000"), std::string::npos) << line;
    EXPECT_EQ(hex64_text(0xABC), "0x0000000000000abc");
}

} // namespace
