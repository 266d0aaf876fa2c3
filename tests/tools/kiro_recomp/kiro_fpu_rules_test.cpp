// The console FPU's arithmetic against the results that real hardware gave for the same operands.
#include "tests/tools/kiro_recomp/console_programs.h"
#include "sdk/r5900/kiro_ops.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace kiro_guest;

// One line of an expectation file, split at its last ": ". The operands are held as raw bit
// patterns, so NaN patterns, denormals and the sign of a zero reach the operations unchanged.
struct Row {
    std::string op;
    std::vector<uint32_t> inputs;
    std::string result; // 8 hex digits, or true / false
    std::string line;
};

// Takes the leading eight hex digits and lets only the end of the token or a '/' follow, so
// "7f800000/+NaN" gives 0x7F800000 and a ninth digit is refused. v may already be overwritten when
// the result is false.
bool hex_word(const std::string& token, uint32_t& v) {
    if (token.size() < 8) return false;
    // Checked before the conversion because stoul skips leading blanks, takes a sign or "0x",
    // stops early at a bad digit and throws when it finds none.
    for (int i = 0; i < 8; ++i)
        if (!isxdigit(static_cast<unsigned char>(token[i]))) return false;
    v = static_cast<uint32_t>(std::stoul(token.substr(0, 8), nullptr, 16));
    return token.size() == 8 || token[8] == '/';
}

// The operands that the test program names, as its data section holds them.
const std::map<std::string, uint32_t> kNamedOperands = {
    {"CF_ZERO", 0x00000000},     {"CF_NEGZERO", 0x80000000},      {"CF_ONE", 0x3F800000},
    {"CF_NEGONE", 0xBF800000},   {"CF_MAX_MANTISSA", 0x3FFFFFFF}, {"CF_MAX_EXP", 0x7F800001},
    {"CF_MIN_EXP", 0x00000001},  {"CF_MAX", 0x7FFFFFFF},          {"CF_MIN", 0xFFFFFFFF},
    {"CF_GARBAGE1", 0x00001337}, {"CF_GARBAGE2", 0xDEADBEEF},
};

// Names are tried first, cut at a ':' if there is one; without one, find gives npos and substr
// keeps the whole token. Anything else must be a hex word.
bool operand(const std::string& token, uint32_t& v) {
    const auto named = kNamedOperands.find(token.substr(0, token.find(':')));
    if (named == kNamedOperands.end()) return hex_word(token, v);
    v = named->second;
    return true;
}

// Lines such as "  add 7f800000/+NaN, 7f800000/+NaN: 7fffffff/+NaN" or "  add CF_ONE, CF_MAX: 7fffffff/+NaN".
std::vector<Row> read_rows(const std::string& path) {
    std::vector<Row> rows;
    // A file that can't be opened yields no lines and so an empty result, which the callers'
    // checks on the row count turn into a failure.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("  ", 0) != 0) continue;
        const size_t colon = line.rfind(": ");
        if (colon == std::string::npos) continue;
        // The two leading blanks put the colon at 2 or later, so the length can't wrap. In "  add
        // CF_ONE, CF_MAX: 7fffffff/+NaN" the colon is at 20 and the 18 characters from 2 are "add
        // CF_ONE, CF_MAX".
        std::istringstream head(line.substr(2, colon - 2));
        Row r;
        r.line = line;
        head >> r.op;
        std::string token;
        bool ok = true;
        while (head >> token) {
            if (!token.empty() && token.back() == ',') token.pop_back();
            uint32_t v;
            // One operand that can't be read drops the whole line without an error, so other
            // indented text in the file does no harm.
            if (!operand(token, v)) {
                ok = false;
                break;
            }
            r.inputs.push_back(v);
        }
        r.result = line.substr(colon + 2);
        if (ok && !r.inputs.empty()) rows.push_back(r);
    }
    return rows;
}

// The accumulator forms share the plain functions: the tests compare just the value returned, not
// where the instruction puts it.
const std::map<std::string, std::function<uint32_t(uint32_t, uint32_t)>> kBinary = {
    {"add", fpu_add},  {"adda", fpu_add}, {"sub", fpu_sub},
    {"suba", fpu_sub}, {"max", fpu_max},  {"min", fpu_min},
};
// mov must hand back the same bits, even for a denormal that arithmetic would read as zero.
const std::map<std::string, std::function<uint32_t(uint32_t)>> kUnary = {
    {"abs", fpu_abs},
    {"neg", fpu_neg},
    {"mov", [](uint32_t a) { return a; }},
};
const std::map<std::string, std::function<bool(uint32_t, uint32_t)>> kCompare = {
    {"eq", fpu_eq},
    {"lt", fpu_lt},
    {"le", fpu_le},
    {"f", [](uint32_t, uint32_t) { return false; }},
};

TEST(FpuRules, ArithmeticMatchesTheConsole) {
    REQUIRE_CONSOLE_PROGRAMS();
    const auto rows = read_rows(std::string(QOR_PS2AUTOTESTS_DIR) + "/tests/cpu/ee_fpu/arithmetic.expected");
    ASSERT_GT(rows.size(), 100u);
    size_t checked = 0;
    for (const Row& r : rows) {
        uint32_t expect;
        // The first eight characters are the bits; what follows, such as "/+NaN", is left out. A
        // shorter result fails here.
        ASSERT_TRUE(hex_word(r.result.substr(0, 8), expect)) << r.line;
        uint32_t got;
        // The operand count and the name are both tested before at(), which throws for a missing
        // key. Rows that fit neither table are passed over.
        if (r.inputs.size() == 2 && kBinary.count(r.op))
            got = kBinary.at(r.op)(r.inputs[0], r.inputs[1]);
        else if (r.inputs.size() == 1 && kUnary.count(r.op))
            got = kUnary.at(r.op)(r.inputs[0]);
        else
            continue;
        // Counted apart from the rows read, so that a file whose operations are mostly missing
        // from the tables can't pass by skipping them.
        ++checked;
        char buf[16];
        snprintf(buf, sizeof buf, "%08x", got);
        EXPECT_EQ(expect, got) << r.line << "  (got " << buf << ")";
    }
    EXPECT_GT(checked, 100u);
}

TEST(FpuRules, ComparisonsMatchTheConsole) {
    REQUIRE_CONSOLE_PROGRAMS();
    const auto rows = read_rows(std::string(QOR_PS2AUTOTESTS_DIR) + "/tests/cpu/ee_fpu/compare.expected");
    ASSERT_GT(rows.size(), 20u);
    for (const Row& r : rows) {
        ASSERT_EQ(r.inputs.size(), 2u) << r.line;
        // Unlike in the arithmetic test, an unknown operation is a failure here, not a skipped
        // row.
        ASSERT_TRUE(kCompare.count(r.op)) << r.line;
        EXPECT_EQ(r.result == "true", kCompare.at(r.op)(r.inputs[0], r.inputs[1])) << r.line;
    }
}

// The operation has already run when the table is built, so what is the one clue to its operands
// in a failure message.
struct Case {
    const char* what;
    uint32_t got, expect;
};

TEST(FpuRules, ProductsQuotientsAndConversions) {
    // Exponent 255 holds ordinary numbers here: 2^127 / 0.5 is 2^128, kept as 0x7F800000, while
    // 2^128 / 0.5 is 2^129, past the largest value, and gives 0x7FFFFFFF. The multiply-accumulate
    // cases pass acc first: 1 + 2 * 3 is 7 (0x40E00000) and 1 - 2 * 3 is -5 (0xC0A00000).
    const Case cases[] = {
        {"2^127 * 4 clamps", fpu_mul(0x7F000000, 0x40800000), 0x7FFFFFFF},
        {"-2^127 * 4 clamps negative", fpu_mul(0xFF000000, 0x40800000), 0xFFFFFFFF},
        {"denormal input reads as zero", fpu_mul(0x00000001, 0x7F000000), 0x00000000},
        {"tiny product flushes to zero", fpu_mul(0x00800000, 0x3F000000), 0x00000000},
        {"1/3 rounds to nearest, up", fpu_div(0x3F800000, 0x40400000), 0x3EAAAAAB},
        {"2/3 rounds to nearest", fpu_div(0x40000000, 0x40400000), 0x3F2AAAAB},
        {"1/7 rounds to nearest", fpu_div(0x3F800000, 0x40E00000), 0x3E124925},
        {"1/2 is exact", fpu_div(0x3F800000, 0x40000000), 0x3F000000},
        {"a quotient past the largest value clamps", fpu_div(0x7F800000, 0x3F000000), 0x7FFFFFFF},
        {"a quotient of exponent 255 stays", fpu_div(0x7F000000, 0x3F000000), 0x7F800000},
        {"a quotient below the smallest normal is zero", fpu_div(0x00800000, 0x40000000), 0x00000000},
        {"a denormal dividend reads as zero", fpu_div(0x807FFFFF, 0x3F800000), 0x80000000},
        {"a denormal divisor divides by zero", fpu_div(0x3F800000, 0x807FFFFF), 0xFFFFFFFF},
        {"sqrt 5 rounds to nearest, up", fpu_sqrt(0x40A00000), 0x400F1BBD},
        {"sqrt 7 rounds to nearest, down", fpu_sqrt(0x40E00000), 0x402953FD},
        {"sqrt of exponent 255", fpu_sqrt(0x7F800000), 0x5F800000},
        {"sqrt of -0 is +0", fpu_sqrt(0x80000000), 0x00000000},
        {"rsqrt 1/sqrt(9) rounds to nearest, up", fpu_rsqrt(0x3F800000, 0x41100000), 0x3EAAAAAB},
        {"rsqrt 1/sqrt(5) rounds to nearest, down", fpu_rsqrt(0x3F800000, 0x40A00000), 0x3EE4F92E},
        {"rsqrt past the largest value clamps", fpu_rsqrt(0xFF000000, 0x00800000), 0xFFFFFFFF},
        {"rsqrt below the smallest normal is zero", fpu_rsqrt(0x00800000, 0x7F000000), 0x00000000},
        {"rsqrt by a denormal gives fs's largest", fpu_rsqrt(0xBF800000, 0x00000001), 0xFFFFFFFF},
        {"x/0 gives the signed maximum", fpu_div(0xBF800000, 0x00000000), 0xFFFFFFFF},
        {"sqrt 4", fpu_sqrt(0x40800000), 0x40000000},
        {"sqrt of a negative takes its magnitude", fpu_sqrt(0xC0800000), 0x40000000},
        {"rsqrt 1/sqrt(4)", fpu_rsqrt(0x3F800000, 0x40800000), 0x3F000000},
        {"cvt.w.s truncates toward zero", fpu_cvt_w_s(0xBFE00000), 0xFFFFFFFF},
        {"cvt.w.s saturates high", fpu_cvt_w_s(0x4F000000), 0x7FFFFFFF},
        {"cvt.w.s saturates low", fpu_cvt_w_s(0xDF000000), 0x80000000},
        {"cvt.w.s of exponent 255", fpu_cvt_w_s(0x7F800000), 0x7FFFFFFF},
        {"cvt.s.w truncates", fpu_cvt_s_w(0x01000001), 0x4B800000},
        {"cvt.s.w of -1", fpu_cvt_s_w(0xFFFFFFFF), 0xBF800000},
        {"madd adds the product to acc", fpu_madd(0x3F800000, 0x40000000, 0x40400000), 0x40E00000},
        {"msub", fpu_msub(0x3F800000, 0x40000000, 0x40400000), 0xC0A00000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, c.got) << c.what;
}

TEST(MulDivRules, DivisionEdgesGiveTheConsoleResults) {
    struct D {
        uint32_t n, d;
        // The quotient and the remainder as sign-extended words, for unsigned divisions too: 5 / 0
        // unsigned expects a lo of -1, not 4294967295.
        int64_t lo, hi;
        bool is_unsigned;
    };
    // By zero, the remainder is the dividend and the signed quotient is -1, or 1 for a negative
    // dividend: 0xFFFFFFCB is -53 and gives 1 and -53. INT32_MIN / -1 would be 2^31, which no
    // signed word holds; the quotient stays INT32_MIN with remainder 0. Both are undefined for
    // C++'s own division, so they need cases of their own.
    const D cases[] = {
        {1, 0, -1, 1, false},
        {0xFFFFFFFF, 0, 1, -1, false},
        {0x80000000, 0xFFFFFFFF, INT32_MIN, 0, false},
        {53, 2, 26, 1, false},
        {0xFFFFFFCB, 0, 1, -53, false},
        {5, 0, -1, 5, true},
        {0xFFFFFFFF, 2, 0x7FFFFFFF, 1, true},
    };
    for (const D& c : cases) {
        const HiLo r = c.is_unsigned ? divu(c.n, c.d) : div(c.n, c.d);
        // The operands print as unsigned decimals, so -53 shows as 4294967243.
        EXPECT_EQ(c.lo, r.lo) << c.n << "/" << c.d;
        EXPECT_EQ(c.hi, r.hi) << c.n << "/" << c.d;
    }
}

} // namespace
