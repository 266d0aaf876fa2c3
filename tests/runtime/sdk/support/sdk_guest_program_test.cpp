// A guest C program of ours calls an SDK group through qor; each line of its .expected file must appear in
// what it printed, in order, with the IOP run inline and on its own thread. The build names the program.
#include "tests/runtime/sdk/support/guest_program_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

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
    // The program's folder is the root of host0:, which holds the IOP modules it loads.
    fs::create_directories(dir / "MODULES");
    fs::copy_file(IOP_RPC_SERVER, dir / "MODULES" / "RPC_SERVER.IRX");
    const fs::path elf = dir / fs::path(GUEST_PROGRAM_ELF).filename();
    fs::copy_file(GUEST_PROGRAM_ELF, elf);
    GuestProgramRun run{GUEST_PROGRAM_MODULE, elf, dir / "user"};
    run.seconds = 5;
    run.timeout = 90;
    if (iopThread) run.env.push_back("QOR_IOP_THREAD=1");
    const Ended e = run_guest_program(run);
    EXPECT_EQ(e.code, 0) << e.out;
    const std::vector<std::string> got = text_lines(e.out);
    size_t at = 0;
    for (const std::string& line : file_lines(GUEST_PROGRAM_EXPECTED)) {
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
