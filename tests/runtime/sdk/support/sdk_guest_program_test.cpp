// A guest C program of ours calls an SDK group through qor; each line of its .expected file must appear in
// what it printed, in order (the IOP's own lines anywhere), with the IOP run inline and on its own thread.
// The build names the program.
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Program {
    const char* name;
};

void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

class SdkGuestProgram : public ::testing::TestWithParam<std::tuple<Program, bool>> {};

TEST_P(SdkGuestProgram, PrintsTheExpectedLines) {
    const bool iopThread = std::get<1>(GetParam());
    const fs::path dir = fresh_test_dir(std::string("sdk-guest-") + GUEST_PROGRAM_NAME + (iopThread ? "-thread" : ""));
    // The program's folder is the root of host0:, which holds the IOP modules of ours it loads.
    fs::create_directories(dir / "MODULES");
    for (const char* module : {"RPC_SERVER", "EE_CALLER"}) {
        std::string file(module);
        for (char& c : file)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        fs::copy_file(fs::path(IOP_MODULE_DIR) / (file + ".irx"), dir / "MODULES" / (std::string(module) + ".IRX"));
    }
    const fs::path elf = dir / fs::path(GUEST_PROGRAM_ELF).filename();
    fs::copy_file(GUEST_PROGRAM_ELF, elf);
    GuestProgramRun run{GUEST_PROGRAM_MODULE, elf, dir / "user"};
    run.timeout = 90;
    if (iopThread) run.env.push_back("QOR_IOP_THREAD=1");
    const Ended e = run_guest_program(run);
    EXPECT_EQ(e.code, 0) << e.out;
    const std::vector<std::string> got = text_lines(e.out);
    size_t at = 0;
    for (const std::string& line : file_lines(GUEST_PROGRAM_EXPECTED)) {
        // The IOP's lines go to stderr, whose order against the program's stdout a pipe does not keep.
        if (line.rfind("[kiroIOP]", 0) == 0) {
            EXPECT_NE(std::find(got.begin(), got.end(), line), got.end()) << "missing: " << line << "\n" << e.out;
            continue;
        }
        while (at < got.size() && got[at] != line)
            ++at;
        ASSERT_LT(at, got.size()) << "missing or out of order: " << line << "\n" << e.out;
        ++at;
    }
}

std::string program_name(const ::testing::TestParamInfo<std::tuple<Program, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_IopThread" : "_Inline");
}

INSTANTIATE_TEST_SUITE_P(Sdk, SdkGuestProgram,
                         ::testing::Combine(::testing::Values(Program{GUEST_PROGRAM_NAME}), ::testing::Bool()),
                         program_name);

} // namespace
