// The iop-run command line: bad numbers and files that are not IOP modules are refused in one line, and the
// exit code tells a finished module from one that ran out of cycles.
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exit = -1;
    std::string out; // standard output and error
};

RunResult iop_run(const std::string& args) {
    // The timeout only keeps a regression (a wait on a pipe) from hanging the test run.
    RunResult run;
    run.out = qor_test::run_output("timeout 60 '" + std::string(QOR_IOP_RUN) + "' " + args, &run.exit);
    return run;
}

TEST(IopRunCommand, RefusalsAndExitCodes) {
    const fs::path busy = fs::path(QOR_IOP_GUEST_DIR) / "busy_loop.irx";
    const fs::path ee = fs::path(QOR_EE_PROGRAM);
    if (!fs::exists(busy) || !fs::exists(ee))
        GTEST_SKIP() << "guest programs not built (no MIPS cross compiler)";
    qor_test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    const fs::path pipe = dir.path() / "pipe.irx";
    ASSERT_EQ(std::system(("mkfifo '" + pipe.string() + "'").c_str()), 0);
    std::ofstream(dir.path() / "text.irx")
        << "not an ELF file at all, but long enough for its header bytes.....";
    // Cut inside its section table: the code is whole, its relocations and symbols are not.
    const fs::path cut = dir.path() / "cut.irx";
    std::filesystem::copy_file(busy, cut);
    std::filesystem::resize_file(cut, fs::file_size(busy) - 100);
    const std::string m = "'" + busy.string() + "'";
    struct Case {
        std::string args;
        int exit;
        std::string text; // in the output
    };
    const Case cases[] = {
        {"--help", 0, "usage: iop-run [--max-cycles N] [--native LIB] MODULE.irx"},
        {m, 0, ""},
        {"--max-cycles 1000 " + m, 3, "iop-run: stopped after 1000 IOP cycles with work left"},
        {"--max-cycles 3000000 " + m, 3, "iop-run: stopped after 3000000 IOP cycles with work left"},
        {"--max-cycles abc " + m, 2, "--max-cycles takes a number of IOP cycles above 0, not 'abc'\n"},
        {"--max-cycles -1 " + m, 2, "not '-1'\n"},
        {"--max-cycles 0 " + m, 2, "not '0'\n"},
        {"--max-cycles 18446744073709551616 " + m, 2, "not '18446744073709551616'\n"},
        {"--max-cycles 12k " + m, 2, "not '12k'\n"},
        {"--max-cycles", 2, "usage: iop-run"},
        {"--native '" + (dir.path() / "missing.so").string() + "' " + m, 2, "iop-run: cannot use "},
        {"'" + ee.string() + "'", 1, ": it is an EE program, not an IOP module (.irx)\n"},
        {"'" + pipe.string() + "'", 1, "pipe.irx: it is not a regular file\n"},
        {"'" + dir.path().string() + "'", 1, ": it is a folder\n"},
        {"'" + (dir.path() / "text.irx").string() + "'", 1, "text.irx: it is not an ELF file\n"},
        {"'" + (dir.path() / "missing.irx").string() + "'", 1, "missing.irx: cannot open the file\n"},
        {"'" + cut.string() + "'", 1, "cut.irx could not be loaded\n"},
    };
    for (const Case& c : cases) {
        const RunResult run = iop_run(c.args);
        EXPECT_EQ(run.exit, c.exit) << c.args << "\n" << run.out;
        EXPECT_NE(run.out.find(c.text), std::string::npos) << c.args << "\n" << run.out;
    }
}

} // namespace
