// The FPU's full-precision unit in compiled code against an independent model of its rules in exact
// arithmetic (fpu_full_model.py): tables of operands at the exponent-255 edge, near overflow and underflow,
// with FCR31's flags and the accumulator's overflow word, under the console's control words and under
// round-to-nearest; and the unit's own edge cases by value.
#include "tests/core/x86/ee_rec_fixture.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include "common/Config.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace {
using namespace ee_rec_test;

constexpr u32 kFs = 1, kFt = 2, kFd = 3, kFdSentinel = 0x5EEDF00D;

struct Op {
    const char* name;
    u32 funct;
};
// ADD SUB MUL DIV SQRT RSQRT ADDA SUBA MULA MADD MSUB MADDA MSUBA MAX MIN ABS NEG C.EQ C.LT C.LE
constexpr Op kOps[] = {{"ADD", 0},    {"SUB", 1},   {"MUL", 2},    {"DIV", 3},    {"SQRT", 4},
                       {"RSQRT", 22}, {"ADDA", 24}, {"SUBA", 25},  {"MULA", 26},  {"MADD", 28},
                       {"MSUB", 29},  {"MADDA", 30}, {"MSUBA", 31}, {"MAX", 40},   {"MIN", 41},
                       {"ABS", 5},    {"NEG", 7},   {"CEQ", 50},   {"CLT", 52},   {"CLE", 54}};

struct Case {
    u32 fs, ft, acc, acc_overflow, fcr31;
};
struct Result {
    u32 fd, acc, acc_overflow, fcr31;
};

class EeRecFpuFull : public EeRec {
protected:
    void SetUp() override {
        saved_ = EmuConfig.Cpu;
        EmuConfig.Cpu.Recompiler.fpuFullMode = true;
        EeRec::SetUp();
    }
    void TearDown() override {
        EmuConfig.Cpu = saved_;
        EeRec::TearDown();
    }
    // Every operation at its own place, compiled on the first run under the control words now set.
    void place_ops() {
        select(true, false);
        std::vector<u32> words;
        for (const Op& op : kOps) words.push_back(cop1_s(op.funct, kFt, kFs, kFd));
        place_fpu_words(words);
    }
    static Result run_case(u32 op, const Case& c) {
        fpuRegs.fpr[kFs] = c.fs;
        fpuRegs.fpr[kFt] = c.ft;
        fpuRegs.fpr[kFd] = kFdSentinel;
        fpuRegs.acc = c.acc;
        fpuRegs.accOverflow = c.acc_overflow;
        fpuRegs.fcr[31] = c.fcr31;
        run_fpu_word(op, EmuConfig.Cpu.FPUFPCR.bitmask);
        return {fpuRegs.fpr[kFd], fpuRegs.acc, fpuRegs.accOverflow, fpuRegs.fcr[31]};
    }
    ZamrixConfig::CpuOptions saved_;
};

// Operands where the unit's rules part from IEEE: exponents 0, 1, 2 and 125-129 (underflow of products and
// differences), 126 and 127 apart (the adder's alignment), 253-255 (values up to 2^129), with the mantissa
// at its ends.
u32 edge_operand(std::mt19937& r) {
    static constexpr u32 exponents[] = {0, 1, 2, 3, 24, 25, 26, 63, 64, 65, 100, 125, 126, 127, 128, 129,
                                        150, 151, 190, 191, 192, 200, 252, 253, 254, 255};
    static constexpr u32 mantissas[] = {0, 1, 2, 0x400000, 0x3FFFFF, 0x7FFFFE, 0x7FFFFF, 0x000FFF, 0x7FF000};
    const u32 sign = (r() & 1) << 31;
    const u32 e = r() % 4 == 0 ? r() % 256 : exponents[r() % std::size(exponents)];
    const u32 m = r() % 3 == 0 ? r() & 0x7FFFFF : mantissas[r() % std::size(mantissas)];
    return sign | e << 23 | m;
}

Case random_case(std::mt19937& r) {
    Case c{edge_operand(r), edge_operand(r), edge_operand(r), static_cast<u32>(r() % 4 == 0), 0};
    // The operands' exponents close to each other for the adder, or ft a little below fs.
    if (r() % 4 == 0) c.ft = (c.fs & 0x7F800000) | (r() & 0x807FFFFF);
    if (r() % 5 == 0) c.acc = (c.fs & 0x7F800000) ^ (r() & 0x807FFFFF);
    // Sticky bits, O and U, D and I and C as a game leaves them.
    c.fcr31 = static_cast<u32>(r()) & (0x00838078u | 0x01000001u);
    return c;
}

std::string hex(u32 v) {
    char t[12];
    std::snprintf(t, sizeof t, "%08x", v);
    return t;
}

TEST_F(EeRecFpuFull, AgreesWithTheExactModelOnTablesOfEdgeOperands) {
    const std::string python = qor_test::python_with("fractions");
    if (python.empty()) GTEST_SKIP() << "no python3 on PATH";
    qor_test::TempDir dir("ee-rec-fpu-full");
    const std::string table = dir.file("cases.txt");
    std::ofstream out(table);
    // The console's control words (toward zero for the FPU, nearest for the divider, denormals flushed)
    // and round-to-nearest with denormals kept for both.
    const std::pair<u32, u32> control_words[] = {{0xFFC0, 0x9FC0}, {0x1F80, 0x1F80}, {0x3F80, 0x5F80}};
    u32 count = 0;
    for (const auto& [fpu, div] : control_words) {
        EmuConfig.Cpu.FPUFPCR.bitmask = fpu;
        EmuConfig.Cpu.FPUDivFPCR.bitmask = div;
        place_ops();
        std::mt19937 r(fpu * 31 + div);
        for (u32 op = 0; op < std::size(kOps); op++) {
            for (u32 i = 0; i < 400; i++) {
                const Case c = random_case(r);
                const Result got = run_case(op, c);
                out << kOps[op].name << ' ' << hex(c.fs) << ' ' << hex(c.ft) << ' ' << hex(kFdSentinel) << ' '
                    << hex(c.acc) << ' ' << hex(c.acc_overflow) << ' ' << hex(c.fcr31) << ' ' << hex(fpu) << ' '
                    << hex(div) << " -> " << hex(got.fd) << ' ' << hex(got.acc) << ' ' << hex(got.acc_overflow)
                    << ' ' << hex(got.fcr31) << '\n';
                count++;
            }
        }
    }
    out.close();
    int status = -1;
    const std::string report =
        qor_test::run_output(qor_test::quoted(python) + " " + qor_test::quoted(QOR_FPU_FULL_MODEL) + " " +
                                 qor_test::quoted(table),
                             &status);
    EXPECT_EQ(status, 0) << report;
    EXPECT_NE(report.find(std::to_string(count) + " cases, 0 differ"), std::string::npos) << report;
}

// The unit's edge cases by value, under the console's control words.
TEST_F(EeRecFpuFull, KeepsExponent255ValuesAndSaturatesPastThem) {
    place_ops();
    struct Expect {
        u32 op;
        Case in;
        u32 fd, fcr31, acc_overflow;
    };
    constexpr u32 kAdd = 0, kMul = 2, kDiv = 3, kMadda = 11, kMax = 13, kClt = 18;
    const Expect cases[] = {
        {kAdd, {0x7F800000, 0x7F800000, 0, 0, 0}, 0x7FFFFFFF, 0x8010, 0},      // 2^128 + 2^128 saturates
        {kAdd, {0x7F000000, 0x7F000000, 0, 0, 0}, 0x7F800000, 0, 0},           // 2^127 + 2^127 is 2^128
        {kMul, {0x0D800000, 0x0D800000, 0, 0, 0x8000}, 0x00000000, 0x4008, 0}, // 2^-100 squared underflows
        // 2^-125 - 1.25 x 2^-126 = 1.5 x 2^-127: the double's top fraction bits under exponent 0
        {kAdd, {0x01000000, 0x80A00000, 0, 0, 0}, 0x00400000, 0x4008, 0},
        {kAdd, {0x3F800000, 0xBF800000, 0, 0, 0x4000}, 0x00000000, 0, 0},       // an exact zero: no flag
        {kMadda, {0x3F800000, 0x3F800000, 0xBF800000, 1, 0}, 0, 0x8010, 1},    // ACC overflowed before
        {kMax, {0x80000000, 0x00000000, 0, 0, 0xC000}, 0x00000000, 0, 0},       // -0 below +0
        {kMax, {0x7FFFFFFF, 0x3F800000, 0, 0, 0}, 0x7FFFFFFF, 0, 0},
        {kClt, {0x7F800000, 0x7F7FFFFF, 0, 0, 0x800000}, kFdSentinel, 0, 0},   // 2^128 is larger
        {kDiv, {0x3F800000, 0x00000000, 0, 0, 0}, 0x7FFFFFFF, 0x10020, 0},     // 1 / 0
    };
    for (const Expect& e : cases) {
        const Result got = run_case(e.op, e.in);
        const bool to_acc = e.op == kMadda;
        EXPECT_EQ(to_acc ? got.acc : got.fd, to_acc ? (e.in.acc | 0x7FFFFFFF) : e.fd) << kOps[e.op].name << " " << hex(e.in.fs) << " " << hex(e.in.ft);
        EXPECT_EQ(got.fcr31, e.fcr31) << kOps[e.op].name << " " << hex(e.in.fs) << " " << hex(e.in.ft);
        EXPECT_EQ(got.acc_overflow, e.acc_overflow) << kOps[e.op].name;
    }
}

// With the unit off the same words keep the interpreter's results: the setting is read when a block is
// compiled. A difference that underflows keeps its top mantissa bits only in the full-precision unit.
TEST_F(EeRecFpuFull, TheSettingIsReadWhenTheBlockIsCompiled) {
    const Case underflow{0x01000000, 0x80A00000, 0, 0, 0};
    place_ops();
    intSelect();
    const Result interpreted = run_case(0, underflow);
    EmuConfig.Cpu.Recompiler.fpuFullMode = false;
    place_ops();
    const Result off = run_case(0, underflow);
    EXPECT_EQ(off.fd, interpreted.fd);
    EXPECT_EQ(off.fcr31, interpreted.fcr31);
    EmuConfig.Cpu.Recompiler.fpuFullMode = true;
    place_ops();
    EXPECT_EQ(run_case(0, underflow).fd, 0x00400000u);
    EXPECT_NE(interpreted.fd, 0x00400000u);
}

} // namespace
