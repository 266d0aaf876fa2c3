// Guest programs made into game modules by the recompiler, run through qor.
#include "tests/support/process_runner.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The runtime binds the module in loadELF; a run that says otherwise has lost that bind.
constexpr const char* kUnbound = "its bind did not run in loadELF";

// Runs the ELF to its end in a user folder of its own. The name must differ between tests, because
// qor keeps its log and its one-play lock in that folder and two runs there could disturb each
// other.
Ended run_guest(const char* module, const char* elf, const std::string& name) {
    const fs::path user = fresh_test_dir("guest-" + name);
    return Process({QOR_BIN, "--game-module", module, "--headless", elf},
                   {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"})
        .wait(30);
}

TEST(GuestThroughQor, HelloRunsToTheExitLine) {
    const Ended e = run_guest(HELLO_MODULE, HELLO_ELF, "hello");
    // Checked first and as an assertion: without the bind, the results below would say nothing
    // about the module.
    ASSERT_EQ(e.out.find(kUnbound), std::string::npos) << e.out;
    EXPECT_EQ(e.code, 0) << e.out;
    EXPECT_NE(e.out.find("Starting execution at address 0x"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: "), std::string::npos);
    EXPECT_NE(e.out.find(", code 0 ("), std::string::npos);
}

// Without --seconds: the program's end (its Exit) ends the run, and a fault that no guest code handles ends
// it with code 4 and the fault's text.
TEST(GuestThroughQor, TheProgramsOwnEndOrItsFaultEndsTheRun) {
    struct Case {
        const char* name;
        const char* module;
        const char* elf;
        int code;
        // The text looked for stops before values that depend on how the guest program was built,
        // such as the pc. That is why a fault with a fixed ending has a second row, which runs the
        // same program again and looks for the text after the pc.
        std::string line;
    };
    const Case cases[] = {
        {"hello", HELLO_MODULE, HELLO_ELF, 0, "[qor] exit: the game ended, code 0 ("},
        {"store", GUEST_FAULT_1_MODULE, GUEST_FAULT_1_ELF, 4,
         "Error during program execution: guest exception 5 (address error on store) at pc 0x"},
        {"store text", GUEST_FAULT_1_MODULE, GUEST_FAULT_1_ELF, 4, ": TLB miss for address: 0xc0000000\n"},
        {"load", GUEST_FAULT_2_MODULE, GUEST_FAULT_2_ELF, 4,
         "Error during program execution: guest exception 4 (address error on load) at pc 0x"},
        {"load text", GUEST_FAULT_2_MODULE, GUEST_FAULT_2_ELF, 4, ": Unaligned 32-bit read at address: 0x"},
        {"call", GUEST_FAULT_3_MODULE, GUEST_FAULT_3_ELF, 4,
         "Error during program execution: the guest ran into code that does not exist at 0x00f00000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = fresh_test_dir(std::string("guest-end-") + c.name);
        const Ended e = Process({QOR_BIN, "--game-module", c.module, "--headless", c.elf},
                                {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"})
                            .wait(30);
        EXPECT_EQ(e.code, c.code) << "ended by signal " << e.signal << "\n" << e.out;
        EXPECT_NE(e.out.find(c.line), std::string::npos) << e.out;
        // The hello row ends with code 0 and has its own exit line, so this one is looked for just
        // in the fault rows.
        if (c.code == 4)
            EXPECT_NE(e.out.find("[qor] exit: the runtime ended with an error, code 4 ("), std::string::npos);
    }
}

// A module runs only the program that it was made from.
TEST(GuestThroughQor, AModuleRefusesAnotherProgram) {
    const fs::path user = fresh_test_dir("guest-other-program");
    // The module comes from the hello program but the ELF is the one that sleeps for good, so a
    // module that accepted it would not end with code 4 by itself.
    const Ended e = Process({QOR_BIN, "--game-module", HELLO_MODULE, "--headless", GUEST_FAULT_0_ELF},
                            {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"})
                        .wait(30);
    EXPECT_EQ(e.code, 4) << e.out;
    // The hash itself is left out of the expected text, so the test holds when the ELF is rebuilt.
    EXPECT_NE(e.out.find(std::string("[qor] the game module was made from another program: ") +
                         GUEST_FAULT_0_ELF + " has SHA-256 "),
              std::string::npos)
        << e.out;
    EXPECT_NE(e.out.find(std::string("[qor] cannot load the ELF ") + GUEST_FAULT_0_ELF + "\n"),
              std::string::npos);
    // The refusal has to come before any guest code runs, not after a start that fails.
    EXPECT_EQ(e.out.find("Starting execution"), std::string::npos);
}

TEST(GuestThroughQor, SigtermStopsTheGameThread) {
    const fs::path user = fresh_test_dir("guest-sigterm");
    // A program that sleeps for good: only the signal can end this run.
    Process p({QOR_BIN, "--game-module", GUEST_FAULT_0_MODULE, "--headless", GUEST_FAULT_0_ELF},
              {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"});
    // The signal must reach a run whose game has started, or the test would exercise start-up
    // instead. If the text does not come, the output is shown as the reason for the failure.
    if (!p.wait_for_text("Starting execution at address", 20)) {
        FAIL() << p.wait().out;
    }
    ::kill(p.pid(), SIGTERM);
    const Ended e = p.wait(20);
    // A process that the signal itself killed would have no exit code of its own. Code 130
    // therefore shows that qor caught signal 15, which is SIGTERM, stopped the game thread and
    // left by its normal exit path.
    EXPECT_EQ(e.code, 130) << "ended by signal " << e.signal << "\n" << e.out;
    EXPECT_NE(e.out.find("[qor] signal 15: leaving\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: signal, code 130 ("), std::string::npos);
}

TEST(GuestThroughQor, GuestErrorEndsWithCodeFourAndItsMessage) {
    const Ended e = run_guest(FAULT_MODULE, FAULT_ELF, "fault");
    ASSERT_EQ(e.out.find(kUnbound), std::string::npos) << e.out;
    EXPECT_EQ(e.code, 4) << e.out;
    EXPECT_NE(
        e.out.find(
            "Error during program execution: Attempted to execute a syscall inside a branch delay slot"),
        std::string::npos)
        << e.out;
    // The error is told twice, once as a plain line when it happens and once in the closing exit
    // line with its code, and both are expected.
    EXPECT_NE(e.out.find("[qor] the runtime ended with an error\n"), std::string::npos);
    EXPECT_NE(e.out.find("[qor] exit: the runtime ended with an error, code 4 ("), std::string::npos);
}

TEST(GuestThroughQor, GsOpenFailureEndsTheRunWithCodeThree) {
    // No --seconds: only the failed open can end this run.
    const fs::path user = fresh_test_dir("guest-gs-open-fails");
    // The GS library in this folder refuses to open and gives the text that the message below must
    // repeat. The guest program sleeps for good, so a run that went on after the refusal would not
    // end with code 3.
    const Ended e = Process({QOR_BIN, "--game-module", GUEST_FAULT_0_MODULE, "--headless", "--gs-dir",
                             OPEN_FAILS_GS_DIR, GUEST_FAULT_0_ELF},
                            {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"})
                        .wait(30);
    ASSERT_EQ(e.out.find(kUnbound), std::string::npos) << e.out;
    EXPECT_EQ(e.code, 3) << "ended by signal " << e.signal << "\n" << e.out;
    EXPECT_NE(e.out.find("[qor] cannot open the GS: fake open refused\n"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("[qor] exit: cannot open the GS, code 3 ("), std::string::npos) << e.out;
}

TEST(GuestThroughQor, VuMessagesNameTheRuntimesInterpreter) {
    // No VU1 library in an empty folder: the runtime's own interpreter takes the microprograms.
    struct Case {
        const char* vu1; // QOR_VU1, or null for unset
        // Null means that no line with the [qor-vu] tag may appear at all, which is stricter than
        // the absence of one message.
        const char* expect;
    };
    // Unset and "ReCompiler" both want the library and get the warning that it is missing; the
    // mixed case shows that letter case does not matter. "runtime" asks for the interpreter
    // outright, so there is nothing to warn about. "sideways" is an unknown value, which is named
    // in the message and then treated as "runtime".
    const Case cases[] = {
        {nullptr, "[qor-vu] warning: no VU1 library; the runtime's own VU1 interpreter runs instead (it gives up "
                  "on the menus; QOR_VU1=runtime silences this)\n"},
        {"ReCompiler", "[qor-vu] warning: no VU1 library; the runtime's own VU1 interpreter runs instead"},
        {"runtime", nullptr},
        {"sideways", "[qor-vu] QOR_VU1=\"sideways\" is not one of runtime, recompiler, zamrixinterp; using the "
                     "runtime's interpreter\n"},
    };
    for (const Case& k : cases) {
        const std::string name = k.vu1 ? k.vu1 : "unset";
        const fs::path user = fresh_test_dir("guest-vu-" + name);
        const fs::path vu_dir = user / "no-vu-library";
        fs::create_directories(vu_dir);
        std::vector<std::string> env = {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"};
        // The variable is added just when the case has a value, because unset is a case of its own
        // and a null pointer must not be appended to a string.
        if (k.vu1) env.push_back(std::string("QOR_VU1=") + k.vu1);
        const Ended e = Process({QOR_BIN, "--game-module", HELLO_MODULE, "--headless", "--vu-dir", vu_dir.string(),
                                 HELLO_ELF},
                                env)
                            .wait(30);
        // A missing library or an unknown value is worth a message but does not stop the run.
        EXPECT_EQ(e.code, 0) << name << "\n" << e.out;
        if (k.expect)
            EXPECT_NE(e.out.find(k.expect), std::string::npos) << name << "\n" << e.out;
        else
            EXPECT_EQ(e.out.find("[qor-vu]"), std::string::npos) << name << "\n" << e.out;
    }
}

// Paths are the system's bytes: a user folder, a current folder, a program, a memory-card folder and the
// outputs with names outside ASCII all work.
TEST(GuestThroughQor, PathsOutsideAsciiWork) {
    // The bytes c3 a9 are é in UTF-8. A hex escape takes in every hex digit that follows it, so a
    // letter from a to f straight after \xa9 would become part of the escape; the names here go on
    // with t or a dot, or end there.
    const fs::path dir = fresh_test_dir("guest-paths-\xc3\xa9t\xc3\xa9");
    const fs::path user = dir / "utilisateur-\xc3\xa9";
    const fs::path here = dir / "dossier-\xc3\xa9";
    const fs::path game = dir / "jeu-\xc3\xa9";
    const fs::path cards = dir / "cartes-\xc3\xa9";
    const fs::path shots = dir / "images-\xc3\xa9";
    // These two must exist beforehand, one for env -C to enter and one for the copy below. The
    // card folder is left out on purpose: the last check expects the run to have made it.
    fs::create_directories(here);
    fs::create_directories(game);
    // The copy has the same bytes as the original, so the module still accepts it as the program
    // it was made from, although its path is different.
    fs::copy_file(HELLO_ELF, game / "hello-\xc3\xa9.elf");
    // The program ends long before this frame.
    write_file(dir / "script-\xc3\xa9.txt", "100000 quit\n");
    write_file(dir / "disque-\xc3\xa9.iso", std::string(65536, '\0'));
    // env -C: the run's current folder is the non-ASCII one.
    const Ended e = Process({"/usr/bin/env", "-C", here.string(), QOR_BIN, "--game-module", HELLO_MODULE,
                             "--headless", "--mc-dir", cards.string(), "--shots", shots.string(),
                             "--input-script", (dir / "script-\xc3\xa9.txt").string(), "--iso",
                             (dir / "disque-\xc3\xa9.iso").string(), "--textures-dir",
                             (dir / "textures-\xc3\xa9").string(), (game / "hello-\xc3\xa9.elf").string()},
                            {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"})
                        .wait(30);
    EXPECT_EQ(e.code, 0) << "ended by signal " << e.signal << "\n" << e.out;
    // This is how the C++ library's file system error begins when a path cannot be converted
    // between encodings.
    EXPECT_EQ(e.out.find("Cannot convert"), std::string::npos) << e.out;
    EXPECT_NE(e.out.find("hello from the guest\n"), std::string::npos) << e.out;
    EXPECT_TRUE(fs::is_regular_file(user / "qor.log"));
    EXPECT_TRUE(fs::is_directory(cards));
}

// Lines for the third and fourth pads need the multitap: without --players 4 the script is refused at the
// start instead of those lines being dropped.
TEST(GuestThroughQor, PadsThreeAndFourNeedFourPlayers) {
    const fs::path dir = fresh_test_dir("guest-script-players");
    write_file(dir / "script.txt", "10 P3: tap cross 1\n100000 quit\n");
    const std::vector<std::string> env = {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"};
    // The program's path is left off, so that each run can add its own options before it. Both
    // runs share one user folder, which works because the first has ended before the second
    // starts.
    const std::vector<std::string> args = {QOR_BIN, "--game-module", HELLO_MODULE, "--headless", "--input-script",
                                           (dir / "script.txt").string()};
    std::vector<std::string> two = args;
    two.push_back(HELLO_ELF);
    const Ended refused = Process(two, env).wait(30);
    // Code 2 is a refusal before anything starts, unlike code 4, which follows a failed load or a
    // guest error.
    EXPECT_EQ(refused.code, 2) << refused.out;
    EXPECT_NE(refused.out.find("script.txt: lines for P3: or P4: need four players (--players 4): nothing was "
                               "started\n"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("Starting execution"), std::string::npos) << refused.out;
    std::vector<std::string> four = args;
    four.insert(four.end(), {"--players", "4", HELLO_ELF});
    const Ended played = Process(four, env).wait(30);
    // The same script is accepted now, and --players 4 is the one difference, so the refusal above
    // was about the number of players and not about the script's form.
    EXPECT_EQ(played.code, 0) << played.out;
}

// One play at a time in a user folder: the second is refused in plain words while the first runs, and does
// not take the first one's state for a crash.
TEST(GuestThroughQor, ASecondPlayInTheSameUserFolderIsRefused) {
    const fs::path user = fresh_test_dir("guest-two-plays");
    const std::vector<std::string> env = {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"};
    // A program that sleeps for good.
    Process first({QOR_BIN, "--game-module", GUEST_FAULT_0_MODULE, "--headless", GUEST_FAULT_0_ELF}, env);
    // The first run must have the folder before the second one tries it, otherwise either of them
    // could be the one refused.
    ASSERT_TRUE(first.wait_for_text("Starting execution at address", 20)) << first.output();
    const Ended second =
        Process({QOR_BIN, "--game-module", HELLO_MODULE, "--headless", HELLO_ELF}, env).wait(30);
    EXPECT_EQ(second.code, 2) << second.out;
    EXPECT_NE(second.out.find("[qor] another copy of qor is playing or preparing in the user folder " +
                              user.string() + ": close it first"),
              std::string::npos)
        << second.out;
    EXPECT_EQ(second.out.find("Starting execution"), std::string::npos) << second.out;
    // The first run's state in the folder looks unfinished while it plays, and the second must not
    // report that as an earlier crash.
    EXPECT_EQ(second.out.find("did not exit cleanly"), std::string::npos) << second.out;
    ::kill(first.pid(), SIGKILL);
    // SIGKILL gives the first run no chance to tidy up. Waiting for its end makes sure that it is
    // gone before the third run asks for the same folder.
    first.wait(20);
    // The lock goes with its holder.
    const Ended third =
        Process({QOR_BIN, "--game-module", HELLO_MODULE, "--headless", HELLO_ELF}, env).wait(30);
    EXPECT_EQ(third.code, 0) << third.out;
}

// A memory-card folder the game cannot use is named at the start, with what to do.
TEST(GuestThroughQor, AnUnusableMemoryCardFolderIsReported) {
    const fs::path dir = fresh_test_dir("guest-bad-cards");
    struct Case {
        // It also names the case's user folder, so it must be unique among the cases.
        std::string name;
        fs::path folder;
        std::string why;
        bool read_only = false;
    };
    fs::create_directories(dir / "read-only");
    write_file(dir / "a-file", "not a folder");
    // Each link points at the other, so following either one ends in the system's error for too
    // many links. A link can be made before its target exists, which lets the first name the
    // second.
    fs::create_symlink(dir / "loop-b", dir / "loop-a");
    fs::create_symlink(dir / "loop-a", dir / "loop-b");
    // The expected reasons are the system's own error texts. For the read-only case the text
    // depends on the user: permission bits do not hold root back, so as root the reason must be a
    // read-only file system.
    const std::vector<Case> cases = {
        {"a file", dir / "a-file", "is not a folder"},
        {"a symlink loop", dir / "loop-a", "cannot be reached (Too many levels of symbolic links)"},
        {"read-only", dir / "read-only",
         std::string("cannot be written (") + (::geteuid() == 0 ? "Read-only file system" : "Permission denied") +
             ")",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path user = dir / ("user-" + c.name);
        std::vector<std::string> args = {QOR_BIN, "--game-module", HELLO_MODULE, "--headless", "--mc-dir",
                                         c.folder.string(), HELLO_ELF};
        if (c.read_only) {
            std::string why;
            // Gives back the command to run in place of the plain one, so that the folder is
            // read-only for it. An empty list means that this cannot be arranged on this machine;
            // the case is then skipped with the reason printed, and does not count as a failure.
            args = qor_test::with_read_only_folder(c.folder, args, why);
            if (args.empty()) {
                std::printf("read-only case skipped: %s\n", why.c_str());
                continue;
            }
        }
        const Ended e = Process(args, {"QOR_USER_DIR=" + user.string(), "QOR_NO_WARMUP=1"}).wait(30);
        // An unusable card folder costs loading and saving but not the run itself, so the game
        // still plays to its normal end.
        EXPECT_EQ(e.code, 0) << e.out;
        EXPECT_NE(e.out.find("[qor] memory cards: the folder " + c.folder.string() + " " + c.why +
                             ": the game can neither load nor save; give --mc-dir a folder you can write to\n"),
                  std::string::npos)
            << e.out;
    }
    // A usable folder says nothing.
    const Ended e = Process({QOR_BIN, "--game-module", HELLO_MODULE, "--headless", "--mc-dir",
                             (dir / "cards").string(), HELLO_ELF},
                            {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"})
                        .wait(30);
    EXPECT_EQ(e.code, 0) << e.out;
    // This folder did not exist before the run, so a missing one that can be created counts as
    // usable. The check is for the message's tag, which rules out every reason at once.
    EXPECT_EQ(e.out.find("[qor] memory cards:"), std::string::npos) << e.out;
}

} // namespace
