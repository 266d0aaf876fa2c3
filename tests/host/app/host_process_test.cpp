// The host program as a user meets it: exit codes, the lines it writes and what qor.log holds.
#include "host/app/exit_codes.h"
#include "tests/support/process_runner.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/test_folder.h"
#include "tests/support/x_server.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Gives each test a folder of its own with a game folder, a small ELF file and a module file in
// it. Tests start QOR_BIN or QOR_PROBE as a child process whose user folder lies in there, then
// judge the exit code or signal, the captured output and qor.log.
class HostProcess : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        // The test's name is part of the folder's name, so tests of this fixture do not meet in
        // one folder.
        dir_ = fresh_test_dir(std::string("proc-") + info->name());
        // Only the path is set: the folder is not made here. The host makes it during a run, and a
        // test that puts a file in it beforehand has to create it first.
        user_ = dir_ / "user";
        game_ = dir_ / "game";
        fs::create_directories(game_);
        // The literal is split because a hex escape takes in every hex digit that follows: joined
        // up, the E of "ELF" would become part of the escape.
        write_file(game_ / "QRVX_318.04", "\x7f"
                                          "ELF stand-in");
        write_file(dir_ / "qor_game.so", "module stand-in");
    }
    // Adds the settings shared by the runs to those of one test. QOR_USER_DIR keeps the log and
    // the lock inside the test's folder instead of the real user's.
    std::vector<std::string> env(std::vector<std::string> extra = {}) const {
        extra.push_back("QOR_USER_DIR=" + user_.string());
        extra.push_back("QOR_NO_WARMUP=1");
        return extra;
    }
    // The test's options go between the module and the ELF path, which stays last. An option left
    // without its value at the end of extra would therefore be followed by the ELF path.
    std::vector<std::string> probe_args(std::vector<std::string> extra) const {
        std::vector<std::string> a = {QOR_PROBE, "--game-module", (dir_ / "qor_game.so").string()};
        a.insert(a.end(), extra.begin(), extra.end());
        a.push_back((game_ / "QRVX_318.04").string());
        return a;
    }
    // Blocks until the child has ended, so the arguments or the environment must give the run an
    // end: --seconds, a script's quit, a failure or a crash. Tests that send a signal to a live
    // run create the Process themselves.
    Ended probe(std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
        Process p(probe_args(std::move(args)), env(std::move(extra_env)));
        return p.wait();
    }
    // Holds every start made in this user folder so far, since starts append to it. A check on the
    // latest run alone has to search from the last banner.
    std::string log() const { return read_all(user_ / "qor.log"); }

    fs::path dir_, user_, game_;
};

TEST_F(HostProcess, HelpAndArgumentErrors) {
    Ended e = Process({QOR_BIN, "--help"}, env()).wait();
    // The parser's result for help is 1, but the program turns it into exit code 0.
    EXPECT_EQ(e.code, 0);
    // The usage repeats argv[0] as it was given, so the full path of the binary is expected here.
    EXPECT_EQ(e.out.rfind(std::string("usage: ") + QOR_BIN + " [options] [<ELF path>]\n", 0), 0u) << e.out;

    e = Process({QOR_BIN, "--renderer", "gl"}, env()).wait();
    EXPECT_EQ(e.code, 2);
    // The whole output is compared: an argument error writes these two lines and nothing before or
    // after them.
    EXPECT_EQ(e.out, "[qor] --renderer must be vulkan or software, got 'gl'\n[qor] try --help\n");

    e = Process({QOR_BIN, "--setup-demo", "--help"}, env()).wait();
    // --help does not win here: --setup-demo without its folder still ends with 2.
    EXPECT_EQ(e.code, 2);

    e = Process({QOR_BIN, "--headless"}, env()).wait();
    EXPECT_EQ(e.code, 2);
    // Headless rules out the setup window, so a start without a prepared game can only say how to
    // prepare one.
    EXPECT_EQ(e.out, "[qor] the game is not prepared: run  qor --prepare <your disc image>\n");

    e = Process({QOR_BIN, "--game-module", "/nonexistent/qor_game.so"}, env()).wait();
    EXPECT_EQ(e.code, 2);
    EXPECT_EQ(e.out.rfind("[qor] cannot load /nonexistent/qor_game.so", 0), 0u) << e.out;

    // A hand-made module whose function table names an address outside the guest's code is refused, not
    // ended on.
    for (const char* kind : {"bad_address", "bad_alignment"}) {
        const std::string module = std::string(QOR_TEST_MODULE_DIR) + "/" + kind + "/qor_game.so";
        e = Process({QOR_BIN, "--game-module", module, "--headless", (game_ / "QRVX_318.04").string()}, env())
                .wait();
        // The signal is printed as well, to tell a crash while loading from a run that ended with
        // another code.
        EXPECT_EQ(e.code, 2) << kind << " signal " << e.signal << "\n" << e.out;
        // Both modules are to be refused at the same entry. The text stops at "0x0", so more
        // digits of the address may follow and one string serves both.
        EXPECT_NE(e.out.find("[qor] " + module + ": E58 the game module's function table is not usable: entry 3 "
                                                 "has address 0x0"),
                  std::string::npos)
            << e.out;
    }
}

TEST_F(HostProcess, RoutesToTheSetupPieces) {
    // The code must match exactly; the line only has to occur somewhere in the output, so several
    // rows give just its beginning.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int code;
        const char* line;
    };
    // This file is never created, so a --prepare row that gets as far as the disc check fails
    // there with "The file is gone".
    const std::string image = (dir_ / "disc.iso").string();
    const Case cases[] = {
        {{QOR_BIN, "--setup-demo"}, {}, 2, "[qor] --setup-demo needs --screenshot-dir <dir>\n"},
        {{QOR_BIN, "--setup-demo", "--screenshot-dir", dir_.string()},
         {"SDL_VIDEODRIVER=no-such-driver"},
         1,
         "[qor] setup demo: SDL could not start: "},
        // --prepare comes before the game module and the prepared state: the image that is not there
        // fails the disc check.
        {{QOR_BIN, "--prepare", image, "--game-module", "/x"},
         {},
         1,
         "[qor] prepare failed: E-FILE-2 The file is gone\n"},
        // Screens that cannot run are a failure; with a setup script they run even when headless.
        {{QOR_BIN}, {"SDL_VIDEODRIVER=no-such-driver"}, 1, "[qor] setup: SDL could not start: "},
        {{QOR_BIN, "--headless"},
         {"QOR_SETUP_SCRIPT=x", "SDL_VIDEODRIVER=no-such-driver"},
         1,
         "[qor] setup: SDL could not start: "},
        // A disc image named by nothing is an argument error, not the setup window.
        {{QOR_BIN, "--prepare", ""},
         {},
         2,
         "[qor] empty value for --prepare: give it a value or leave the option out\n"},
        {{QOR_BIN, "--setup-auto-pick", ""},
         {},
         2,
         "[qor] empty value for --setup-auto-pick: give it a value or leave the option out\n"},
        // Where nobody could see the window (no display: SDL falls back to a surface of its own), the setup
        // window says so and ends instead of waiting for good.
        {{QOR_BIN},
         {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "HOME=" + dir_.string()},
         1,
         "[qor] setup: the setup window needs a display, and there is none"},
        {{QOR_BIN},
         {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy", "HOME=" + dir_.string()},
         1,
         "[qor] setup: the setup window needs a display, and there is none"},
        // The setup window opens; the script picks QUIT, which ends without a game and without a failure.
        {{QOR_BIN, "--headless"},
         {"QOR_SETUP_SCRIPT=down,confirm", "QOR_SETUP_FRAMES=1", "QOR_TRACE_SETUP=1", "SDL_VIDEODRIVER=dummy",
          "SDL_AUDIODRIVER=dummy", "HOME=" + dir_.string()},
         0,
         "[qor] setup screen: welcome\n"},
    };
    for (const auto& c : cases) {
        const Ended e = Process(c.args, env(c.env)).wait();
        EXPECT_EQ(e.code, c.code) << e.out;
        EXPECT_NE(e.out.find(c.line), std::string::npos) << c.line << "\n" << e.out;
    }
}

// A user folder that cannot hold the prepare is named with what failed and why, under the card that says
// what to do; a relative one is taken from the current folder.
TEST_F(HostProcess, APrepareSaysWhatIsWrongWithTheUserFolder) {
    // The image is missing here too, but the bad user folders must be reported before anyone looks
    // at it: they give code 2, while the missing image at the end of the test gives 1.
    const std::string image = (dir_ / "disc.iso").string();
    write_file(dir_ / "a-file", "not a folder");
    // The two links point at each other, so resolving either never ends and the system gives up
    // with its "Too many levels" error. A link may be made before its target exists, which lets
    // the first call succeed.
    fs::create_symlink(dir_ / "loop-b", dir_ / "loop-a");
    fs::create_symlink(dir_ / "loop-a", dir_ / "loop-b");
    fs::create_directories(dir_ / "read-only");
    struct Case {
        std::string name;
        fs::path user;
        std::string detail;
        std::vector<std::string> args;
    };
    const std::vector<std::string> prepare = {QOR_BIN, "--prepare", image};
    std::vector<Case> cases = {
        {"a file", dir_ / "a-file", (dir_ / "a-file").string() + " is a file, not a folder", prepare},
        {"a symlink loop", dir_ / "loop-a",
         "cannot create the folder " + (dir_ / "loop-a").string() + ": Too many levels of symbolic links", prepare},
    };
    std::string why;
    // Returns the command to run with the folder made read-only, or an empty list with the reason
    // in why. In that case the row is left out and the reason printed, and the other rows still
    // run.
    const std::vector<std::string> read_only = qor_test::with_read_only_folder(dir_ / "read-only", prepare, why);
    // Permission bits do not hold root back, so as root the expected error is that of a read-only
    // file system; for other users it is the ordinary permission error.
    if (!read_only.empty())
        cases.push_back({"read-only", dir_ / "read-only",
                         "cannot open " + (dir_ / "read-only" / "setup.lock").string() + ": " +
                             (::geteuid() == 0 ? "Read-only file system" : "Permission denied"),
                         read_only});
    else
        std::printf("read-only case skipped: %s\n", why.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // env() is not used, because it would add a second QOR_USER_DIR beside the one under test.
        const Ended e = Process(c.args, {"QOR_USER_DIR=" + c.user.string()}).wait();
        EXPECT_EQ(e.code, 2) << e.out;
        EXPECT_NE(e.out.find("[qor] prepare failed: E-SYS-1 Can't write to your user folder\n"
                             "[qor]   The folder for the game's files can't be written to, or HOME is not set.\n"
                             "[qor]   Fix the folder's permissions, or set QOR_USER_DIR to a folder you own.\n"
                             "[qor]   detail: " + c.detail + "\n"),
                  std::string::npos)
            << e.out;
        // A lock file that cannot be opened has to show as a folder problem, not under the
        // "Already open" message.
        EXPECT_EQ(e.out.find("Already open"), std::string::npos) << e.out;
    }
    // Relative: the folder made, its log and its lock are the ones the prepare goes on with.
    const Ended e = Process({"/usr/bin/env", "-C", dir_.string(), QOR_BIN, "--prepare", image},
                            {"QOR_USER_DIR=relative/user"})
                        .wait();
    // Code 1 in place of 2 shows that the relative folder was accepted and the run went on to the
    // disc check.
    EXPECT_EQ(e.code, 1) << e.out;
    EXPECT_NE(e.out.find("[qor] prepare failed: E-FILE-2 The file is gone\n"), std::string::npos) << e.out;
    EXPECT_EQ(e.out.find("not usable"), std::string::npos) << e.out;
    // env -C moved the child into dir_ first, so this is where a path taken from the current
    // folder ends up.
    EXPECT_TRUE(fs::exists(dir_ / "relative" / "user" / "setup.lock"));
}

TEST_F(HostProcess, HeadlessRunEndsAfterItsSecondsWithTheExitLine) {
    const Ended e = probe({"--headless", "--seconds", "0.3"});
    EXPECT_EQ(e.code, 0) << e.out;
    const std::string text = log();
    // The leading newline belongs to the banner: it sets each start apart from the text before it.
    EXPECT_NE(text.find("\n===== Ombrelune started "), std::string::npos);
    EXPECT_NE(text.find(" (pid "), std::string::npos);
    EXPECT_NE(text.find("[qor] cmd " + std::string(QOR_PROBE) + " --game-module "), std::string::npos);
    // Each piece may stand anywhere in the log; their order is not checked. The renderer line
    // names the CPU back end because no --gs-dir is given.
    for (const char* line : {"[qor] build ", "[qor] os ", "[qor] cpu ", "[qor] ram ", "[qor] timer ",
                             "[qor] power ", "[qor] user ", "[qor] gs-data ", "[qor] data identity ",
                             "[qor] renderer vulkan (asked) / the host's CPU back end, no GS library (used)",
                             "[qor] exit: --seconds elapsed, code 0 ("})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    EXPECT_EQ(text.find("stopped early"), std::string::npos);
    // This is the first start in a new user folder, so there is no earlier one to report.
    EXPECT_EQ(text.find("did not end normally"), std::string::npos);
    // The tee also passes everything on to the terminal.
    EXPECT_NE(e.out.find("[qor] exit: --seconds elapsed, code 0"), std::string::npos);
}

TEST_F(HostProcess, GameEndAndGameFailure) {
    // QOR_PROBE_GAME chooses how the probe's game behaves. A game that ends by itself gives code
    // 0, one that fails gives 4, and the exit line names the reason in both cases. No --seconds is
    // needed, since the game brings the run to its end.
    Ended e = probe({"--headless"}, {"QOR_PROBE_GAME=end:50"});
    EXPECT_EQ(e.code, 0);
    EXPECT_NE(e.out.find("[qor] exit: the game ended, code 0"), std::string::npos) << e.out;

    e = probe({"--headless"}, {"QOR_PROBE_GAME=fail:50", "QOR_HOST_LOG=1"});
    EXPECT_EQ(e.code, 4);
    // The text runs across a line break, so the dispatch figures have to follow the error
    // directly.
    EXPECT_NE(e.out.find("[qor] the runtime ended with an error\n[qor] dispatches"), std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("[qor] exit: the runtime ended with an error, code 4 ("), std::string::npos);
    // The figures fit together: 90 + 10 = 100 dispatches, and 10 of 100 is 10.0000%.
    EXPECT_NE(e.out.find("[qor] dispatches 100: fast path 90, slow path 10 (10.0000% of the dispatches)"),
              std::string::npos);
}

TEST_F(HostProcess, StartUpFailuresStopEarly) {
    struct Case {
        const char* mode;
        int code;
        const char* line;
    };
    // Each mode fails at another step of the start: initialising the runtime, loading the ELF,
    // binding the module, starting the game thread. The unbound row wants two lines in a row, the
    // cause and then the failed setup.
    const Case cases[] = {
        {"init-fails", 4, "[qor] the runtime could not be initialised\n"},
        {"elf-fails", 4, "[qor] cannot load the ELF "},
        {"unbound", 4,
         "[qor] the game module is not bound to the runtime: its bind did not run in loadELF\n"
         "[qor] the game setup failed\n"},
        {"start-fails", 4, "[qor] the game thread could not be started\n"},
    };
    for (const auto& c : cases) {
        const Ended e = probe({"--headless"}, {std::string("QOR_PROBE_GAME=") + c.mode});
        EXPECT_EQ(e.code, c.code) << c.mode;
        EXPECT_NE(e.out.find(c.line), std::string::npos) << c.mode << "\n" << e.out;
        // The code is written out as 4, as in every row above; a row with another code would need
        // its own text here.
        EXPECT_NE(e.out.find("[qor] exit: stopped early, code 4\n"), std::string::npos) << e.out;
    }
    // Built by hand because probe_args would add the existing ELF path at the end.
    const Ended e = Process({QOR_PROBE, "--game-module", (dir_ / "qor_game.so").string(), "--headless",
                             (dir_ / "missing.elf").string()},
                            env())
                        .wait();
    EXPECT_EQ(e.code, 2);
    EXPECT_NE(e.out.find("[qor] the ELF " + (dir_ / "missing.elf").string() +
                         " does not exist\n"
                         "[qor] exit: stopped early, code 2\n"),
              std::string::npos)
        << e.out;
    // The folder exists, so it has to fail for not being a regular file; the path tried next does
    // not exist and gets the other message.
    const Ended iso = probe({"--headless", "--iso", dir_.string()});
    EXPECT_EQ(iso.code, 2);
    EXPECT_NE(iso.out.find("[qor] the disc image " + dir_.string() + " is not a regular file\n"),
              std::string::npos);
    const Ended gone = probe({"--headless", "--iso", (dir_ / "gone.iso").string()});
    EXPECT_EQ(gone.code, 2);
    EXPECT_NE(gone.out.find("[qor] the disc image " + (dir_ / "gone.iso").string() + " does not exist\n"),
              std::string::npos);
    // A named pipe as the ELF is refused at once, never opened.
    const fs::path pipe = dir_ / "game.pipe";
    // Opening a named pipe for reading normally waits until something opens it for writing.
    // Nothing does here, so a host that opened it would hang instead of ending with 2.
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    const Ended fifo =
        Process({QOR_PROBE, "--game-module", (dir_ / "qor_game.so").string(), "--headless", pipe.string()},
                env())
            .wait();
    EXPECT_EQ(fifo.code, 2);
    EXPECT_NE(fifo.out.find("[qor] the ELF " + pipe.string() + " is not a regular file\n"), std::string::npos)
        << fifo.out;
}

TEST_F(HostProcess, SigtermEndsTheRunCleanly) {
    Process p(probe_args({"--headless"}), env());
    // Waits until the host's start lines appear. A signal sent before its handler is in place
    // would kill the process outright, and there would be no exit code to check.
    ASSERT_TRUE(p.wait_for_text("[qor] memory", 0.01) || p.wait_for_text("[qor] data identity", 10));
    // A short pause lets the start get past the line just seen before the signal goes out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(p.pid(), SIGTERM);
    const Ended e = p.wait();
    // The process catches the signal and exits by itself, so the result is an exit code and not a
    // death by signal. The number 15 in the log line is SIGTERM.
    EXPECT_EQ(e.code, 130);
    EXPECT_NE(e.out.find("[qor] signal 15: leaving\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: signal, code 130 ("), std::string::npos);
}

TEST_F(HostProcess, StartAfterKillReportsThePreviousStart) {
    {
        // SIGKILL cannot be caught, so this run leaves a banner in the log but no exit line after
        // it. The next start has to notice that. The block ends the Process object before the
        // second run begins.
        Process p(probe_args({"--headless"}), env());
        ASSERT_TRUE(p.wait_for_text("[qor] data identity", 10));
        ::kill(p.pid(), SIGKILL);
        p.wait();
    }
    const std::string before = log();
    const auto banner = before.rfind("===== Ombrelune started ");
    ASSERT_NE(banner, std::string::npos);
    // "===== Ombrelune started " is 5 + 1 + 9 + 1 + 7 + 1 = 24 characters long, and the 19
    // characters after it are the start time. A change to the banner's wording has to be carried
    // over here.
    const std::string time = before.substr(banner + 24, 19);
    const Ended e = probe({"--headless", "--seconds", "0.1"});
    EXPECT_EQ(e.code, 0);
    // The text begins with the end of a banner line, so the report must be the first line below
    // it, and it must name the time of the killed run.
    EXPECT_NE(log().find("=====\n[qor] the previous start (" + time +
                         ") did not end normally: a crash, a forced close or the PC stopped\n"),
              std::string::npos)
        << log();
    // That run ended with its exit line: the next start reports nothing.
    probe({"--headless", "--seconds", "0.1"});
    const std::string after = log();
    // The earlier report is still in the same log, so the search starts at the last banner; from
    // the top it would find the old one.
    EXPECT_EQ(after.find("did not end normally", after.rfind("===== Ombrelune started ")), std::string::npos);
}

// The test point comes before the host main installs the crash handlers proper: the early crash log alone
// reports it, with its one line and no back trace (GameThreadCrashIsReportedWithModuleOffsets has that).
TEST_F(HostProcess, ForcedCrashBeforeTheHostMainWritesOnlyTheEarlyFatalLine) {
    const Ended e = probe({"--headless"}, {"QOR_DIAG_CRASH=game"});
    // The crash is logged but not swallowed: the process still dies of SIGSEGV, so whoever started
    // it sees the real cause.
    EXPECT_EQ(e.signal, SIGSEGV) << e.out;
    EXPECT_NE(e.out.find("[qor] QOR_DIAG_CRASH=game: raising SIGSEGV\n"), std::string::npos) << e.out;
    const std::string text = log();
    EXPECT_NE(text.find("[qor] fatal: EXCEPTION_ACCESS_VIOLATION during game\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("[qor] crash:"), std::string::npos) << text;
    EXPECT_NE(e.out.find("[qor] fatal: EXCEPTION_ACCESS_VIOLATION during game\n"), std::string::npos)
        << "the early line goes to standard error too:\n"
        << e.out;
}

TEST_F(HostProcess, GameThreadCrashIsReportedWithModuleOffsets) {
    const Ended e = probe({"--headless"}, {"QOR_PROBE_GAME=crash:30"});
    EXPECT_EQ(e.signal, SIGSEGV) << e.out;
    const std::string text = log();
    // The address is given as a module name and an offset. Unlike an absolute address, that can be
    // compared between runs that load the module in different places.
    const auto at = text.find("[qor] crash: exception 0xC0000005 at qor_probe+0x");
    ASSERT_NE(at, std::string::npos) << text;
    // This search and the two below start at the crash line, so only what was logged after it
    // counts.
    EXPECT_NE(text.find("[qor] crash: #0 ", at), std::string::npos);
    EXPECT_NE(text.find("[qor] fatal: EXCEPTION_ACCESS_VIOLATION during game\n", at), std::string::npos);
    // A crash leaves no exit line, the same state in the log that a later start reports as not
    // having ended normally.
    EXPECT_EQ(text.find("[qor] exit:", at), std::string::npos);
}

TEST_F(HostProcess, TerminateOnTheGameThreadIsReported) {
    const Ended e = probe({"--headless"}, {"QOR_PROBE_GAME=throw:30"});
    // std::terminate ends in abort, hence SIGABRT and not the SIGSEGV of a bad memory access.
    EXPECT_EQ(e.signal, SIGABRT) << e.out;
    const std::string text = log();
    const auto at = text.find("[qor] crash: std::terminate called, thread ");
    ASSERT_NE(at, std::string::npos) << text;
    const auto trace = text.find("[qor] crash: #0 ", at);
    const auto fatal = text.find("[qor] fatal: the probe's game thread gave up during game\n", at);
    // Both positions are checked before they are compared: npos is the largest value, so a missing
    // fatal line would otherwise pass as coming after the trace.
    EXPECT_NE(trace, std::string::npos);
    EXPECT_NE(fatal, std::string::npos);
    EXPECT_LT(trace, fatal);
}

TEST_F(HostProcess, ExceptionOutOfRunEndsWithCodeFour) {
    const Ended e = probe({"--headless"}, {"QOR_PROBE_GAME=init-throws"});
    // An exception during the start is caught and becomes code 4 with its message and an exit
    // line, unlike one on the game thread, which ends the process by SIGABRT.
    EXPECT_EQ(e.code, 4);
    EXPECT_NE(e.out.find("[qor] fatal: the probe refuses to start\n[qor] exit: stopped early, code 4\n"),
              std::string::npos)
        << e.out;
}

TEST_F(HostProcess, LogRotatesOnlyAboveTenMiB) {
    // The log has to be there before the first start, and nothing has made the user folder yet.
    fs::create_directories(user_);
    // 10 MiB is 10 x 1024 x 1024 = 10,485,760 bytes. A log of exactly that size stays and is
    // appended to; one byte more moves it to qor.old.log.
    write_file(user_ / "qor.log", std::string(10'485'760, 'x'));
    probe({"--headless", "--seconds", "0.05"});
    EXPECT_FALSE(fs::exists(user_ / "qor.old.log"));
    // The first run has added its own lines, so the file is written anew to bring it to exactly
    // one byte over the limit.
    write_file(user_ / "qor.log", std::string(10'485'761, 'x'));
    probe({"--headless", "--seconds", "0.05"});
    ASSERT_TRUE(fs::exists(user_ / "qor.old.log"));
    // The old log keeps its exact size, so nothing of the new run was written to it before the
    // move.
    EXPECT_EQ(fs::file_size(user_ / "qor.old.log"), 10'485'761u);
    // The new log starts empty: its banner stands at position 0.
    EXPECT_EQ(log().rfind("\n===== Ombrelune started ", 0), 0u);
}

TEST_F(HostProcess, WindowOpensUnderTheDummyVideoDriver) {
    // Without --headless a window is really created; SDL's dummy driver lets that work on a
    // machine without a display.
    const Ended e = probe({"--seconds", "0.2"}, {"SDL_VIDEODRIVER=dummy"});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] display "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find(" (window 1280x896)\n"), std::string::npos) << e.out;
}

// An input script that is a folder or a named pipe: the script's error lines and code 2, before anything
// starts (a pipe is not waited on).
TEST_F(HostProcess, AnInputScriptThatIsNoFileEndsWithItsErrorLines) {
    const fs::path folder = dir_ / "scripts";
    fs::create_directories(folder);
    const fs::path pipe = dir_ / "script.pipe";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    for (const fs::path& script : {folder, pipe}) {
        const Ended e = probe({"--headless", "--input-script", script.string()});
        // For a script that cannot be read at all, the failure itself counts as the one error in
        // the closing line.
        EXPECT_EQ(e.code, 2) << e.out;
        EXPECT_NE(e.out.find("[qor] " + script.string() + ": cannot read the input script '" +
                             script.string() +
                             "'\n[qor] 1 error(s) in the input script: nothing was started\n"),
                  std::string::npos)
            << e.out;
    }
}

// Outputs that must be regular files: a pipe or a folder where the WAV goes is refused before anything opens
// it; a qor.log that is a pipe or a folder is left alone and the run goes on without a log.
TEST_F(HostProcess, OutputsThatAreNoRegularFileAreNeverOpened) {
    const fs::path pipe = dir_ / "out.pipe", folder = dir_ / "out.d";
    ASSERT_EQ(0, ::mkfifo(pipe.c_str(), 0600));
    fs::create_directories(folder);
    struct Case {
        fs::path wav;
        const char* problem;
    };
    // Each kind of path has its own wording, and both runs have to end before the game with code
    // 2, since the WAV was asked for by name.
    for (const Case& c : {Case{pipe, "is not a regular file"}, Case{folder, "is a folder"}}) {
        const Ended e = probe({"--headless", "--seconds", "0.1", "--wav", c.wav.string()});
        EXPECT_EQ(e.code, 2) << e.out;
        EXPECT_NE(e.out.find("[qor] --wav " + c.wav.string() + " " + c.problem + ": give it a file name\n"),
                  std::string::npos)
            << e.out;
    }
    // The two runs above have already made the user folder and a normal log in it. mkfifo fails on
    // a name that exists, so the log goes first.
    fs::remove(user_ / "qor.log");
    ASSERT_EQ(0, ::mkfifo((user_ / "qor.log").c_str(), 0600));
    Ended e = probe({"--headless", "--seconds", "0.1"});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] " + (user_ / "qor.log").string() +
                         " is not a regular file: no log is written; remove it to have one\n"),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find("[qor] exit: --seconds elapsed, code 0"), std::string::npos) << e.out;
    fs::remove(user_ / "qor.log");
    fs::create_directories(user_ / "qor.log");
    e = probe({"--headless", "--seconds", "0.1"});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find(" is not a regular file: no log is written"), std::string::npos) << e.out;
}

// Without an SPU2 library nothing would be written to the WAV: one line says so.
TEST_F(HostProcess, WavWithoutAnSpu2LibrarySaysSoOnce) {
    const fs::path wav = dir_ / "out.wav";
    const Ended e = probe({"--headless", "--seconds", "0.1", "--wav", wav.string()});
    // The missing library does not fail the run: it ends with 0 and the line is only a notice.
    EXPECT_EQ(e.code, 0) << e.out;
    const std::string line = "[qor] --wav " + wav.string() + ": no WAV is written without the SPU2 library\n";
    const auto at = e.out.find(line);
    EXPECT_NE(at, std::string::npos) << e.out;
    // Searching from one past the first match finds a repeat only. Had there been no match, npos +
    // 1 wraps round to 0 and the whole output is searched again, without a second failure.
    EXPECT_EQ(e.out.find(line, at + 1), std::string::npos) << "once";
    EXPECT_FALSE(fs::exists(wav));
}

// The line names what draws: a renderer of the GS library, or the host's own CPU back end without one.
TEST_F(HostProcess, TheRendererLineSaysWhatDraws) {
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // "Asked" is the option's value, or vulkan when it is left out; "used" is what draws. They
    // agree only in the rows that name a GS folder.
    const Case cases[] = {
        {{}, "[qor] renderer vulkan (asked) / the host's CPU back end, no GS library (used)\n"},
        {{"--renderer", "software"},
         "[qor] renderer software (asked) / the host's CPU back end, no GS library (used)\n"},
        {{"--gs-dir", FAKE_GS_DIR}, "[qor] renderer vulkan (asked) / vulkan (used)\n"},
        {{"--gs-dir", FAKE_GS_DIR, "--renderer", "software"},
         "[qor] renderer software (asked) / software (used)\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--headless", "--seconds", "0.1"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Ended e = probe(args);
        EXPECT_EQ(e.code, 0) << e.out;
        EXPECT_NE(e.out.find(c.line), std::string::npos) << c.line << e.out;
    }
}

TEST_F(HostProcess, SecondsCountFromTheGsOpen) {
    const Ended e = probe({"--headless", "--seconds", "0.3", "--gs-dir", FAKE_GS_DIR, "--upscale", "2"});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] vsync off, upscale 2\n"), std::string::npos) << e.out;
    // The numbers are read from this position on, so figures in earlier output cannot be taken for
    // them.
    const auto exit_at = e.out.find("[qor] exit: --seconds elapsed, code 0 (");
    ASSERT_NE(exit_at, std::string::npos);
    // Stays 0 if the exit line has another form, and the check on the frame count then fails.
    unsigned long long frames = 0;
    double seconds = 0;
    std::sscanf(e.out.c_str() + exit_at, "[qor] exit: --seconds elapsed, code 0 (%lfs, %llu frames", &seconds,
                &frames);
    // Five frames in 0.3 s is about 17 a second, a low mark that leaves room for a slow machine.
    EXPECT_GE(frames, 5u);
}

TEST_F(HostProcess, PerformanceLineEveryTenSeconds) {
    // Just over ten seconds, so that the first performance line is due before the run ends.
    const Ended e = probe({"--headless", "--seconds", "10.4", "--gs-dir", FAKE_GS_DIR});
    EXPECT_EQ(e.code, 0) << e.out;
    const auto at = e.out.find("[qor] perf t=");
    ASSERT_NE(at, std::string::npos) << e.out;
    double t = 0, fps = 0, game_fps = 0;
    unsigned long long min_fps = 0;
    // All four numbers must be read before any is judged: a count below 4 means that the line's
    // wording or order of fields has changed.
    ASSERT_EQ(std::sscanf(e.out.c_str() + at, "[qor] perf t=%lfs fps=%lf game_fps=%lf min_fps=%llu", &t, &fps,
                          &game_fps, &min_fps),
              4);
    EXPECT_GE(t, 10.0);
    EXPECT_GT(fps, 30.0);
    // Exact equality holds for these doubles because both are read from printed text, and the same
    // digits give the same value.
    EXPECT_EQ(fps, game_fps);
    // Cuts out the one line, so a field found below belongs to it and not to later output.
    const std::string line = e.out.substr(at, e.out.find('\n', at) - at);
    for (const char* field :
         {" frame_ms avg=", " slow=", " audio_ms=0 rate=1.0000 underruns=0 overruns=0 wait_ms=", " cpu=",
          " rss=", "MB win=unfocused win_frames=", " win_fps=", " win_frame_ms avg=", " win_slow="})
        EXPECT_NE(line.find(field), std::string::npos) << field << "\n" << line;
    // The first window had no blanks at its start: it is not the worst one.
    EXPECT_EQ(e.out.find("worst 10s window"), std::string::npos);
}

TEST_F(HostProcess, InputScriptErrorsStopBeforeAnythingStarts) {
    const fs::path script = dir_ / "bad.txt";
    // All three lines are faulty, so the count of 3 shows that reading goes on after the first
    // error and reports them together.
    write_file(script, "10 jump\n20 tap CROSS 0\n30 P5: press START\n");
    const Ended e = probe({"--headless", "--input-script", script.string()});
    EXPECT_EQ(e.code, 2) << e.out;
    const std::string prefix = "[qor] " + script.string() + ": line ";
    const auto first = e.out.find(prefix + "1: ");
    const auto count = e.out.find("[qor] 3 error(s) in the input script: nothing was started\n");
    ASSERT_NE(first, std::string::npos) << e.out;
    EXPECT_NE(e.out.find(prefix + "2: ", first), std::string::npos);
    EXPECT_NE(e.out.find(prefix + "3: ", first), std::string::npos);
    ASSERT_NE(count, std::string::npos);
    // Nothing from the sound side may follow the count: the run stops before sound is started.
    EXPECT_EQ(e.out.find("[qor-spu2]", count), std::string::npos);
    EXPECT_NE(e.out.find("[qor] exit: stopped early, code 2\n", count), std::string::npos);
}

TEST_F(HostProcess, InputScriptQuitEndsTheRun) {
    const fs::path script = dir_ / "quit.txt";
    // Two commands, the later one at frame 10, which is what the summary line is expected to say.
    write_file(script, "5 shot title\n10 quit\n");
    const fs::path shots = dir_ / "shots";
    const Ended e = probe(
        {"--headless", "--gs-dir", FAKE_GS_DIR, "--input-script", script.string(), "--shots", shots.string()},
        {"QOR_HOST_LOG=1"});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("[qor] input script " + script.string() + ": 2 command(s), last frame 10\n"),
              std::string::npos)
        << e.out;
    // No picture exists by frame 5, so the shot is reported as not written. That does not fail the
    // run, and the shots folder is made all the same.
    EXPECT_NE(e.out.find("[qor] shot 'title': nothing to show yet\n"), std::string::npos);
    EXPECT_NE(e.out.find("[qor] shot 'title': not written (no picture yet)\n"), std::string::npos);
    EXPECT_NE(e.out.find("[qor] input script: quit at frame 10\n"), std::string::npos);
    // A quit from the script counts as the game having ended, with the same reason and code 0.
    EXPECT_NE(e.out.find("[qor] exit: the game ended, code 0 ("), std::string::npos);
    EXPECT_TRUE(fs::is_directory(shots));
}

TEST_F(HostProcess, ProfileOfTheGameThread) {
    // The profiles folder does not exist yet, so the report can only appear if the host makes it.
    const fs::path report = dir_ / "profiles" / "run.txt";
    Ended e = probe({"--headless", "--seconds", "0.4", "--gs-dir", FAKE_GS_DIR},
                    {"QOR_PROFILE=" + report.string()});
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("of thread 'GameThread' written to " + report.string() + "\n"), std::string::npos)
        << e.out;
    const std::string text = read_all(report);
    // The report has to begin with exactly these lines; only the value after duration_us is left
    // open.
    EXPECT_EQ(text.rfind("# qor profile 1\nrate_hz 1000\nthread GameThread\nduration_us ", 0), 0u) << text;
    // The module lines give load addresses, without which the sampled addresses could not be
    // matched to a binary.
    EXPECT_NE(text.find("\nmodule 0x"), std::string::npos);
    EXPECT_NE(text.find("qor_probe\n"), std::string::npos);

    // Without a GS host nothing begins the sampling.
    e = probe({"--headless", "--seconds", "0.1"}, {"QOR_PROFILE=" + (dir_ / "none.txt").string()});
    EXPECT_NE(e.out.find("[qor] profile: nothing was sampled (see the reason above)\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "none.txt"));
}

TEST_F(HostProcess, NamedGsFolderWithoutTheLibraryIsAnError) {
    const Ended e = probe({"--headless", "--gs-dir", dir_.string()});
    // A GS folder named on the command line has to work: there is no fallback to the CPU back end,
    // as there is when the option is left out.
    EXPECT_EQ(e.code, 3) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: stopped early, code 3\n"), std::string::npos);
}

TEST_F(HostProcess, GsDrawsIntoTheX11WindowUnderXvfb) {
    // The macro returns from the test, so nothing below runs without an X server.
    if (!qor_test::have_x_server()) GTEST_SKIP() << "no Xvfb";
    // The whole probe command is handed to the X server helper, so the program started is the
    // helper's command with the probe inside it.
    const std::vector<std::string> args =
        qor_test::under_x_server(probe_args({"--seconds", "0.3", "--gs-dir", FAKE_GS_DIR}));
    const Ended e = Process(args, env({"SDL_VIDEODRIVER=x11"})).wait(30);
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find(", windowed (window 1280x896)\n"), std::string::npos) << e.out;
    // Upscale is 1 when the option is not given; the run with --upscale 2 above prints 2 in the
    // same line.
    EXPECT_NE(e.out.find("[qor] vsync off, upscale 1\n"), std::string::npos);
    EXPECT_NE(e.out.find("[qor] exit: --seconds elapsed, code 0"), std::string::npos);
}

TEST_F(HostProcess, RamDumpAtTheEnd) {
    const fs::path dump = dir_ / "ram.bin";
    Ended e = probe({"--headless", "--seconds", "0.05"}, {"QOR_DUMP_RAM=" + dump.string()});
    EXPECT_EQ(e.code, 0);
    // 32 x 1024 x 1024 = 33,554,432 bytes: the dump is the whole 32 MiB of guest RAM, and the
    // printed count has to agree with the file.
    EXPECT_EQ(fs::file_size(dump), 33'554'432u);
    EXPECT_NE(e.out.find("[qor-ram] RAM dump " + dump.string() + ": 33554432 of 33554432 bytes\n"),
              std::string::npos);
    // The folders in this path do not exist and are not made for a dump. The failure is reported
    // in a line, and the exit code stays 0.
    e = probe({"--headless", "--seconds", "0.05"}, {"QOR_DUMP_RAM=" + dir_.string() + "/no/such/ram.bin"});
    EXPECT_EQ(e.code, 0);
    EXPECT_NE(e.out.find("[qor-ram] cannot write the RAM dump "), std::string::npos);
}

} // namespace

namespace {

// Runs the command through the shell and returns what it writes to standard output, read until the
// end. If the shell cannot be started the result is empty, which the comparisons of the callers
// then report. Standard error is not captured unless the command redirects it.
std::string shell_output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The stand-in SPU2 library's one second of 440 Hz goes whole into the WAV.
TEST_F(HostProcess, WavRecordsTheSpu2LibrarysFrames) {
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) GTEST_SKIP() << "sox is not installed";
    // The sound folder is not there beforehand, so the host has to make it for the WAV.
    const fs::path wav = dir_ / "sound" / "out.wav";
    // Each write reaches the file: the run goes on until the tone's 48,000 frames of 4 bytes follow the header.
    const Ended e = qor_test::run_until(
        probe_args({"--headless", "--gs-dir", FAKE_GS_DIR, "--spu2-dir", FAKE_SPU2_DIR, "--wav", wav.string()}),
        env({"QOR_HOST_LOG=1", "QOR_AUDIO_LOG=1"}), [&](const std::string&) {
            // Until the file exists, file_size returns the largest possible value, which would
            // pass the size test by itself. The check of ec keeps the run going in that case.
            std::error_code ec;
            // A 44-byte header and 48,000 frames of 2 channels x 2 bytes make 192,044 bytes.
            return fs::file_size(wav, ec) >= 44 + 48000 * 4 && !ec;
        });
    // No --seconds is given: run_until stops the run once the condition holds, so the code for an
    // interrupted run is the expected one.
    EXPECT_EQ(e.code, qor_host::kExitInterrupted) << e.out;
    EXPECT_NE(e.out.find("[qor] SPU2 library: "), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor-spu2] audio: 48000 frames (1.00 s), device closed"), std::string::npos) << e.out;
    // The quotes keep spaces in the path from splitting it in the shell; the path itself must hold
    // no single quote.
    const std::string q = "'" + wav.string() + "'";
    // Sample rate, channels, bits per sample and samples per channel, each on a line of its own.
    // 48,000 samples at 48,000 Hz are the one second expected.
    EXPECT_EQ(shell_output("soxi -r " + q) + shell_output("soxi -c " + q) + shell_output("soxi -b " + q) +
                  shell_output("soxi -s " + q),
              "48000\n2\n16\n48000\n");
    // The figures of stat go to standard error, hence the redirection. remix 1 keeps only the
    // first channel.
    const std::string stat = shell_output("sox " + q + " -n remix 1 stat 2>&1");
    const size_t at = stat.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat;
    // The label "Rough   frequency:" is 5 + 3 + 10 = 18 characters long, and strtod skips the
    // spaces before the number. The figure is an estimate, so 5 Hz either way is allowed.
    EXPECT_NEAR(std::strtod(stat.c_str() + at + 18, nullptr), 440.0, 5.0) << stat;
}

// A WAV that cannot be made ends the run with code 2 before the game starts.
TEST_F(HostProcess, AWavThatCannotBeMadeIsAnArgumentError) {
    write_file(dir_ / "plain", "x");
    // The parent is an ordinary file, so no folder can be made there. That fails for root as well,
    // which a folder without write permission would not.
    const fs::path wav = dir_ / "plain" / "out.wav";
    const Ended e = probe({"--headless", "--seconds", "0.5", "--gs-dir", FAKE_GS_DIR, "--spu2-dir", FAKE_SPU2_DIR,
                           "--wav", wav.string()});
    EXPECT_EQ(e.code, 2) << e.out;
    EXPECT_NE(e.out.find("[qor] cannot create the WAV " + wav.string() + "\n"), std::string::npos) << e.out;
}

} // namespace
