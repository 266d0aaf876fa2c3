// Guest C programs of ours call the SDK groups through qor; each line they print is compared with the
// program's .expected lines, in order, with the IOP run inline and on its own thread.
#include "tests/support/process_runner.h"
#include "tests/support/test_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs each guest ELF under qor in a folder of its own and looks for the expected lines in the
// captured output. Every program is run twice, once with QOR_IOP_THREAD set and once without,
// against the same expected file, so both ways of running the IOP must print the same lines in the
// same order.
struct Program {
    const char* name;
    const char* elf;
    const char* module;
    const char* expected;
};

const Program kPrograms[] = {
    {"sdk_rpc", SDK_RPC_ELF, SDK_RPC_MODULE, SDK_GUEST_DIR "/sdk_rpc.expected"},
    {"sdk_files", SDK_FILES_ELF, SDK_FILES_MODULE, SDK_GUEST_DIR "/sdk_files.expected"},
    {"sdk_libc", SDK_LIBC_ELF, SDK_LIBC_MODULE, SDK_GUEST_DIR "/sdk_libc.expected"},
    {"sdk_vu0", SDK_VU0_ELF, SDK_VU0_MODULE, SDK_GUEST_DIR "/sdk_vu0.expected"},
};

// gtest finds this by argument-dependent lookup and prints the name in place of the struct's raw
// bytes.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

// A final newline adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

class SdkGuestProgram : public ::testing::TestWithParam<std::tuple<Program, bool>> {};

TEST_P(SdkGuestProgram, PrintsTheExpectedLines) {
    const auto& [program, iopThread] = GetParam();
    // The suffix keeps the two variants of a program in separate folders, so neither sees the
    // other's files.
    const fs::path dir = fresh_test_dir(std::string("sdk-guest-") + program.name + (iopThread ? "-thread" : ""));
    // The program's folder is the root of host0:, which holds the IOP module it loads.
    fs::create_directories(dir / "MODULES");
    fs::copy_file(IOP_RPC_SERVER, dir / "MODULES" / "RPC_SERVER.IRX");
    const fs::path elf = dir / fs::path(program.elf).filename();
    fs::copy_file(program.elf, elf);
    std::vector<std::string> env = {"QOR_USER_DIR=" + (dir / "user").string(), "QOR_NO_WARMUP=1"};
    if (iopThread) env.push_back("QOR_IOP_THREAD=1");
    const Ended e = Process({QOR_BIN, "--game-module", program.module, "--headless", "--seconds", "5", elf.string()},
                            env)
                        .wait(90);
    // Not fatal, so that the missing line is reported as well when the program fails.
    EXPECT_EQ(e.code, 0) << e.out;
    std::ifstream in(program.expected);
    std::stringstream want;
    want << in.rdbuf();
    const std::vector<std::string> got = lines_of(e.out);
    size_t at = 0;
    // Other output may stand between the expected lines: a, x, b satisfies a, b, but b, a does
    // not. Stepping past each match makes a line expected twice have to be printed twice.
    for (const std::string& line : lines_of(want.str())) {
        while (at < got.size() && got[at] != line)
            ++at;
        ASSERT_LT(at, got.size()) << "missing or out of order: " << line << "\n" << e.out;
        ++at;
    }
}

// Gives names such as sdk_rpc_IopThread; gtest requires them to be unique and free of spaces and
// dashes.
std::string program_name(const ::testing::TestParamInfo<std::tuple<Program, bool>>& info) {
    return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_IopThread" : "_Inline");
}

INSTANTIATE_TEST_SUITE_P(Sdk, SdkGuestProgram, ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::Bool()),
                         program_name);

} // namespace
