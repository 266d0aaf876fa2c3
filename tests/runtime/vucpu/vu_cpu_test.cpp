// The host VU interpreter: results, flags and timing of encoded instruction pairs.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/vucpu/vu_internal.h"
#include "runtime/vucpu/vu_state.h"
#include "tests/core/vu/console_efu_cases.h"
#include "tests/core/vu/vu_encode.h"

namespace {

using namespace vu_encode;
using hostvu::HostVuState;

// Runs short encoded programs on the host VU interpreter and compares registers, flags, memory,
// cycle counts and delivered packets with exact values. A Machine holds the unit's state, its two
// memories and the packets it sent; a test seeds it, stores its instruction pairs with program and
// runs them from address 0 with execute. The arithmetic and divider checks are tables with one
// small program per row. A program that is meant to finish sets the E bit on a pair and has one
// more pair behind it, because that pair still runs as the delay slot.
constexpr u32 kMax = 0x7F7FFFFF, kOne = 0x3F800000, kTwo = 0x40000000;
// Operands and results are compared as bit patterns, which tells -0 from +0 where a float
// comparison would not.
constexpr u32 f(float v) { return std::bit_cast<u32>(v); }

// The sink keeps a pointer to its own Machine, so a Machine must stay where it was built; a copied
// or moved one would record packets in the old object.
struct Machine {
    std::unique_ptr<HostVuState> s = std::make_unique<HostVuState>();
    std::vector<uint8_t> micro = std::vector<uint8_t>(0x4000), data = std::vector<uint8_t>(0x4000);
    std::vector<std::vector<uint8_t>> packets;
    std::vector<uint64_t> packet_cycles;
    hostvu::HostVuPacketSink sink{this, [](void* self, const uint8_t* p, uint32_t n) {
                                      auto& m = *static_cast<Machine*>(self);
                                      // The bytes are copied, and the cycle is noted at the moment
                                      // of delivery, so a test can check both after the run.
                                      m.packets.emplace_back(p, p + n);
                                      m.packet_cycles.push_back(m.s->cycle);
                                  }};

    explicit Machine(uint8_t unit = 1) { hostvu::vu_state_construct(*s, unit); }
    hostvu::HostVuMemory memory() {
        // VU1 has 16 KiB for each memory and VU0 4 KiB. The vectors have the larger size for both
        // units, so VU0 sees just their first quarter. The returned view points into them and must
        // not outlive the Machine.
        const uint32_t size = s->unit ? 0x4000 : 0x1000;
        return {micro.data(), size, data.data(), size, &sink};
    }
    void program(const std::vector<std::pair<u32, u32>>& pairs) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            // A pair takes eight bytes, lower word first and upper word at +4, so pair n sits at
            // address 8 * n. The expected program counters below follow from this.
            std::memcpy(micro.data() + 8 * i, &pairs[i].first, 4);
            std::memcpy(micro.data() + 8 * i + 4, &pairs[i].second, 4);
        }
    }
    // Fields that are not given become zero rather than keeping their old value.
    void vf(u32 r, u32 x, u32 y = 0, u32 z = 0, u32 w = 0) { s->vf[r] = {{x, y, z, w}}; }
    // The budget is in cycles; it makes a program that never ends return instead of hanging the
    // test.
    void execute(u32 budget = 10000) { hostvu::vu_execute(*s, memory(), 0, 0, 0, budget); }
    // Data is addressed by quadword, as in the instructions, and field 0 to 3 selects x, y, z or
    // w.
    u32 word(u32 qw, int field) {
        u32 v;
        std::memcpy(&v, data.data() + qw * 16 + 4 * field, 4);
        return v;
    }
};

// One upper instruction, then the end: its result in VF1.x (or ACC.x) and the flags once everything retired.
struct UpperCase {
    const char* name;
    u32 upper;
    u32 fs_x, ft_x, acc_x;
    u32 result_x;
    u32 mac, status;
};

class UpperArithmetic : public testing::TestWithParam<UpperCase> {};

TEST_P(UpperArithmetic, GivesTheResultAndFlags) {
    const UpperCase& c = GetParam();
    Machine m;
    m.vf(2, c.fs_x);
    m.vf(3, c.ft_x);
    m.s->acc = {{c.acc_x, 0, 0, 0}};
    // The flags are read after the end, when the result has left the pipeline; the NOPs behind the
    // instruction do not change them.
    m.program({{LNOP, c.upper}, {LNOP, NOP | kE}, {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.s->vf[1].f[0], c.result_x);
    EXPECT_EQ(m.s->mac, c.mac);
    EXPECT_EQ(m.s->status, c.status);
    EXPECT_FALSE(m.s->running);
}

constexpr u32 kMadd = 41, kMax4 = 43, kMul = 42, kSub = 44;
// MAC holds four groups of four bits, from the top O, U, S and Z, with x as the highest bit of
// each. Status has Z, S, U and O in bits 0 to 3 and their sticky copies six bits higher. A
// negative underflow to zero therefore gives MAC 0x0800 + 0x0080 + 0x0008 = 0x888 and status 0x007
// + 0x1C0 = 0x1C7.
const UpperCase kUpperCases[] = {
    // O in the x field (MAC bit 15) and in status with its sticky copy OS.
    {"AddOfTheLargestOverflows", ADD(X, 1, 2, 3), kMax, kMax, 0, kMax, 0x8000, 0x208},
    {"ProductBelowTheSmallestIsSignedZero", upper(kMul, X, 1, 2, 3), f(1e-30f), f(-1e-30f), 0, 0x80000000, 0x888,
     0x1C7},
    {"SelfSubtractionIsPlusZero", upper(kSub, X, 1, 2, 2), kTwo, 0, 0, 0, 0x0008, 0x041},
    {"Exponent255ReadsAsTheLargest", upper(kMul, X, 1, 2, 3), 0x7F800000, kTwo, 0, kMax, 0x8000, 0x208},
    // The product overflows, the exact sum does not: only the sticky O; the single-precision sum stands.
    {"MaddProductOverflowSetsStickyO", upper(kMadd, X, 1, 2, 3), kMax, kTwo, 0xFF7FFFFF, 0, 0, 0x200},
    {"MaxOfPlusAndMinusZeroIsTheSecond", upper(kMax4, X, 1, 2, 3), 0, 0x80000000, 0, 0x80000000, 0, 0},
    {"MaxOfMinusAndPlusZeroIsTheSecond", upper(kMax4, X, 1, 2, 3), 0x80000000, 0, 0, 0, 0, 0},
    {"Ftoi0OfALargeValueSaturates", upper_ext(60, 5, X, 2, 1), f(3.0e9f), 0, 0, 0x7FFFFFFF, 0, 0},
    {"Ftoi0TruncatesTowardZero", upper_ext(60, 5, X, 2, 1), f(-2.5f), 0, 0, u32(-2), 0, 0},
};

// The row's name becomes part of the test's name, so it has to be unique in the table and contain
// no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(HostVu, UpperArithmetic, testing::ValuesIn(kUpperCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Divider and elementary-function results, with the status bits they leave.
struct DividerCase {
    const char* name;
    u32 lower;
    u32 fs_x, ft_x;
    // Selects the register that holds the result: P for the elementary functions, Q for the
    // divider.
    bool reads_p;
    u32 result, status;
};

class Divider : public testing::TestWithParam<DividerCase> {};

TEST_P(Divider, GivesTheResultAndFlags) {
    const DividerCase& c = GetParam();
    Machine m;
    m.vf(2, c.fs_x);
    m.vf(3, c.ft_x);
    // There is no WAITQ or WAITP, so the end of the program itself has to deliver the pending
    // result and its flags.
    m.program({{c.lower, NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(c.reads_p ? m.s->p : m.s->q, c.result);
    EXPECT_EQ(m.s->status, c.status);
}

constexpr u32 ERCPR(u32 fs, u32 fsf) { return lower_sub_f(62, 30, 0, fsf, 0, fs); }
constexpr u32 ESQRT(u32 fs, u32 fsf) { return lower_sub_f(60, 30, 0, fsf, 0, fs); }
constexpr u32 EATAN(u32 fs, u32 fsf) { return lower_sub_f(61, 31, 0, fsf, 0, fs); }
constexpr u32 EEXP(u32 fs, u32 fsf) { return lower_sub_f(62, 31, 0, fsf, 0, fs); }
// Invalid is status 0x010 with sticky copy 0x400, and divide by zero is 0x020 with 0x800. The
// functions that write P leave the status at 0 even for zero or negative operands: the root of -4
// gives 0x410 through SQRT and 0 through ESQRT.
const DividerCase kDividerCases[] = {
    {"ZeroByZeroIsInvalid", DIV(2, 0, 3, 0), 0, 0, false, kMax, 0x410},
    {"OneByMinusZeroIsNegativeDivideByZero", DIV(2, 0, 3, 0), kOne, 0x80000000, false, 0xFF7FFFFF, 0x820},
    {"SqrtOfMinusFourIsTwoAndInvalid", SQRT(3, 0), 0, f(-4.0f), false, kTwo, 0x410},
    {"SixByThree", DIV(2, 0, 3, 0), f(6.0f), f(3.0f), false, kTwo, 0},
    // The divider rounds to nearest where the FMAC truncates: one unit above the truncated result.
    {"OneByThreeRoundsUp", DIV(2, 0, 3, 0), kOne, f(3.0f), false, 0x3EAAAAAB, 0},
    {"SqrtOfTwoRoundsDown", SQRT(3, 0), 0, kTwo, false, 0x3FB504F3, 0},
    {"SqrtOfFiveRoundsUp", SQRT(3, 0), 0, f(5.0f), false, 0x400F1BBD, 0},
    {"OneByRootOfSixRoundsUpOnce", RSQRT(2, 0, 3, 0), kOne, f(6.0f), false, 0x3ED105EC, 0},
    {"OneByRootOfNineRoundsUpOnce", RSQRT(2, 0, 3, 0), kOne, f(9.0f), false, 0x3EAAAAAB, 0},
    {"ReciprocalOfZeroIsTheLargestValue", ERCPR(2, 0), 0, 0, true, 0x7FFFFFFF, 0},
    {"ReciprocalOfThreeRoundsToNearest", ERCPR(2, 0), f(3.0f), 0, true, 0x3EAAAAAB, 0},
    {"SqrtOfANegativeIsThatOfItsMagnitude", ESQRT(2, 0), f(-4.0f), 0, true, kTwo, 0},
    {"SineOfOneIsTheConsoles", ESIN(2, 0), kOne, 0, true, 0x3F576AA4, 0},
    {"ExponentialOfZeroIsOne", EEXP(2, 0), 0, 0, true, kOne, 0},
    {"ArctangentOfOneIsAQuarterTurn", EATAN(2, 0), kOne, 0, true, 0x3F490FDA, 0},
};

INSTANTIATE_TEST_SUITE_P(HostVu, Divider, testing::ValuesIn(kDividerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostVuConsolePrograms, ElementaryFunctionsGiveTheConsolesResults) {
    const std::vector<vu_console_efu::Case> cases = vu_console_efu::console_cases(QOR_PS2AUTOTESTS_NEXT_DIR);
    // The recorded console results are optional test data; without them the test is skipped, not
    // failed.
    if (cases.empty()) GTEST_SKIP() << "the console test programs are absent (../shared/testdata/ps2autotests-next)";
    for (const vu_console_efu::Case& c : cases) {
        ASSERT_NE(c.word, 0u) << c.function;
        // Rows marked as still different from the console are passed over, so this loop says
        // nothing about them.
        if (c.still_different) continue;
        Machine m;
        m.vf(1, c.fields[0], c.fields[1], c.fields[2], c.fields[3]);
        // WAITP holds the ending pair until P has been written.
        m.program({{c.word, NOP}, {WAITP, NOP | kE}, {LNOP, NOP}});
        m.execute();
        EXPECT_EQ(m.s->p, c.p) << c.function << " " << c.operand;
    }
}

TEST(HostVu, WordLoadsAndStoresUseTheirFields) {
    Machine m;
    // The second word has bit 15 set, which makes the sign extension visible: 0xFFFE loads as
    // 0xFFFFFFFE. The third word is selected too, and its different value shows which of the two
    // fields wins.
    const u32 words[4] = {0x1111, 0xFFFE, 0x3333, 0x4444};
    std::memcpy(m.data.data() + 16, words, 16);
    m.s->vi[2] = 0x7777;
    m.program({{ILW(Y | Z, 1, 0, 1), NOP},   // VI1 = second word of quadword 1 (sign-extended)
               {ISW(X | W, 2, 0, 2), NOP},   // quadword 2: first and fourth words
               {LNOP, NOP | kE},
               {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.s->vi[1], 0xFFFFFFFEu);
    EXPECT_EQ(m.word(2, 0), 0x7777u);
    // The fields not named in the store keep the zero that was there.
    EXPECT_EQ(m.word(2, 1), 0u);
    EXPECT_EQ(m.word(2, 2), 0u);
    EXPECT_EQ(m.word(2, 3), 0x7777u);
}

// LQD lowers its address register before loading. With VI0, which is constantly zero, the load
// must neither use -1 as its address nor change the register.
TEST(HostVu, LqdFromVi0LoadsAddressZeroAndLeavesVi0) {
    Machine m;
    const u32 words[4] = {1, 2, 3, 4};
    std::memcpy(m.data.data(), words, 16);
    m.program({{LQD(XYZW, 1, 0), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.s->vf[1].f[3], 4u);
    EXPECT_EQ(m.s->vi[0], 0u);
}

TEST(HostVu, RnextStepsTheGenerator) {
    // A step shifts the mantissa left and feeds one bit back into bit 0: 0x10 becomes 0x20 and
    // then 0x21. An all-zero mantissa feeds back zero, so that seed stays where it is. The bits of
    // 1.0 above the mantissa are kept throughout.
    for (const auto& [from, to] : std::vector<std::pair<u32, u32>>{{kOne, kOne}, {kOne | 0x10, kOne | 0x21}}) {
        Machine m;
        m.s->r = from;
        m.program({{RNEXT(XYZW, 1), NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
        m.execute();
        EXPECT_EQ(m.s->r, to);
        EXPECT_EQ(m.s->vf[1].f[2], to);
    }
}

// The count includes the cycles needed to finish the program, so only differences between two
// programs of the same shape mean anything.
uint64_t cycles_of(const std::vector<std::pair<u32, u32>>& pairs) {
    Machine m;
    m.program(pairs);
    m.execute();
    return m.s->cycle;
}

TEST(HostVu, AReaderOfAnFmacResultWaitsThreeCycles) {
    const u32 write = ADD(XYZW, 1, 2, 3);
    const uint64_t at_once = cycles_of({{LNOP, write}, {LNOP, ADD(XYZW, 4, 1, 1)}, {LNOP, NOP | kE}, {LNOP, NOP}});
    // The same program with a reader of VF5, which nothing writes, serves as the base line, so the
    // difference is the stall alone.
    const uint64_t unrelated = cycles_of({{LNOP, write}, {LNOP, ADD(XYZW, 4, 5, 5)}, {LNOP, NOP | kE}, {LNOP, NOP}});
    EXPECT_EQ(at_once - unrelated, 3u);
    // Three pairs in between use up the whole wait, and the dependent reader costs nothing extra.
    const uint64_t spaced = cycles_of({{LNOP, write}, {LNOP, NOP}, {LNOP, NOP}, {LNOP, NOP},
                                       {LNOP, ADD(XYZW, 4, 1, 1)}, {LNOP, NOP | kE}, {LNOP, NOP}});
    const uint64_t spaced_unrelated = cycles_of({{LNOP, write}, {LNOP, NOP}, {LNOP, NOP}, {LNOP, NOP},
                                                 {LNOP, ADD(XYZW, 4, 5, 5)}, {LNOP, NOP | kE}, {LNOP, NOP}});
    EXPECT_EQ(spaced, spaced_unrelated);
}

TEST(HostVu, PairsShareRegistersAsTheConsoleDoes) {
    Machine m;
    m.vf(2, kOne, kOne, kOne, kOne);
    m.vf(1, 0x11, 0x22, 0x33, 0x44);
    const u32 loaded[4] = {9, 9, 9, 9};
    std::memcpy(m.data.data() + 16, loaded, 16);
    // Quadword 2 must receive the old 0x11 although the upper half of the same pair sets VF1 to
    // 2.0. In the second pair the load brings 9 and the addition 2.0 for the same register, and
    // the load has to lose.
    m.program({{SQ(XYZW, 1, 0, 2), ADD(XYZW, 1, 2, 2)},  // the store sees VF1 from before the pair
               {LQ(XYZW, 3, 0, 1), ADD(XYZW, 3, 2, 2)},  // both write VF3: the upper's result lands
               {LNOP, NOP | kE},
               {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.word(2, 0), 0x11u);
    EXPECT_EQ(m.s->vf[1].f[0], kTwo);
    EXPECT_EQ(m.s->vf[3].f[0], kTwo);
}

// Branch distances count from the delay slot. The first IBNE is pair 1, so if taken it would go to
// pair 1 + 1 + 3 = 5 and skip the first store; the second is pair 4 and goes to 4 + 1 + 2 = 7,
// past the second store. A branch that saw the new value at once would fail the first check.
TEST(HostVu, ABranchRightAfterAnIntegerWriteSeesTheOldValue) {
    Machine m;
    m.vf(5, 0x55, 0x55, 0x55, 0x55);
    // IBNE after IADDIU VI1 = 1 compares the old 0 and falls through: the store at quadword 3 runs.
    m.program({{IADDIU(1, 0, 1), NOP},
               {IBNE(0, 1, 3), NOP},
               {LNOP, NOP},
               {SQ(XYZW, 5, 0, 3), NOP},
               {IBNE(0, 1, 2), NOP}, // one pair later the new value is seen: taken, skipping the next store
               {LNOP, NOP},
               {SQ(XYZW, 5, 0, 4), NOP},
               {LNOP, NOP | kE},
               {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.word(3, 0), 0x55u);
    EXPECT_EQ(m.word(4, 0), 0u);
}

// JALR is pair 2 and its delay slot pair 3, so the link is 4. With VI3 as the link the jump goes
// to the 6 in VI2. With VI2 as the link, the register already holds 4 when the target is read, and
// the program lands on pair 4.
TEST(HostVu, JalrWritesItsLinkBeforeReadingItsTarget) {
    // VI2 holds pair 6; the pair that ran leaves VI9 at 1 (pair 4, after the delay slot) or 2 (pair 6).
    for (const auto& [link, landed] : {std::pair<u32, u32>{3, 2}, {2, 1}}) {
        Machine m;
        m.program({{IADDIU(2, 0, 6), NOP}, {LNOP, NOP}, {JALR(link, 2), NOP}, {LNOP, NOP},
                   {IADDIU(9, 0, 1), NOP | kE}, {LNOP, NOP}, {IADDIU(9, 0, 2), NOP | kE}, {LNOP, NOP}});
        m.execute();
        EXPECT_EQ(m.s->vi[9], landed) << "link register VI" << link;
        EXPECT_EQ(m.s->vi[link], 4u) << "the link is the pair after the delay slot";
    }
}

TEST(HostVu, TheEndBitRunsItsDelaySlotAndDrainsTheStores) {
    Machine m;
    m.vf(5, 0x55, 0x55, 0x55, 0x55);
    m.program({{LNOP, NOP | kE}, {SQ(XYZW, 5, 0, 1), NOP}, {SQ(XYZW, 5, 0, 2), NOP}});
    m.execute();
    // The store is in the last pair that runs, so it only reaches memory if the end waits for it.
    EXPECT_EQ(m.word(1, 0), 0x55u);
    EXPECT_EQ(m.word(2, 0), 0u);
    // The counter stops behind the delay slot, at pair 2: 2 * 8 = 16.
    EXPECT_EQ(m.s->tpc, 16u);
    EXPECT_FALSE(m.s->running);
}

TEST(HostVu, DBitStopsAtOnceOrAfterABranchsDelaySlot) {
    Machine m;
    // The D bit stops the unit only while this enable is set.
    m.s->d_enable = 1;
    m.program({{LNOP, NOP | kD}, {LNOP, NOP | kE}, {LNOP, NOP}});
    m.execute();
    EXPECT_EQ(m.s->d_stop, 1);
    EXPECT_EQ(m.s->tpc, 8u);

    Machine b;
    b.s->d_enable = 1;
    // The distance 2 counts from the delay slot, which gives pair 0 + 1 + 2 = 3 and address 24.
    b.program({{B(2), NOP | kD}, {LNOP, NOP}, {LNOP, NOP | kE}, {LNOP, NOP}});
    b.execute();
    EXPECT_EQ(b.s->d_stop, 1);
    EXPECT_EQ(b.s->tpc, 24u); // the branch target, reached after its delay slot
}

TEST(HostVu, ABudgetEndingInAStallLeavesTpcAtTheStalledPair) {
    Machine m;
    m.vf(2, f(6.0f));
    m.vf(3, f(3.0f));
    m.program({{RSQRT(2, 0, 3, 0), NOP}, {WAITQ, NOP}, {LNOP, MULq(X, 1, 2)}, {LNOP, NOP | kE}, {LNOP, NOP}});
    // Four cycles are too few for the RSQRT, so the budget runs out while WAITQ, pair 1 at address
    // 8, is still waiting. The counter has to stay on that pair so that vu_continue issues it
    // again.
    hostvu::vu_execute(*m.s, m.memory(), 0, 0, 0, 4);
    EXPECT_TRUE(m.s->running);
    EXPECT_EQ(m.s->tpc, 8u);
    hostvu::vu_continue(*m.s, m.memory(), 0, 0, 1000);
    EXPECT_FALSE(m.s->running);
    // The product is only non-zero if Q had arrived before MULq read it, so the wait was not lost
    // across the two calls.
    EXPECT_NE(m.s->vf[1].f[0], 0u);
}

TEST(HostVu, AKickOfTwoTagsIsOnePacketOnceItsLastQuadwordMoved) {
    Machine m;
    // Both tags ask for one loop of one register, with descriptor 0xE for address and data. Only
    // the second has the end bit, bit 15, so the first must not close the packet: two tags and two
    // data quadwords make 64 bytes.
    const uint64_t first[2] = {1 | (1ull << 60), 0xE}, second[2] = {1 | (1ull << 15) | (1ull << 60), 0xE};
    const uint64_t ad[2] = {0x1234, 0x3F};
    std::memcpy(m.data.data() + 0, first, 16);
    std::memcpy(m.data.data() + 16, ad, 16);
    std::memcpy(m.data.data() + 32, second, 16);
    std::memcpy(m.data.data() + 48, ad, 16);
    m.program({{XGKICK(0), NOP | kE}, {LNOP, NOP}});
    m.execute();
    ASSERT_EQ(m.packets.size(), 1u);
    EXPECT_EQ(m.packets[0].size(), 64u);
    EXPECT_EQ(m.packet_cycles[0], 7u); // four quadwords, one every two cycles from the kick
    EXPECT_EQ(std::memcmp(m.packets[0].data(), m.data.data(), 64), 0);
}

TEST(HostVu, AbsurdKickTagsAreReportedAndNothingIsDelivered) {
    const struct {
        const char* name;
        uint64_t tag;
        const char* report;
    } cases[] = {
        {"FlagThree", 1 | (1ull << 15) | (3ull << 58), "instruction=0xfffffff8"},
        {"PackedPastTheBuffer", 0x7FFF | (1ull << 15), "instruction=0xfffffffb"}, // NREG 0 means 16
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Machine m;
        // Address register value 0x3FF means quadword 0x3FF, byte address 0x3FF0. In the second
        // case the tag asks for 0x7FFF * 16 = 524272 quadwords, while the whole data memory has
        // 1024.
        std::memcpy(m.data.data() + 0x3FF0, &c.tag, 8); // the last quadword: the kick reads from there on
        m.program({{IADDIU(1, 0, 0x3FF), NOP}, {XGKICK(1), NOP | kE}, {LNOP, NOP}});
        testing::internal::CaptureStderr();
        m.execute();
        const std::string said = testing::internal::GetCapturedStderr();
        // Each fault has its own number in the instruction field, so the report shows which check
        // stopped the kick.
        EXPECT_NE(said.find(c.report), std::string::npos) << said;
        EXPECT_TRUE(m.packets.empty());
        EXPECT_TRUE(m.s->error_stop);
        EXPECT_FALSE(m.s->xgkick.active);
    }
}

TEST(HostVu, AKickWrapsAroundDataMemory) {
    Machine m;
    const uint64_t tag[2] = {1 | (1ull << 15) | (1ull << 60), 0xE}, ad[2] = {0x77, 0x3F};
    // The tag fills the last quadword of data memory, so its data has to come from address 0. Byte
    // 16 of the packet is therefore the 0x77 stored there.
    std::memcpy(m.data.data() + 0x3FF0, tag, 16);
    std::memcpy(m.data.data(), ad, 16);
    m.program({{IADDIU(1, 0, 0x3FF), NOP}, {XGKICK(1), NOP | kE}, {LNOP, NOP}});
    m.execute();
    ASSERT_EQ(m.packets.size(), 1u);
    ASSERT_EQ(m.packets[0].size(), 32u);
    EXPECT_EQ(m.packets[0][16], 0x77);
}

TEST(HostVu, ReservedWordsAndFullQueuesStopTheUnitWithAReport) {
    Machine m;
    m.program({{LNOP, NOP}, {0x82000000, NOP}});
    testing::internal::CaptureStderr();
    m.execute();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[VU1 reserved lower] cycle=1 pc=0x8 instruction=0x82000000\n");
    EXPECT_TRUE(m.s->error_stop);
    EXPECT_FALSE(m.s->running);
    hostvu::vu_continue(*m.s, m.memory(), 0, 0, 1000);
    EXPECT_EQ(m.s->cycle, 1u); // an error stop holds until the next start

    Machine vu0(0);
    vu0.program({{MFP(XYZW, 1), NOP}}); // VU1 only
    testing::internal::CaptureStderr();
    vu0.execute();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[VU0 reserved lower] cycle=0 pc=0x0 instruction=" + [] {
                  char b[16];
                  std::snprintf(b, sizeof b, "0x%x", MFP(XYZW, 1));
                  return std::string(b);
              }() + "\n");

    Machine p;
    testing::internal::CaptureStderr();
    // No cycles pass between the calls, so no result can leave the queue and it fills up. The
    // three calls together print a single report.
    for (int n = 0; n < 3; ++n)
        hostvu::vu_queue_p(*p.s, kOne, 11);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[VU1 reserved lower] cycle=0 pc=0x0 instruction=0xfffffff9\n");
}

TEST(HostVu, AProgramThatNeverEndsStopsAtItsBudget) {
    Machine m;
    // The distance -1 from the delay slot leads back to the branch itself, pair 0.
    m.program({{B(-1), NOP}, {LNOP, NOP}});
    m.execute(5000);
    // Running out of budget is not an end: the unit stays running and has used exactly the cycles
    // it was given.
    EXPECT_TRUE(m.s->running);
    EXPECT_EQ(m.s->cycle, 5000u);
}

} // namespace
