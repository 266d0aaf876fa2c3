// Programs run through vu_run's scripts on the library: tables of encoded words and their printed results,
// and the console's own VU integer results.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/core/vu/console_efu_cases.h"
#include "tests/core/vu/console_integer_cases.h"
#include "tests/core/vu/vu_encode.h"
#include "tests/vubridge/vu_run_script.h"

namespace {

using namespace vu_encode;

// Both statics are set up on the first call, so the library is loaded once for all tests. The
// check runs again on each call, which makes a failed load show up in each test that uses the
// library, not just in the first.
const vu1_test::Vu1Library& library() {
    static vu1_test::Vu1Library lib;
    static const std::string error = vu1_test::load_vu1_library(lib, QOR_VU_LIBRARY);
    EXPECT_EQ(error, "");
    return lib;
}

std::string hex8(uint32_t v) {
    char t[12];
    std::snprintf(t, sizeof(t), "%08x", v);
    return t;
}
// The lower word comes first, in the order the script's pair command reads them.
std::string pair(uint32_t lower, uint32_t upper) { return "pair " + hex8(lower) + " " + hex8(upper) + "\n"; }

// This must stay above kEngines, which copies it: variables of one file that need run-time
// initialization get it in the order of their definitions.
const uint32_t kRecompiler = uint32_t(vu1_test::engine_for_setting("recompiler"));
const uint32_t kEngines[] = {kRecompiler, uint32_t(vu1_test::engine_for_setting("zamrixinterp"))};

// Each test on both engines.
class VuPrograms : public ::testing::TestWithParam<uint32_t> {
protected:
    // GetParam() is the engine number, so one script runs unchanged on both engines.
    std::string run(const std::string& script) const { return vu1_test::run_vu_script(library(), script, GetParam()); }
};
using VuConsolePrograms = VuPrograms;

struct ProgramCase {
    const char* name;
    std::string script;
    // An entry may hold line breaks; it then also demands that its lines follow each other
    // directly, which shows that nothing was printed between them.
    std::vector<std::string> lines;  // each must appear in the output
    // In place of `lines` on the VU recompiler, where the engines differ by design:
    // - a program ends after its E-bit's delay slot on the recompiler, while results still in flight keep the
    //   interpreter running until they land (the cycles of the two stall cases);
    // - the recompiler checks the budget where a block starts, so a block begun within it runs to its end;
    // - JALR with it = is jumps through the register's old value, as the recompiler's branch rules have it;
    //   the interpreter writes the link first (no console program of the shared test data tells them apart).
    std::vector<std::string> recompiler_lines = {};
};

// Expected words are the bit patterns of floats. In the first case vf1 holds 1.0 (3f800000), vf5
// becomes 2.0 and vf6 3.0, printed as 40400000. Dividing 1 by 3 gives 3eaaaaab when rounded to
// nearest, where cutting off would give 3eaaaaaa. In the pair hazard case vf3 ends as 1.0 + 1.0 =
// 40000000, and the 9.0 (41100000) loaded by the lower instruction is lost.
std::vector<ProgramCase> program_cases() {
    // Branches count in pairs from the delay slot: IBEQ in pair 1 with offset 2 goes to pair 4, so
    // vi4 is set and vi3 stays zero and unprinted. In the JALR case vi2 holds 6 and the link is 4,
    // the pair after the delay slot. Jumping to the old value reaches pair 6 and sets vi9 to 2;
    // jumping to the link reaches pair 4 and sets it to 1. Each path has its own E bit, so neither
    // runs into the other.
    return {
        {"stall of FMAC on a read after write",
         "vf 1 3f800000 3f800000 3f800000 3f800000\n" + pair(LNOP, ADDx(XYZW, 5, 1, 1)) +
             pair(LNOP, ADD(XYZW, 6, 5, 1) | kE) + pair(LNOP, NOP) + "run\n",
         {"cycles 9 running 0", "vf6 40400000 40400000 40400000 40400000"},
         {"cycles 6 running 0", "vf6 40400000 40400000 40400000 40400000"}},
        {"stall of FDIV, Q after WAITQ",
         "vf 1 40c00000 0 0 0\nvf 2 40400000 0 0 0\n" + pair(DIV(1, 0, 2, 0), NOP) + pair(WAITQ, NOP | kE) +
             pair(LNOP, NOP) + "run\n",
         {"cycles 9 running 0", "q 40000000"}},
        {"DIV rounds to nearest", "vf 1 3f800000 0 0 0\nvf 2 40400000 0 0 0\n" + pair(DIV(1, 0, 2, 0), NOP) +
             pair(WAITQ, NOP | kE) + pair(LNOP, NOP) + "run\n",
         {"q 3eaaaaab"}},
        {"JALR through its own link goes on after its delay slot",
         pair(IADDIU(2, 0, 6), NOP) + pair(LNOP, NOP) + pair(JALR(2, 2), NOP) + pair(LNOP, NOP) +
             pair(IADDIU(9, 0, 1), NOP | kE) + pair(LNOP, NOP) + pair(IADDIU(9, 0, 2), NOP | kE) + pair(LNOP, NOP) +
             "run\n",
         {"vi2 0004\n", "vi9 0001\n"},
         {"vi2 0004\n", "vi9 0002\n"}},
        {"stall of EFU between two ESIN",
         pair(ESIN(1, 0), NOP) + pair(ESIN(1, 0), NOP | kE) + pair(LNOP, NOP) + "run\n", {"cycles 58 running 0"},
         {"cycles 30 running 0"}},
        {"I bit loads the lower word",
         pair(B(5), NOP | kI | kE) + pair(LNOP, NOP) + "run\n", {"i " + hex8(B(5)) + " q 00000000", "tpc 2"}},
        {"integer write then branch uses the old value",
         pair(IADDIU(1, 0, 5), NOP) + pair(IBEQ(1, 0, 2), NOP) + pair(LNOP, NOP) + pair(IADDIU(3, 0, 1), NOP | kE) +
             pair(LNOP, NOP) + pair(IADDIU(4, 0, 1), NOP | kE) + pair(LNOP, NOP) + "run\n",
         {"vi1 0005\nvi4 0001\n"}},
        {"pair hazard drops the lower write",
         "vf 1 3f800000 3f800000 3f800000 3f800000\ndata 0 41100000 41100000 41100000 41100000\n" +
             pair(LQ(XYZW, 3, 0, 0), ADD(XYZW, 3, 1, 1) | kE) + pair(LNOP, NOP) + "run\n",
         {"vf3 40000000 40000000 40000000 40000000"}},
        {"RNEXT steps R", "vi 20 3f800010\n" + pair(RNEXT(XYZW, 2), NOP | kE) + pair(LNOP, NOP) + "run\n",
         {"vf2 3f800021 3f800021 3f800021 3f800021", "r 3f800021"}},
        {"XGKICK sends one packet",
         "data 100 00008000 00000000 0 0\n" + pair(IADDIU(1, 0, 0x10), NOP) + pair(XGKICK(1), NOP | kE) +
             pair(LNOP, NOP) + "run\n",
         {"kick 16 00008000 00000000 00000000 00000000\ncycles"}},
        {"budget runs out and continue finishes",
         pair(IADDIU(1, 0, 1), NOP) + pair(IADDIU(2, 0, 2), NOP) + pair(IADDIU(3, 0, 3), NOP | kE) + pair(LNOP, NOP) +
             "run 0 2\ncontinue 100\n",
         {"cycles 2 running 1", "cycles 2 running 0\nvf0 00000000 00000000 00000000 3f800000\nvi1 0001\nvi2 0002\nvi3 0003"},
         {"cycles 2 running 0\nvf0 00000000 00000000 00000000 3f800000\nvi1 0001\nvi2 0002\nvi3 0003", "cycles 0 running 0"}},
        {"flags written before a branch are those the program ends with",
         "vf 1 bf800000 bf800000 bf800000 bf800000\n" + pair(LNOP, ADD(XYZW, 3, 1, 1)) + pair(LNOP, NOP) +
             pair(IBNE(10, 0, 4), NOP) + pair(LNOP, NOP) + pair(LNOP, NOP | kE) + pair(LNOP, NOP) + "run\n",
         {"status 082 mac 00f0"}},
        {"bad script line", "pair 1\n", {"error: line 1: pair LOWER UPPER expected"}},
    };
}

TEST_P(VuPrograms, PrintTheirResults) {
    for (const ProgramCase& c : program_cases()) {
        const std::string out = run(c.script);
        // An empty recompiler_lines means both engines must print the same, so `lines` then holds
        // for the recompiler too.
        const bool own = GetParam() == kRecompiler && !c.recompiler_lines.empty();
        for (const std::string& line : own ? c.recompiler_lines : c.lines)
            EXPECT_NE(out.find(line), std::string::npos) << c.name << ":\n" << out;
    }
}

TEST_P(VuConsolePrograms, IntegerResultsMatchTheConsole) {
    const std::vector<std::string> want = vu_console::expected_lines(QOR_PS2AUTOTESTS_DIR);
    // Without the test data there is nothing to compare with, so the test is skipped and does not
    // fail.
    if (want.empty()) GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests)";
    const std::vector<std::string> got = vu_console::console_lines(
        [this](vu_console::IntOp op, uint32_t a, uint32_t b, int imm, bool to_vi0, bool& flags_kept) {
            // Destination 0 tries a write to vi0; otherwise vi3 is used, which is neither of the
            // operands vi1 and vi2.
            const uint32_t d = to_vi0 ? 0 : 3;
            // The order must match the values of IntOp, which index this array. All five words are
            // encoded on each call and one is used.
            const uint32_t words[] = {IADD(d, 1, 2), IADDI(d, 1, imm), IAND(d, 1, 2), IOR(d, 1, 2), ISUB(d, 1, 2)};
            const std::string out = run("vi 1 " + hex8(a) + "\nvi 2 " + hex8(b) + "\n" + pair(words[int(op)], NOP | kE) +
                                        pair(LNOP, NOP) + "run\n");
            // An integer operation must leave the status and MAC flags at zero, their value at the
            // start of the program.
            flags_kept = out.find("status 000 mac 0000") != std::string::npos;
            // The text found is five characters long, as in "\nvi3 ", so the four hex digits of
            // the value start at `at + 5`: "\nvi3 000a" gives 10.
            const size_t at = out.find("\nvi" + std::to_string(d) + " ");
            // Registers that hold zero are not printed, so a missing line is read as 0. vi0 is not
            // printed at all, and its result is 0 by definition here.
            return d && at != std::string::npos ? uint32_t(std::stoul(out.substr(at + 5, 4), nullptr, 16)) : 0u;
        });
    // The counts must agree before the loop, which indexes both lists by the length of one.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); i++) EXPECT_EQ(got[i], want[i]) << "line " << i + 1;
}

TEST_P(VuConsolePrograms, ElementaryFunctionsGiveTheConsolesResults) {
    const std::vector<vu_console_efu::Case> cases = vu_console_efu::console_cases(QOR_PS2AUTOTESTS_NEXT_DIR);
    if (cases.empty()) GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests-next)";
    for (const vu_console_efu::Case& c : cases) {
        // A zero word would run as some other instruction and compare a meaningless P, so it stops
        // the test.
        ASSERT_NE(c.word, 0u) << c.function;
        if (c.still_different) continue;
        // WAITP holds the program until the result has reached P. It carries the E bit itself, so
        // the registers are printed only after that.
        const std::string out = run("vf 1 " + hex8(c.fields[0]) + " " + hex8(c.fields[1]) + " " + hex8(c.fields[2]) + " " +
                                    hex8(c.fields[3]) + "\n" + pair(c.word, NOP) + pair(WAITP, NOP | kE) + pair(LNOP, NOP) +
                                    "run\n");
        // The spaces on both sides tie the match to the whole P field of the register line.
        EXPECT_NE(out.find(" p " + hex8(c.p) + " "), std::string::npos) << c.function << " " << c.operand << ":\n" << out;
    }
}

// The name becomes the suffix of each test's name, so a filter can pick one engine.
std::string engine_name(const testing::TestParamInfo<uint32_t>& info) {
    return info.param == kRecompiler ? "recompiler" : "interpreter";
}
INSTANTIATE_TEST_SUITE_P(Engines, VuPrograms, ::testing::ValuesIn(kEngines), engine_name);
INSTANTIATE_TEST_SUITE_P(Engines, VuConsolePrograms, ::testing::ValuesIn(kEngines), engine_name);

}  // namespace
