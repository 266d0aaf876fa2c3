// The steps of the recompile job and the install check: the recompiler's configuration, its progress
// lines, a stand-in recompiler that reports, fails, hangs or cannot start, and the reference check.
#include "setup/prepare/code_check.h"
#include "setup/prepare/install_layout.h"
#include "setup/prepare/recomp_config.h"
#include "setup/prepare/recompile_step.h"
#include "setup/prepare/run_prepare.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace qor_setup;

namespace {

// The key ends up directly below [general], and other settings of it in that table are dropped,
// while the same key in [names] stays. Line ends become plain newlines and a last one is added.
// Placeholders are left alone only on a line whose first character is #; one space before it and
// they are filled. A header followed by a comment does not count as [general], so that text is
// refused.
TEST(RecompConfig, RendersPathsAndForcesTheModuleAbiKeyOnce) {
    const fs::path dir = fresh_test_dir("recomp-render");
    struct Case {
        std::string text;
        std::string rendered; // empty: refused
    };
    const std::string out = (dir / "gen").string();
    const Case cases[] = {
        {"[general]\r\noutput = \"{out}/x\"\r\n# keep {out}\r\n # fill {out}",
         "[general]\nemit_module_abi = true\noutput = \"" + out + "/x\"\n# keep {out}\n # fill " + out + "\n"},
        {"[names]\nemit_module_abi = 3\n[general]\na = 1\nemit_module_abi = false\n[functions]\n",
         "[names]\nemit_module_abi = 3\n[general]\nemit_module_abi = true\na = 1\n[functions]\n"},
        {"[general]\nemit_module_abi = true\nemit_module_abi = true\n{repo}{repo}",
         "[general]\nemit_module_abi = true\n" + dir.string() + dir.string() + "\n"},
        {"[general] # main\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The old content shows that a refusal does not touch the output argument.
        std::string rendered = "untouched", error;
        const bool ok = render_recomp_config(c.text, dir / "disc", dir / "gen", dir, true, rendered, error);
        EXPECT_EQ(ok, !c.rendered.empty());
        EXPECT_EQ(rendered, ok ? c.rendered : "untouched");
        if (!ok) {
            EXPECT_EQ(error, "the recompiler config has no [general] table");
        }
    }
}

// The format is strict: one space after the tag, digits, a slash, digits, and then the end or a
// carriage return, after which the rest is ignored. 4294967296 is one more than a uint32_t can
// hold and is refused rather than wrapped to 0.
TEST(RecompConfig, ProgressLines) {
    const std::tuple<const char*, bool, uint32_t, uint32_t> cases[] = {
        {"[progress] 3/10", true, 3, 10},   {"[progress] 3/10\r", true, 3, 10}, {"[progress] 3/10\rx", true, 3, 10},
        {"[progress]  3/10", false, 0, 0},  {"[progress] 3/10 ", false, 0, 0},  {"[progress] 3/", false, 0, 0},
        {"[progress] 3", false, 0, 0},      {"[progress] 3 10", false, 0, 0},   {"progress 3/10", false, 0, 0},
        {"[progress] 4294967296/1", false, 0, 0},
    };
    for (const auto& [line, ok, done, total] : cases) {
        SCOPED_TRACE(line);
        uint32_t d = 0, t = 0;
        EXPECT_EQ(parse_progress_line(line, d, t), ok);
        // The two numbers are compared only after a successful parse, so their values on a refusal
        // are left open.
        if (ok) {
            EXPECT_EQ(std::make_pair(d, t), std::make_pair(done, total));
        }
    }
}

// The first line with the key inside [generated] decides: if its string is not closed or its value
// is absent, the result is empty and a good line below is not used. A shorter key such as
// module_abi is no match and is passed over. Unlike the [general] header of the recompiler's
// configuration, this header may carry a comment.
TEST(CodeCheck, ReadsTheReferenceOnlyFromItsTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"[generated]\nmodule_abi_sha256 = \"abc\"\n", "abc"},
        {"module_abi_sha256 = \"abc\"\n[generated]\n", ""},
        {"[other]\nmodule_abi_sha256 = \"abc\"\n", ""},
        {"[generated] # the reference\n  module_abi_sha256 = \"abc\" # built 2026\r\n", "abc"},
        {"[generated]\nmodule_abi_sha256 = \"abc\nmodule_abi_sha256 = \"def\"\n", ""},
        {"[generated]\nmodule_abi_sha256\nmodule_abi_sha256 = \"def\"\n", ""},
        {"[generated]\nmodule_abi\nmodule_abi_sha256 = \"def\"\n", "def"},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(read_module_abi_sha256(text), value);
    }
}

// Runs a shell script in the recompiler's place. SetUp gives each test a folder under its own
// name; run() writes the script, starts it through run_recompiler and collects the progress in
// reports_.
class Recompiler : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fresh_test_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        work_.gen_folder = dir_ / "build" / "tmp" / "gen";
        work_.recomp_config = dir_ / "build" / "tmp" / "recomp.toml";
        fs::create_directories(work_.gen_folder);
    }
    StepResult run(const std::string& script, uint32_t limit_ms = 0) {
        const fs::path tool = dir_ / "kiro_recomp";
        // The first line makes the kernel hand the file to /bin/sh, and the permissions below are
        // needed to execute it at all.
        write_file(tool, "#!/bin/sh\n" + script + "\n");
        fs::permissions(tool, fs::perms::owner_all);
        // A test may run several scripts, so reports of an earlier one must not be counted again.
        reports_.clear();
        return run_recompiler({dir_, dir_, tool}, limit_ms,
                              [this](double f, const std::string& text) { reports_.push_back({f, text}); }, work_);
    }
    fs::path dir_;
    PrepareWork work_;
    std::vector<std::pair<double, std::string>> reports_;
};

// Exits 9 and 8 tell a wrong argument from a wrong working folder, which has to be the one that
// holds the configuration.
TEST_F(Recompiler, ReportsItsProgressAndSucceeds) {
    const StepResult r = run("test \"$1\" = '" + work_.recomp_config.string() + "' || exit 9\n"
                             "test \"$PWD\" = '" + (dir_ / "build" / "tmp").string() + "' || exit 8\n"
                             "echo '[progress] 0/4'; sleep 0.3; printf '[progress] 2/4\\n[progress] 1/4\\n'\n"
                             "sleep 0.3");
    EXPECT_TRUE(r.ok) << r.message;
    EXPECT_EQ(work_.recompiler_exit, 0);
    // Four quarters are announced but two reports come out. 0/4 gives none; of the two lines
    // printed together the last one counts, 1/4 = 0.25; and 1.0 matches no printed line, so it
    // belongs to the successful end.
    ASSERT_EQ(reports_.size(), 2u);
    EXPECT_EQ(reports_[0].first, 0.25);
    EXPECT_EQ(reports_[0].second, "translating the game's code");
    EXPECT_EQ(reports_[1].first, 1.0);
}

// The tool writes 1000 bytes of errors, 600 a and then 400 b. A tail longer than 400 would show an
// a, a shorter one would lack some b.
TEST_F(Recompiler, ANonZeroExitCarriesTheTailOfItsErrors) {
    const StepResult r = run("head -c 600 /dev/zero | tr '\\0' a >&2; head -c 400 /dev/zero | tr '\\0' b >&2; exit 3");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, 51);
    EXPECT_EQ(r.message, "the recompiler exited with 3: " + std::string(400, 'b'));
    EXPECT_EQ(work_.recompiler_exit, 3);
}

TEST_F(Recompiler, ATimeLimitAndACancelEndItsGroup) {
    StepResult r = run("sleep 1000", 300);
    EXPECT_EQ(r.code, 51);
    EXPECT_EQ(r.message, "the recompiler ran out of time");
    // A killed tool has no exit status of its own, so -1 stands in the field.
    EXPECT_EQ(work_.recompiler_exit, -1);

    const fs::path tool = dir_ / "kiro_recomp";
    // The flag is set before the start, and the tool is still the sleeping script of the first
    // run. With a limit of 0 only the cancel can end it.
    std::atomic<bool> cancel{true};
    r = run_recompiler({dir_, dir_, tool}, 0, {}, work_, &cancel);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.code, 51);
}

// Code 50 is kept for a tool that never ran, while one that ran and failed gives 51. Error 2 is
// ENOENT, the path does not exist.
TEST_F(Recompiler, AToolThatCannotStart) {
    const StepResult r = run_recompiler({dir_, dir_, dir_ / "missing"}, 0, {}, work_);
    EXPECT_EQ(r.code, 50);
    EXPECT_EQ(r.message, "cannot start the recompiler: execve: error 2");
    // The shell kills itself here, so the message must speak of a signal and not of an exit code.
    const StepResult crashed = run("kill -SEGV $$");
    EXPECT_EQ(crashed.message, "the recompiler stopped with signal 11");
}

// Each item must exist and be of the right kind. First nothing is there and all are named, in a
// set order; then some are made properly and others as the wrong kind.
TEST(InstallCheck, NamesEachMissingItem) {
    const fs::path root = fresh_test_dir("install-check");
    const InstallLayout layout = make_install_layout(root / "bin");
    EXPECT_EQ(layout.root, root);
    EXPECT_EQ(missing_install_items(layout),
              "bin/kiro_recomp, config/recomp.toml, config/disc_manifest.toml, sdk/host/game_module.h, "
              "sdk/inc/qor_guest_macros.h, toolchain/bin");
    // An empty file is enough: the check looks neither at the content nor at the right to execute.
    write_file(root / "bin" / "kiro_recomp", "");
    // A folder where a file is expected still counts as absent. It also creates config, which the
    // link below needs as its parent.
    fs::create_directories(root / "config" / "recomp.toml");
    write_file(root / "elsewhere.toml", "");
    // A link to an existing file is accepted, but the dangling one to gone.h is not.
    fs::create_symlink(root / "elsewhere.toml", root / "config" / "disc_manifest.toml");
    write_file(root / "sdk" / "host" / "game_module.h", "");
    fs::create_directories(root / "sdk" / "inc");
    fs::create_symlink(root / "gone.h", root / "sdk" / "inc" / "qor_guest_macros.h");
    // Here the mistake is reversed, a file where a folder is expected.
    write_file(root / "toolchain" / "bin", "");
    EXPECT_EQ(missing_install_items(layout), "config/recomp.toml, sdk/inc/qor_guest_macros.h, toolchain/bin");
    // The root may be given directly or as its bin folder, with the same result.
    EXPECT_EQ(make_install_layout(root).root, root);
}

// Fractions are rounded to the nearest percent with halves going up: 0.005 is 0.5 % and shows 1.
// So 100 can appear from 0.995 on, before the work has ended.
TEST(CommandLinePrepare, PercentagesOfTheProgressLines) {
    const std::pair<double, int> cases[] = {{0.004, 0}, {0.005, 1}, {0.9949, 99}, {0.995, 100}, {1.0, 100}};
    for (const auto& [fraction, percent] : cases)
        EXPECT_EQ(progress_percent(fraction), percent) << fraction;
    EXPECT_STREQ(find_setup_error(74).id, "E-LIFE-5");
    EXPECT_STREQ(find_setup_error(60).id, "E-DISC-3");
}

// Each line of a card gets the prefix, and an empty detail adds no line.
TEST(CommandLinePrepare, FailureLinesGiveTheWholeCard) {
    struct Case {
        uint16_t code;
        std::string detail, lines;
    } cases[] = {
        {74, "", "[qor] prepare failed: E-LIFE-5 Already open\n"
                 "[qor]   Ombrelune is already open, or preparing in another window.\n"
                 "[qor]   Switch to the other window; only one can run at a time.\n"},
        // Placeholders stay as the catalogue stores them; the detail comes last.
        {6, "disc.iso", "[qor] prepare failed: E-FILE-2 The file is gone\n"
                        "[qor]   {name} isn't there any more. Was a USB drive removed?\n"
                        "[qor]   Plug the drive in again, or choose the file again.\n"
                        "[qor]   detail: disc.iso\n"},
        // A card without body or advice writes the id line and the detail only.
        {70, "stopped", "[qor] prepare failed: E-LIFE-1 Cancel\n[qor]   detail: stopped\n"},
    };
    for (const Case& c : cases) {
        // The capture has to start anew for each case, since reading the captured text also ends
        // it.
        testing::internal::CaptureStderr();
        print_prepare_failure(c.code, c.detail);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
    }
}

} // namespace
