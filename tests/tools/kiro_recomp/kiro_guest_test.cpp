// Guest programs translated by kiro_recomp, built with the module's flags and run: results checked against
// values computed on the host.
#include "sdk/r5900/kiro_ops.h"
#include "tests/tools/kiro_recomp/module_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace {

using kiro_test::ModuleHarness;

// Tests share one harness, and with it the guest's RAM and registers, so a test sees what earlier
// calls left there. Each therefore places its inputs before a call and reads registers or memory
// before the next one. A call runs a translated function by its symbol's name with integer
// arguments and gives back its 64-bit result, while exceptions, syscalls and writes that reach the
// runtime are logged in the harness.
class GuestModule : public ::testing::Test {
protected:
    // The module is loaded once for the whole suite, not again for each test.
    static void SetUpTestSuite() { harness_ = new ModuleHarness(KIRO_PROBES_MODULE, KIRO_PROBES_ELF); }
    static void TearDownTestSuite() {
        delete harness_;
        harness_ = nullptr;
    }
    // A failed assertion here keeps the test body from running on a harness that did not load. The
    // log of generated host calls is not cleared here, so the tests that read it clear it
    // themselves.
    void SetUp() override {
        ASSERT_TRUE(harness_->ok()) << harness_->error();
        h().exceptions.clear();
        h().syscalls.clear();
        h().slow_writes.clear();
        // The furthest deadline there is; it also undoes the 0 that the scheduler test leaves
        // behind.
        h().block().deadline = ~0ull;
    }
    static ModuleHarness& h() { return *harness_; }
    // The two areas are 0x100 bytes apart, so inputs longer than that would run into the outputs.
    static constexpr uint32_t kIn = 0x01000000, kOut = 0x01000100;
    static ModuleHarness* harness_;
};
ModuleHarness* GuestModule::harness_ = nullptr;

// The guest keeps 32-bit results sign-extended in 64-bit registers: 0x80000000 is expected as
// 0xFFFFFFFF80000000, and 0x7FFFFFFF stays as it is.
uint64_t sx(uint32_t v) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v)));
}

// Every operation runs on each ordered pair of the values below and is compared in all 64 bits
// with a host lambda; operations with one operand ignore the second.
TEST_F(GuestModule, IntegerOperationsOnSixtyFourBits) {
    using F = std::function<uint64_t(uint64_t, uint64_t)>;
    struct Op {
        const char* name;
        F host;
    };
    // Word sums and shifts to the left are computed unsigned, where wrapping is defined, and then
    // extended: 0x7FFFFFFF + 1 gives 0xFFFFFFFF80000000. Shift counts from a register are masked
    // to 5 or 6 bits first, since C++ leaves a shift by the full width or more undefined. The
    // shifts named with 32 add 32 to their count, so 3 becomes 35.
    const Op ops[] = {
        {"t_daddu", [](uint64_t a, uint64_t b) { return a + b; }},
        {"t_dsubu", [](uint64_t a, uint64_t b) { return a - b; }},
        {"t_addu", [](uint64_t a, uint64_t b) { return sx(uint32_t(a) + uint32_t(b)); }},
        {"t_subu", [](uint64_t a, uint64_t b) { return sx(uint32_t(a) - uint32_t(b)); }},
        {"t_and", [](uint64_t a, uint64_t b) { return a & b; }},
        {"t_or", [](uint64_t a, uint64_t b) { return a | b; }},
        {"t_xor", [](uint64_t a, uint64_t b) { return a ^ b; }},
        {"t_nor", [](uint64_t a, uint64_t b) { return ~(a | b); }},
        {"t_slt", [](uint64_t a, uint64_t b) { return uint64_t(int64_t(a) < int64_t(b)); }},
        {"t_sltu", [](uint64_t a, uint64_t b) { return uint64_t(a < b); }},
        {"t_sll5", [](uint64_t a, uint64_t) { return sx(uint32_t(a) << 5); }},
        {"t_srl5", [](uint64_t a, uint64_t) { return sx(uint32_t(a) >> 5); }},
        {"t_sra5", [](uint64_t a, uint64_t) { return sx(uint32_t(int32_t(a) >> 5)); }},
        {"t_dsll7", [](uint64_t a, uint64_t) { return a << 7; }},
        {"t_dsrl7", [](uint64_t a, uint64_t) { return a >> 7; }},
        {"t_dsra7", [](uint64_t a, uint64_t) { return uint64_t(int64_t(a) >> 7); }},
        {"t_dsll32_3", [](uint64_t a, uint64_t) { return a << 35; }},
        {"t_dsrl32_3", [](uint64_t a, uint64_t) { return a >> 35; }},
        {"t_dsra32_3", [](uint64_t a, uint64_t) { return uint64_t(int64_t(a) >> 35); }},
        {"t_sllv", [](uint64_t a, uint64_t b) { return sx(uint32_t(a) << (b & 31)); }},
        {"t_srav", [](uint64_t a, uint64_t b) { return sx(uint32_t(int32_t(a) >> (b & 31))); }},
        {"t_dsllv", [](uint64_t a, uint64_t b) { return a << (b & 63); }},
        {"t_dsrlv", [](uint64_t a, uint64_t b) { return a >> (b & 63); }},
        {"t_dsrav", [](uint64_t a, uint64_t b) { return uint64_t(int64_t(a) >> (b & 63)); }},
        {"t_daddiu", [](uint64_t a, uint64_t) { return a - 3; }},
        {"t_sltiu", [](uint64_t a, uint64_t) { return uint64_t(a < ~0ull); }},
        {"t_lui", [](uint64_t, uint64_t) { return sx(0x81234567u); }},
        {"t_mult_lo", [](uint64_t a, uint64_t b) { return sx(uint32_t(int64_t(int32_t(a)) * int32_t(b))); }},
        {"t_mult_hi",
         [](uint64_t a, uint64_t b) {
             // The signed product of two words fits 64 bits, so it cannot overflow. For 0xFFFFFFFF
             // and 1 the upper half is 0xFFFFFFFF here, the sign of -1, while the unsigned form
             // below gives 0.
             return sx(uint32_t(uint64_t(int64_t(int32_t(a)) * int32_t(b)) >> 32));
         }},
        {"t_multu_hi",
         [](uint64_t a, uint64_t b) { return sx(uint32_t((uint64_t(uint32_t(a)) * uint32_t(b)) >> 32)); }},
        {"t_mult1_hi",
         [](uint64_t a, uint64_t b) {
             // The same expectation as for t_mult_hi: the second multiply pipeline must give the
             // same upper half.
             return sx(uint32_t(uint64_t(int64_t(int32_t(a)) * int32_t(b)) >> 32));
         }},
    };
    // Some of these words are not sign-extended, such as 0x80000000 with a zero upper half, so a
    // word operation that looks at the upper half shows up. As a shift count, 37 acts as 5 in the
    // 32-bit shifts and as 37 in the 64-bit ones.
    const uint64_t values[] = {0,
                               1,
                               2,
                               0x7FFFFFFF,
                               0x80000000,
                               0xFFFFFFFF,
                               0x123456789ABCDEF0ull,
                               0xFFFFFFFFFFFFFFFFull,
                               0x8000000000000000ull,
                               37,
                               0xFFFFFFFF80000000ull};
    // An assertion rather than an expectation, so that one broken operation stops at its first
    // pair instead of reporting many.
    for (const Op& op : ops)
        for (uint64_t a : values)
            for (uint64_t b : values)
                ASSERT_EQ(op.host(a, b), h().call(op.name, {a, b})) << op.name << " " << a << ", " << b;
}

// The arguments are the value to move, the condition and the value that stays when the move does
// not happen.
TEST_F(GuestModule, MovesConditionalOnZero) {
    EXPECT_EQ(5u, h().call("t_movz", {5, 0, 9}));
    EXPECT_EQ(9u, h().call("t_movz", {5, 1, 9}));
    EXPECT_EQ(9u, h().call("t_movn", {5, 0, 9}));
    // The low word of this condition is zero, so a test of 32 bits would wrongly keep the 9.
    EXPECT_EQ(5u, h().call("t_movn", {5, 0x100000000ull, 9})) << "movn tests all 64 bits";
}

// Quotients truncate toward zero and the remainder takes the dividend's sign: -53 by 2 leaves -1.
TEST_F(GuestModule, DivisionAndBothMultiplyPipelines) {
    struct Case {
        const char* name;
        uint64_t a, b, c, d, expect;
    };
    // Dividing by zero raises nothing: the quotient is all ones for 1 and 5 and is 1 for the
    // dividend -1, and the remainder is the dividend. The smallest word divided by -1 wraps to
    // itself, a division that the host cannot be asked to do directly. For the multiply-adds the
    // last two arguments are the starting LO and HI: 3 * 4 added to 0x9ABCDEF0 gives 0x9ABCDEFC,
    // extended as a negative word.
    const Case cases[] = {
        {"t_div_lo", 53, 2, 0, 0, 26},
        {"t_div_hi", sx(uint32_t(-53)), 2, 0, 0, sx(uint32_t(-1))},
        {"t_div_lo", 1, 0, 0, 0, ~0ull},
        {"t_div_lo", sx(0xFFFFFFFF), 0, 0, 0, 1},
        {"t_div_hi", 7, 0, 0, 0, 7},
        {"t_div_lo", sx(0x80000000), sx(0xFFFFFFFF), 0, 0, sx(0x80000000)},
        {"t_divu_lo", 0xFFFFFFFF, 2, 0, 0, 0x7FFFFFFF},
        {"t_divu_lo", 5, 0, 0, 0, ~0ull},
        {"t_div1_lo", 100, 7, 0, 0, 14},
        {"t_madd_lo", 3, 4, 0x9ABCDEF0, 0x89ABCDEF, sx(0x9ABCDEFC)},
        {"t_maddu1_hi", 0xFFFFFFFF, 2, 0xFFFFFFFF, 1, 3}, // 1:FFFFFFFF + 1:FFFFFFFE
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a, c.b, c.c, c.d})) << c.name << " " << c.a;
}

// The numbers are the processor's exception codes: 12 for overflow, 13 for a trap, 9 for a
// breakpoint, 4 for a misaligned load and 10 for a reserved instruction.
TEST_F(GuestModule, OverflowTrapsAndBreakRaiseTheirExceptions) {
    struct Case {
        const char* name;
        uint64_t a, b;
        // The codes expected, in order; an empty list means that the call must raise nothing.
        std::vector<uint32_t> exceptions;
    };
    const Case cases[] = {
        {"t_add", 0x7FFFFFFF, 1, {12}},
        {"t_add", 1, 2, {}},
        {"t_sub", sx(0x80000000), 1, {12}},
        {"t_dadd", 0x7FFFFFFFFFFFFFFFull, 1, {12}},
        {"t_dsub", 0x8000000000000000ull, 1, {12}},
        {"t_dadd", 5, 6, {}},
        {"t_teq", 4, 4, {13}},
        {"t_teq", 4, 5, {}},
        {"t_break", 0, 0, {9}},
        {"t_unaligned_lw", kIn, 0, {4}},
        {"t_reserved", 0, 0, {10}},
    };
    for (const Case& c : cases) {
        // The log grows from call to call, so it is emptied to hold this case's exceptions alone.
        h().exceptions.clear();
        h().call(c.name, {c.a, c.b});
        // The whole list is compared, so an exception raised twice fails as well as a missing one.
        EXPECT_EQ(c.exceptions, h().exceptions) << c.name << " " << c.a;
    }
    // An overflowing add leaves its destination unchanged and the exception names the instruction.
    h().ctx().r[2].ud[0] = 0x1234;
    // The marker put in register 2 just before must survive the call: a sum written before the
    // overflow check would replace it with 0x80000000.
    h().call("t_add", {0x7FFFFFFF, 1});
    EXPECT_EQ(0x1234u, h().ctx().r[2].ud[0]);
    EXPECT_EQ(h().symbol("t_add"), h().ctx().cop0_epc);
    // The exception code sits in bits 2 to 6 of Cause.
    EXPECT_EQ(12u, (h().ctx().cop0_cause >> 2) & 0x1F);
}

// The results add up differently when the slot runs and when it is skipped, so each number tells
// which path was taken.
TEST_F(GuestModule, DelaySlotsAndLikelyBranches) {
    struct Case {
        const char* name;
        uint64_t a, b, expect;
    };
    // A likely branch skips its slot when not taken, while an ordinary one runs it either way. In
    // the pair whose slot changes an operand, the branch must decide on the values from before the
    // slot: 8 and 8 count as equal. The loop sums 1 to n, so 100 gives 100 * 101 / 2 = 5050.
    const Case cases[] = {
        {"t_beql", 3, 3, 1},  // taken: the slot ran
        {"t_beql", 3, 4, 10}, // not taken: the slot was skipped
        {"t_bne", 3, 4, 1},   // taken: the slot ran
        {"t_bne", 3, 3, 11},  // not taken: the slot ran anyway
        {"t_slot_changes_operand", 8, 8, 100},
        {"t_slot_changes_operand", 8, 9, 0},
        {"t_bltzall", uint64_t(-1), 0, 10}, // taken: slot +2, callee +7
        {"t_bltzall", 1, 0, 1},             // not taken: the slot was skipped
        {"t_jr_slot", 0, 0, 5},
        {"t_sum_loop", 100, 0, 5050},
        {"t_sum_loop", 1, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, h().call(c.name, {c.a, c.b})) << c.name << " " << c.a;
    // bgezal links whether or not it branches; the slot runs in both cases.
    EXPECT_EQ(10u, h().call("t_bgezal", {0}));
    // A linking branch saves the address after its slot, 8 bytes past the branch, so the expected
    // 16 puts the branch at 8 bytes into the function.
    EXPECT_EQ(h().symbol("t_bgezal") + 16, h().ctx().r[3].uw[0]);
    EXPECT_EQ(3u, h().call("t_bgezal", {uint64_t(-5)}));
}

TEST_F(GuestModule, LoopsReturnToTheRunLoopWhenTheSchedulerAsks) {
    h().block().deadline = 0; // every back edge is due for a checkpoint
    const uint64_t before = h().dispatches;
    EXPECT_EQ(500500u, h().call("t_sum_loop", {1000}));
    // The floor is set far below the loop's 1000 passes, since just the fact of going back matters
    // here and not how often.
    EXPECT_GE(h().dispatches - before, 10u) << "the loop went back through the run loop";
    // The deadline is still 0 here, so the recursive calls must also keep their state through the
    // checkpoints.
    EXPECT_EQ(610u, h().call("flow_fib", {15}));
    // Words stay sign-extended and a doubleword that the inner loop leaves in the context comes back whole,
    // however often the loops leave and resume.
    for (uint64_t deadline : {uint64_t(0), ~uint64_t(0)}) {
        // The two deadlines are the extremes: due at each checkpoint, and as good as never due.
        // The results must not differ.
        h().block().deadline = deadline;
        // The inner factor is 1 + ... + 10 = 55, so the result is -385, which must come back with
        // its upper 32 bits set.
        EXPECT_EQ(uint64_t(-int64_t(7 * 55)), h().call("t_forms_loop", {7, 10})) << deadline;
        // The upper half is not the sign of the lower one, so a register saved or restored as a
        // word would lose it.
        EXPECT_EQ(0x8765000000004321ull, h().ctx().r[3].ud[0]) << deadline;
        EXPECT_EQ(0x8765000000004321ull, h().ctx().r[13].ud[0]) << deadline;
    }
}

// These functions come from compiled code, and the host repeats their arithmetic.
TEST_F(GuestModule, CompiledControlFlow) {
    for (int k = 0; k < 10; ++k) {
        // The argument changes with the case, so landing in a neighbouring case of the switch
        // gives a wrong number, except between the last two, which share 99.
        const int x = 1000 + k;
        const int expect[] = {x + 1, x * 3, x - 7, x << 2, x ^ 0x55, -x, x / 3, x % 5, 99, 99};
        EXPECT_EQ(sx(uint32_t(expect[k])), h().call("flow_switch", {uint64_t(k), uint64_t(x)}))
            << "case " << k;
    }
    const int fib[] = {0, 1, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987};
    for (int n = 0; n <= 16; ++n)
        EXPECT_EQ(uint64_t(fib[n]), h().call("flow_fib", {uint64_t(n)})) << n;
    // The first argument picks the function called through the pointer: 0 gives the sum 19, 1 the
    // difference -5 and 5 the product 84.
    EXPECT_EQ(19u, h().call("flow_pointer_call", {0, 7, 12}));
    EXPECT_EQ(sx(uint32_t(-5)), h().call("flow_pointer_call", {1, 7, 12}));
    EXPECT_EQ(84u, h().call("flow_pointer_call", {5, 7, 12}));
    for (uint32_t seed : {1u, 0x9E3779B9u, 0xFFFFFFFFu}) {
        uint32_t hh = seed, sd = seed;
        for (int i = 0; i < 500; ++i) {
            // Setting the lowest bit keeps the multiplier odd and so never zero. The product needs
            // all 64 bits, because the next step folds its upper half into the lower.
            const uint64_t p = uint64_t(hh) * (sd | 1u);
            hh = uint32_t(p) ^ uint32_t(p >> 32);
            // Both the quotient and the remainder are taken from the value before the addition:
            // 100 becomes 100 + 14 + 9 = 123.
            hh += hh / 7u + hh % 13u;
            sd = sd * 69069u + 1u;
        }
        EXPECT_EQ(sx(hh), h().call("flow_muldiv", {seed, 500})) << seed;
    }
}

// Bytes, words and floats each go through a loop or a chain of compiled code, with the host
// working out the same values.
TEST_F(GuestModule, MemoryLoopsAndFloatCode) {
    uint8_t bytes[64];
    // The factor 37 is odd, so the 64 bytes are all different and a wrong address shows. Some have
    // the top bit set, such as 159 for i = 4, so a byte load that extends the sign would change
    // the checksum.
    for (int i = 0; i < 64; ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    std::memcpy(h().ram() + kIn, bytes, sizeof bytes);
    // The FNV-1a hash: the byte goes in by exclusive or first and the multiplication follows,
    // wrapping at 32 bits.
    uint32_t fnv = 2166136261u;
    for (uint8_t b : bytes)
        fnv = (fnv ^ b) * 16777619u;
    EXPECT_EQ(sx(fnv), h().call("flow_checksum", {kIn, 64}));

    h().call("flow_fill", {kOut, 16, 7});
    uint32_t seed = 7;
    for (int i = 0; i < 16; ++i) {
        // The seed advances before the comparison, so the first word stored is the successor of 7
        // and not 7 itself.
        seed = seed * 1103515245u + 12345u;
        EXPECT_EQ(seed, h().read32(kOut + 4 * i)) << i;
    }
    // The float argument and result travel in f12 and f0.
    const float x = 1.5f;
    // The call passes integer arguments, so the float is put into its register as raw bits before
    // it.
    std::memcpy(&h().ctx().f[12], &x, 4);
    h().call("flow_poly", {});
    // For x = 1.5 the steps are 0.75 + 1.25 = 2, then 3 - 3 = 0, then 0.125. The comparison allows
    // a few units in the last place, as the host rounds to nearest and the console truncates.
    EXPECT_FLOAT_EQ(((x * 0.5f + 1.25f) * x - 3.0f) * x + 0.125f, h().ctx().f[0]);
}

TEST_F(GuestModule, UnalignedAndQuadwordMemory) {
    uint8_t in[32];
    // The bytes run from 0xA0 to 0xBF, all different and all with the top bit set, so a byte from
    // the wrong place or a missing sign extension shows.
    for (int i = 0; i < 32; ++i)
        in[i] = uint8_t(0xA0 + i);
    std::memcpy(h().ram() + kIn, in, 32);
    uint64_t q;
    // The guest reads from 3 bytes past its base; memcpy lets the host do the same without a
    // misaligned access.
    std::memcpy(&q, in + 3, 8);
    EXPECT_EQ(q, h().call("t_ldl_ldr", {kIn}));
    uint32_t w;
    std::memcpy(&w, in + 3, 4);
    EXPECT_EQ(sx(w), h().call("t_lwl_lwr", {kIn}));
    // The byte extends to -96 and the halfword 0xA3A2 to -23646, so the sum is -23742.
    EXPECT_EQ(sx(uint32_t(int8_t(in[0]) + int16_t(in[2] | (in[3] << 8)))), h().call("t_lb_lh", {kIn}));

    // The area is cleared first, so that a store touching too many bytes can be seen beside the
    // eight it should write.
    std::memset(h().ram() + kOut, 0, 32);
    h().call("t_sdl_sdr", {kOut, 0x0102030405060708ull});
    uint64_t stored;
    std::memcpy(&stored, h().ram() + kOut + 3, 8);
    EXPECT_EQ(0x0102030405060708ull, stored);
    // Bytes 3 to 10 take the stored doubleword; the ones on either side, 2 and 11, must still be
    // zero.
    EXPECT_EQ(0, h().ram()[kOut + 2]);
    EXPECT_EQ(0, h().ram()[kOut + 11]);
    h().call("t_swl_swr", {kOut + 16, 0xCAFEBABE});
    std::memcpy(&w, h().ram() + kOut + 19, 4);
    EXPECT_EQ(0xCAFEBABEu, w);

    // LQ and SQ ignore the low four address bits.
    std::memset(h().ram() + kOut, 0, 32);
    // The call returns the upper half of the quadword, bytes 8 to 15 of the aligned block, and the
    // copy must hold the whole block from its start.
    std::memcpy(&q, in + 8, 8);
    EXPECT_EQ(q, h().call("t_lq_sq", {kIn, kOut}));
    EXPECT_EQ(0, std::memcmp(h().ram() + kOut, in, 16));

    // sc after ll stores its register and then sets it to 1, also inside a loop; alone it fails.
    EXPECT_EQ(3u, h().call("t_sc_loop", {kOut, 3}));
    EXPECT_EQ(1u, h().read32(kOut));
    EXPECT_EQ(0u, h().call("t_sc_alone", {kOut}));
    // The word is still the 1 that the loop stored, so this check depends on t_sc_loop having run
    // just before.
    EXPECT_EQ(1u, h().read32(kOut));

    // A word written into the program's code reaches the runtime.
    h().call("t_sw_code", {});
    // The list must hold this single write, so it also proves that none of the stores to plain RAM
    // earlier in this test went to the runtime.
    EXPECT_EQ(std::vector<uint32_t>{h().symbol("t_sw_code") + 0x40}, h().slow_writes);
}

// A run of accesses checked once: inside plain RDRAM it reads and writes in place; anywhere else (the
// scratchpad, the program's code, across the end of RDRAM, misaligned) every access goes to the runtime.
TEST_F(GuestModule, RunsOfAccessesLeaveTheFastPathWhole) {
    // This function's address serves as a place inside the program's code; the function itself is
    // not called here.
    const uint32_t code = h().symbol("t_sw_code");
    struct Case {
        uint32_t base;
        std::vector<uint32_t> slow; // the writes the runtime sees
    };
    // The run loads three words from its base and stores at base + 12 and base + 16, which gives
    // the listed addresses. From 0x01FFFFF8 the first two loads are still inside RDRAM, the third
    // is past its end, and both stores land at 0x02000004 and 0x02000008.
    const Case cases[] = {
        {kIn, {}},
        {0x70000100u, {0x7000010Cu, 0x70000110u}},
        {code, {code + 12, code + 16}},
        {0x01FFFFF8u, {0x02000004u, 0x02000008u}},
    };
    for (const Case& c : cases) {
        uint32_t words[3] = {0x1000, 0x200, 0x30};
        // Words are placed just where RAM exists; for the base near the end that is the first two.
        for (int i = 0; i < 3; ++i)
            if (c.base < ModuleHarness::kRamSize && c.base + 4 * i < ModuleHarness::kRamSize)
                h().write32(c.base + 4 * i, words[i]);
        if (c.base == 0x01FFFFF8u) words[2] = 0; // past RDRAM the runtime reads nothing
        // The scratchpad has 16 KiB, so the low 14 bits of the address give the place in it:
        // 0x70000100 is offset 0x100.
        if (c.base >= 0x70000000u)
            for (int i = 0; i < 3; ++i)
                std::memcpy(h().scratchpad() + (c.base & 0x3FFF) + 4 * i, &words[i], 4);
        h().slow_writes.clear();
        // The sum is 0x1230 when all three words are read and 0x1200 for the run across the end,
        // where the third reads as 0.
        EXPECT_EQ(uint64_t(words[0] + words[1] + words[2]), h().call("t_run", {c.base, 0xABCD}))
            << std::hex << c.base;
        EXPECT_EQ(c.slow, h().slow_writes) << std::hex << c.base;
        // The last store is read back where it falls in RAM, also for the base in the code: a
        // write sent to the runtime must still arrive. The scratchpad and the run across the end
        // fail this condition.
        if (c.base < ModuleHarness::kRamSize - 16) {
            EXPECT_EQ(0xABCDu, h().read32(c.base + 16)) << std::hex << c.base;
        }
    }
    // Misaligned, the first load raises the address error and nothing is stored.
    h().exceptions.clear();
    h().slow_writes.clear();
    // One exception is expected, not one for each access: the run has to stop at its first load.
    h().call("t_run", {kIn + 2, 0xABCD});
    EXPECT_EQ(std::vector<uint32_t>{4}, h().exceptions);
    EXPECT_TRUE(h().slow_writes.empty());
    // Loads above their base: a base just below 0 reaches RDRAM's first words through the runtime (in place,
    // the host address would start from the base's word, 4 GiB up); one up to RDRAM's end reads in place.
    for (uint32_t i = 0; i < 4; ++i) {
        // Every word is a different single bit, so a sum names the two words it came from: bases
        // -8 and -4 must give 0x100 + 0x200 and 0x200 + 0x400.
        h().write32(4 * i, 0x100 << i);
        h().write32(ModuleHarness::kRamSize - 16 + 4 * i, 0x10000 << i);
    }
    h().exceptions.clear();
    // The loads are at base + 8 and base + 12, so the last base reaches the final two words of
    // RDRAM and stays on the fast path.
    for (const uint32_t base : {uint32_t(-8), uint32_t(-4), 0u, kIn, ModuleHarness::kRamSize - 16}) {
        // The sum wraps at 32 bits as the guest's address does: -8 leads to address 0 and -4 to
        // address 4.
        const uint32_t a = base + 8;
        const uint32_t expect = (a < ModuleHarness::kRamSize ? h().read32(a) : 0) +
                                (a + 4 < ModuleHarness::kRamSize ? h().read32(a + 4) : 0);
        // The base goes in sign-extended, as the guest's registers hold an address like
        // 0xFFFFFFF8.
        EXPECT_EQ(uint64_t(int64_t(int32_t(expect))), h().call("t_run_above", {uint64_t(int64_t(int32_t(base)))}))
            << std::hex << base;
    }
    EXPECT_TRUE(h().exceptions.empty());
}

// A base summed or stepped from words that the generated code knows to fit 32 bits needs no truncation; one
// that may carry past them wraps, as the console's address does.
TEST_F(GuestModule, RunsOffASumThatCarriesPast32BitsReadTheWrappedAddress) {
    // The address is the low halfword of the argument moved up 16 bits and doubled. 0x0010 gives
    // 0x00200000 without a carry; 0x8010 gives 0x100200000, which wraps to the same place, and
    // 0x8000 wraps to 0.
    for (const uint32_t a0 : {0x0010u, 0x8000u, 0x8010u, 0x18008u}) {
        const uint32_t base = ((a0 & 0xFFFF) << 16) * 2;
        h().write32(base, 0x1234);
        h().write32(base + 4, 0x5600);
        // The two words add up to 0x6834, and a count of 3 takes them in six times.
        EXPECT_EQ(6 * 0x6834u, static_cast<uint32_t>(h().call("t_wrapped_run", {a0, 3}))) << std::hex << a0;
    }
    // A word of all 32 bits known plus a step: past 2^32 it wraps round.
    h().write32(0x8, 0x1234);
    h().write32(0xC, 0x5600);
    h().write32(kIn + 16, 0x111);
    h().write32(kIn + 20, 0x2200);
    // The halves make 0xFFFFFFF8, and the step of 16 carries it past 2^32 to address 8, where the
    // words were placed.
    EXPECT_EQ(3 * 0x6834u, static_cast<uint32_t>(h().call("t_wrapped_step", {0xFFFF, 0xFFF8, 3})));
    // The same function without a carry: the step leads to kIn + 16, so a fix for the wrapped
    // address must not disturb the ordinary one.
    EXPECT_EQ(3 * 0x2311u, static_cast<uint32_t>(h().call("t_wrapped_step", {kIn >> 16, kIn & 0xFFFF, 3})));
}

// A running sum keeps its register in a local across the loop, also through results that clamp, flush to
// zero or come from the slow paths; each step must give what the operations give one by one.
TEST_F(GuestModule, FloatChainsInLoopsMatchTheOperationsOneByOne) {
    // Bit patterns rather than floats, since some of these have exponent 255 or are denormals,
    // which host floats would read differently.
    struct Case {
        uint32_t multiplier;
        std::vector<uint32_t> values;
    };
    const Case cases[] = {
        {0x3F000000, {0x3F800000, 0x40000000, 0xC0400000, 0x3E800000, 0x41200000}}, // ordinary
        {0x40800000, {0x7F000000, 0x3F800000, 0x7F7FFFFF, 0xBF800000, 0x7F800000}}, // up to the clamp
        {0x00800000, {0x00800000, 0x00000001, 0x80800000, 0x00400000, 0x3F800000}}, // down to zero
        {0x3F800000, {0x4B800000, 0x3F800000, 0x33800000, 0xCB800000, 0x80000000}}, // wide gaps, cancellation
        {0xBF800000, {0x7F800000, 0xFF800000, 0x7FFFFFFF, 0x00000000, 0x80000000}}, // exponent 255 as numbers
    };
    for (const Case& c : cases) {
        uint32_t expect = 0;
        for (size_t i = 0; i < c.values.size(); ++i) {
            h().write32(kIn + 4 * uint32_t(i), c.values[i]);
            // Each step is the running sum times the multiplier plus the next value, rounded and
            // clamped after both operations. The ordinary case runs 1, 2.5, -1.75, -0.625, 9.6875.
            expect = kiro_guest::fpu_add(kiro_guest::fpu_mul(expect, c.multiplier), c.values[i]);
        }
        // The bits are compared, so a zero of the wrong sign or a result one step below the clamp
        // fails.
        EXPECT_EQ(expect, uint32_t(h().call("t_float_chain", {kIn, c.values.size(), c.multiplier})))
            << std::hex << c.multiplier;
    }
}

// The second argument is the Status value to return with: 0x2 is EXL and 0x4 is ERL. With both
// set, ERL's return address is used first, and the results 1 and 2 tell which one was taken.
TEST_F(GuestModule, EretReturnsThroughTheLevelThatIsSet) {
    EXPECT_EQ(1u, h().call("t_eret", {0, 0x2}));
    EXPECT_EQ(0u, h().ctx().cop0_status);
    EXPECT_EQ(2u, h().call("t_eret", {0, 0x6}));
    EXPECT_EQ(0x2u, h().ctx().cop0_status); // ERL cleared, EXL left
}

TEST_F(GuestModule, JumpsAcrossFunctionsTablesAndSlotTargets) {
    EXPECT_EQ(6u, h().call("t_jump_into", {}));
    EXPECT_EQ(105u, h().call("t_jump_host", {}));
    // Each index of the jump table has its own result, so a jump through the wrong entry cannot
    // pass.
    EXPECT_EQ(10u, h().call("t_table", {0}));
    EXPECT_EQ(20u, h().call("t_table", {1}));
    EXPECT_EQ(30u, h().call("t_table", {2}));
    EXPECT_EQ(101u, h().call("t_slot_target", {0}));
    EXPECT_EQ(1u, h().call("t_slot_target", {1}));
}

TEST_F(GuestModule, AFaultInADelaySlotNamesTheBranch) {
    h().call("t_ds_fault", {kIn});
    EXPECT_EQ(std::vector<uint32_t>{4}, h().exceptions);
    // The fault is in the slot, yet the saved address is the branch's and bit 31 of Cause says so.
    // Resuming at the slot itself would lose the branch.
    EXPECT_EQ(h().symbol("t_ds_fault"), h().ctx().cop0_epc);
    EXPECT_NE(0u, h().ctx().cop0_cause & 0x80000000u) << "Cause.BD";
}

TEST_F(GuestModule, FunctionsNamedLikeHostHandlersCallThem) {
    // The fixture's SetUp leaves this log alone, so calls from earlier tests have to be dropped
    // here.
    h().generated_calls.clear();
    const uint64_t v0 = h().call("sceCdInit", {});
    // An assertion, because the next line reads the first element.
    ASSERT_EQ(1u, h().generated_calls.size());
    // Slot numbers count the fixed host functions first and the generated ones after them, so the
    // fixed count comes off before looking up the name.
    const uint32_t slot = h().generated_calls[0];
    EXPECT_STREQ("sceCdInit", kGeneratedHostFunctionNames[slot - kFixedHostFunctionCount]);
    // The harness answers with a value that depends on the slot, which shows that this handler ran
    // and that its result reached the guest's v0.
    EXPECT_EQ(0x600Du + slot - kFixedHostFunctionCount, v0);
}

TEST_F(GuestModule, Ctc2ToCmsar1StartsVu1ThroughTheHost) {
    h().generated_calls.clear();
    h().call("v_ctc2_cmsar1", {0x12345});
    EXPECT_EQ(std::vector<uint32_t>{kHostSlot_Vu1Start}, h().generated_calls);
    EXPECT_EQ(0x2345u, h().ctx().vu1_cmsar1) << "the start address keeps the low 16 bits";
    EXPECT_STREQ("", kGeneratedHostFunctionNames[kHostSlot_Vu1Start - kFixedHostFunctionCount])
        << "no guest function binds to the host's own entry by name";
}

TEST_F(GuestModule, SyscallsGoThroughTheTrapAndContinue) {
    // The result shows that the guest went on after the trap, and the log below shows which
    // syscall number the host saw.
    EXPECT_EQ(0x5Du, h().call("t_syscall", {}));
    EXPECT_EQ(std::vector<uint32_t>{60}, h().syscalls);
}

// Word 0 is the lowest in memory and in the register, so the lanes in the tables below count up
// from the low end.
struct Quad {
    uint32_t w[4];
};
Quad quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return {{a, b, c, d}};
}

// Results come from lane-by-lane host code for the arithmetic and from lists of byte positions for
// the shuffles.
TEST_F(GuestModule, MultimediaInstructions) {
    // The values sit at lane limits: 0x7FFFFFFF + 1 wraps as a word, and 0x8000 - 1 has to
    // saturate as a halfword.
    const Quad s = quad(0x7FFFFFFF, 0x80008000, 0x00FF7F01, 0x12345678);
    const Quad t = quad(0x00000001, 0x80010001, 0x01017F80, 0xFFFFFFFF);
    // The operands go to kIn and kIn + 16 and the result is read from kOut; the third argument is
    // used by the funnel shifts for their byte count.
    auto run = [&](const char* name, const Quad& rs, const Quad& rt, uint64_t a2 = 0) {
        std::memcpy(h().ram() + kIn, &rs, 16);
        std::memcpy(h().ram() + kIn + 16, &rt, 16);
        h().call(name, {kIn, kOut, a2});
        Quad r;
        std::memcpy(&r, h().ram() + kOut, 16);
        return r;
    };
    // Halfwords are copied out and back with memcpy, which avoids reading the words through a
    // pointer of another type.
    auto lanes16 = [](const Quad& a, const Quad& b, const std::function<uint16_t(int16_t, int16_t)>& f) {
        Quad r;
        for (int i = 0; i < 8; ++i) {
            int16_t x, y;
            std::memcpy(&x, reinterpret_cast<const uint8_t*>(a.w) + 2 * i, 2);
            std::memcpy(&y, reinterpret_cast<const uint8_t*>(b.w) + 2 * i, 2);
            const uint16_t v = f(x, y);
            std::memcpy(reinterpret_cast<uint8_t*>(r.w) + 2 * i, &v, 2);
        }
        return r;
    };
    auto lanes8 = [](const Quad& a, const Quad& b, const std::function<uint8_t(uint8_t, uint8_t)>& f) {
        Quad r;
        for (int i = 0; i < 16; ++i)
            reinterpret_cast<uint8_t*>(r.w)[i] =
                f(reinterpret_cast<const uint8_t*>(a.w)[i], reinterpret_cast<const uint8_t*>(b.w)[i]);
        return r;
    };
    auto lanes32 = [](const Quad& a, const Quad& b, const std::function<uint32_t(uint32_t, uint32_t)>& f) {
        Quad r;
        for (int i = 0; i < 4; ++i)
            r.w[i] = f(a.w[i], b.w[i]);
        return r;
    };
    // Picks bytes: index < 16 from rt, 16 and up from rs.
    auto pick8 = [](const Quad& a, const Quad& b, const std::array<int, 16>& from) {
        // The list gives the source of each result byte from the lowest up, so the one for m_ppacb
        // takes the even bytes of rt and then those of rs.
        Quad r;
        for (int i = 0; i < 16; ++i)
            reinterpret_cast<uint8_t*>(r.w)[i] = from[i] < 16
                                                     ? reinterpret_cast<const uint8_t*>(b.w)[from[i]]
                                                     : reinterpret_cast<const uint8_t*>(a.w)[from[i] - 16];
        return r;
    };
    struct Case {
        const char* name;
        Quad expect;
    };
    // Instructions with one source operand get t in both places. For the variable word shifts
    // words 0 and 2 are shifted and the word above each is its sign: 0x7FFFFFFF shifted left by 1
    // is 0xFFFFFFFE, so the word above it is all ones.
    const Case cases[] = {
        {"m_paddw", lanes32(s, t, [](uint32_t a, uint32_t b) { return a + b; })},
        {"m_psubsh", lanes16(s, t,
                             [](int16_t a, int16_t b) {
                                 // The difference is formed as an int, so -32768 - 1 is held as
                                 // -32769 and can then be clamped to -32768.
                                 const int v = a - b;
                                 return uint16_t(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
                             })},
        {"m_paddub", lanes8(s, t, [](uint8_t a, uint8_t b) { return uint8_t(a + b > 255 ? 255 : a + b); })},
        {"m_pcgtb",
         lanes8(s, t, [](uint8_t a, uint8_t b) { return uint8_t(int8_t(a) > int8_t(b) ? 0xFF : 0); })},
        {"m_pmaxh", lanes16(s, t, [](int16_t a, int16_t b) { return uint16_t(a > b ? a : b); })},
        {"m_pextlw", quad(t.w[0], s.w[0], t.w[1], s.w[1])},
        {"m_ppacb", pick8(s, t, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30})},
        {"m_pcpyud", quad(s.w[2], s.w[3], t.w[2], t.w[3])},
        {"m_pcpyld", quad(t.w[0], t.w[1], s.w[0], s.w[1])},
        {"m_pinth", pick8(s, t, {0, 1, 24, 25, 2, 3, 26, 27, 4, 5, 28, 29, 6, 7, 30, 31})},
        {"m_pand", lanes32(s, t, [](uint32_t a, uint32_t b) { return a & b; })},
        {"m_pnor", lanes32(s, t, [](uint32_t a, uint32_t b) { return ~(a | b); })},
        // "psllvw rd, rt, rs": the first operand register is rt, shifted by the second.
        {"m_psllvw", quad(s.w[0] << (t.w[0] & 31), (s.w[0] << (t.w[0] & 31)) & 0x80000000 ? ~0u : 0,
                          s.w[2] << (t.w[2] & 31), (s.w[2] << (t.w[2] & 31)) & 0x80000000 ? ~0u : 0)},
        {"m_psravw", quad(uint32_t(int32_t(s.w[0]) >> (t.w[0] & 31)), int32_t(s.w[0]) < 0 ? ~0u : 0,
                          uint32_t(int32_t(s.w[2]) >> (t.w[2] & 31)), int32_t(s.w[2]) < 0 ? ~0u : 0)},
        {"m_pabsw", lanes32(t, t,
                            [](uint32_t a, uint32_t) {
                                const int32_t v = int32_t(a);
                                // The smallest word is tested first, since its negation does not
                                // fit 32 bits; it saturates to the largest.
                                return uint32_t(v == INT32_MIN ? INT32_MAX : v < 0 ? -v : v);
                            })},
        {"m_prot3w", quad(t.w[1], t.w[2], t.w[0], t.w[3])},
        {"m_psraw3", lanes32(t, t, [](uint32_t a, uint32_t) { return uint32_t(int32_t(a) >> 3); })},
        {"m_ppach", pick8(s, t, {0, 1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 21, 24, 25, 28, 29})},
        {"m_pextub", pick8(s, t, {8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31})},
        {"m_pinteh", pick8(s, t, {0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29})},
        {"m_padsbh", lanes16(s, t, [](int16_t, int16_t) { return uint16_t(0); })}, // replaced below
        {"m_pexeh", pick8(t, t, {4, 5, 2, 3, 0, 1, 6, 7, 12, 13, 10, 11, 8, 9, 14, 15})},
        {"m_prevh", pick8(t, t, {6, 7, 4, 5, 2, 3, 0, 1, 14, 15, 12, 13, 10, 11, 8, 9})},
        {"m_pexcw", quad(t.w[0], t.w[2], t.w[1], t.w[3])},
        {"m_pcpyh", pick8(t, t, {0, 1, 0, 1, 0, 1, 0, 1, 8, 9, 8, 9, 8, 9, 8, 9})},
        {"m_pexch", pick8(t, t, {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15})},
    };
    // The case is taken by value because the expectation for m_padsbh is filled in here.
    for (Case c : cases) {
        if (std::string(c.name) == "m_padsbh") {
            // Halfwords 0-3 subtract, 4-7 add.
            Quad sub = lanes16(s, t, [](int16_t a, int16_t b) { return uint16_t(a - b); });
            Quad add = lanes16(s, t, [](int16_t a, int16_t b) { return uint16_t(a + b); });
            c.expect = quad(sub.w[0], sub.w[1], add.w[2], add.w[3]);
        }
        const Quad r = run(c.name, s, t);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expect.w[i], r.w[i]) << c.name << " word " << i;
    }
    // PLZCW counts the leading bits equal to the sign, less one, in the low two words.
    {
        // The word 1 has 31 leading zeros, which gives 30; 0xFFFF0000 has 16 leading ones, which
        // gives 15.
        const Quad r = run("m_plzcw", quad(0x00000001, 0xFFFF0000, 0, 0), t);
        EXPECT_EQ(30u, r.w[0]);
        EXPECT_EQ(15u, r.w[1]);
    }
    // QFSRV funnels rs:rt right by the byte count MTSAB set. MTSA keeps only four bits of the count: 16 acts
    // as 0, 17 as 1.
    auto funnel = [&](const char* name, uint32_t sa, uint32_t bytes) {
        // The expectation lays rt below rs in 32 bytes and takes 16 from the byte count up: for 5
        // that is rt's bytes 5 to 15, then rs's bytes 0 to 4. The count must not pass 16, or the
        // copy would leave the buffer.
        const Quad r = run(name, s, t, sa);
        uint8_t both[32], expect[16];
        std::memcpy(both, t.w, 16);
        std::memcpy(both + 16, s.w, 16);
        std::memcpy(expect, both + bytes, 16);
        EXPECT_EQ(0, std::memcmp(expect, r.w, 16)) << name << " sa " << sa;
    };
    for (uint32_t shift = 0; shift < 16; shift += 5)
        funnel("m_qfsrv", shift, shift);
    funnel("m_qfsrv_mtsa", 5, 5);
    funnel("m_qfsrv_mtsa", 16, 0);
    funnel("m_qfsrv_mtsa", 17, 1);
    // PMULTW: the two even-word products land in LO/HI sign-extended, rd holds both halves.
    {
        // This one is called directly, as it stores three quadwords: LO at kOut, HI 16 bytes on
        // and rd 32 bytes on.
        std::memcpy(h().ram() + kIn, &s, 16);
        std::memcpy(h().ram() + kIn + 16, &t, 16);
        h().call("m_pmultw", {kIn, kOut});
        int64_t lo[2], hi[2];
        uint32_t rd[4];
        std::memcpy(lo, h().ram() + kOut, 16);
        std::memcpy(hi, h().ram() + kOut + 16, 16);
        std::memcpy(rd, h().ram() + kOut + 32, 16);
        // Words 0 and 2 are multiplied as signed 64-bit products. The first is 0x7FFFFFFF * 1, so
        // its LO part is 0x7FFFFFFF and its HI part is 0.
        const int64_t p0 = int64_t(int32_t(s.w[0])) * int32_t(t.w[0]),
                      p1 = int64_t(int32_t(s.w[2])) * int32_t(t.w[2]);
        EXPECT_EQ(int64_t(int32_t(uint32_t(p0))), lo[0]);
        EXPECT_EQ(int64_t(int32_t(uint32_t(uint64_t(p0) >> 32))), hi[0]);
        EXPECT_EQ(int64_t(int32_t(uint32_t(p1))), lo[1]);
        EXPECT_EQ(uint32_t(p1), rd[2]);
        EXPECT_EQ(uint32_t(uint64_t(p1) >> 32), rd[3]);
    }
    // PMFHL.SLW saturates each HI:LO doubleword pair to a signed word.
    {
        // The first pair has a nonzero upper word and so is too large for a signed word, which
        // makes it saturate; the second is all ones, or -1, and passes unchanged.
        const Quad r =
            run("m_pmfhl_slw", quad(0x00000005, 0, 0xFFFFFFFF, 0), quad(0x00000001, 0, 0xFFFFFFFF, 0));
        int64_t d[2];
        std::memcpy(d, r.w, 16);
        EXPECT_EQ(INT32_MAX, d[0]);
        EXPECT_EQ(-1, d[1]);
    }
}

TEST_F(GuestModule, FloatingPointFollowsTheConsole) {
    struct Case {
        const char* name;
        uint32_t a, b, c, expect;
    };
    // There is no infinity or NaN: results too large, and 1 divided by 0, become the largest value
    // 0x7FFFFFFF. Conversion to a word truncates, so -3.5 gives -3, and clamps at the largest
    // word. The maximum of -0 and +0 must be +0.
    const Case cases[] = {
        {"f_add", 0x7F800000, 0x7F800000, 0,
         0x7FFFFFFF}, // hardware: exponent 255 is a number, the sum clamps
        {"f_add", 0x7FFFFFFF, 0xFFFFFFFF, 0, 0x00000000},
        {"f_add", 0x3F800000, 0x3F800000, 0, 0x40000000},
        {"f_sub", 0x40400000, 0x3F800000, 0, 0x40000000},
        {"f_mul", 0x7F000000, 0x40800000, 0, 0x7FFFFFFF},
        {"f_mul", 0x00000001, 0x3F800000, 0, 0x00000000}, // denormals are zero
        {"f_div", 0x3F800000, 0x00000000, 0, 0x7FFFFFFF},
        {"f_max", 0x80000000, 0x00000000, 0, 0x00000000},
        {"f_min", 0xBF800000, 0x3F800000, 0, 0xBF800000},
        {"f_madd", 0x40000000, 0x40400000, 0x3F800000, 0x40E00000}, // acc 1*1, then acc + 2*3
        {"f_cvt_w_s", 0xC0600000, 0, 0, 0xFFFFFFFD},
        {"f_cvt_w_s", 0x7F800000, 0, 0, 0x7FFFFFFF},
        {"f_cvt_s_w", 0xFFFFFFF9, 0, 0, 0xC0E00000},
        {"f_lt_branch", 0xBF800000, 0x3F800000, 0, 1},
        {"f_lt_branch", 0x3F800000, 0x3F800000, 0, 0},
    };
    // The low 32 bits are compared as a pattern, so signs of zero count and the sign extension of
    // the result register does not.
    for (const Case& c : cases)
        EXPECT_EQ(c.expect, uint32_t(h().call(c.name, {c.a, c.b, c.c}))) << c.name << " " << std::hex << c.a;
}

TEST_F(GuestModule, Vu0MacroMode) {
    const float v1[4] = {1.0f, 2.0f, 3.0f, 4.0f}, v2[4] = {0.5f, -1.0f, 8.0f, 2.0f};
    std::memcpy(h().ram() + kIn, v1, 16);
    std::memcpy(h().ram() + kIn + 16, v2, 16);
    h().call("v_vadd_xyz", {kIn, kOut});
    float r[4];
    std::memcpy(r, h().ram() + kOut, 16);
    EXPECT_FLOAT_EQ(1.5f, r[0]);
    EXPECT_FLOAT_EQ(1.0f, r[1]);
    EXPECT_FLOAT_EQ(11.0f, r[2]);
    EXPECT_FLOAT_EQ(0.0f, r[3]) << "w is not in the destination mask";
    h().call("v_vmulbc", {kIn, kOut});
    std::memcpy(r, h().ram() + kOut, 16);
    // The factor is the w of the second vector, 2.0, applied to all four lanes.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v1[i] * 2.0f, r[i]);
    EXPECT_EQ(0x1235u, h().call("v_viadd", {0x1234, 1}));
    EXPECT_EQ(0xFFFFu, h().call("v_viadd", {0xFFFF0000, 0xFFFF})) << "VI registers hold 16 bits";
    EXPECT_EQ(0x100u, h().call("v_vcallms", {})) << "VCALLMS hands its start address to the runtime";
    // x and z become zero, y negative: MAC zero bits x (3) and z (1), sign bit y (6); status Z, S and sticky.
    const float a[4] = {1.0f, 2.0f, 3.0f, 4.0f}, b[4] = {1.0f, 3.0f, 3.0f, 0.0f};
    std::memcpy(h().ram() + kIn, a, 16);
    std::memcpy(h().ram() + kIn + 16, b, 16);
    // The sticky status bits keep what earlier operations set, so they are cleared for the exact
    // value below.
    h().ctx().vu0_status = 0;
    EXPECT_EQ(0x4Au, h().call("v_flags", {kIn}));
    // 0xC3 is the zero and sign bits (0 and 1) together with their sticky copies (6 and 7).
    EXPECT_EQ(0xC3u, h().ctx().r[3].uw[0]);
}

TEST_F(GuestModule, Vu0ConversionsDivisionAndCrossProducts) {
    const float v1[4] = {3.0f, -2.0f, 5.0f, 1.0f}, v2[4] = {0.5f, 4.0f, -1.5f, 2.5f};
    const int32_t ints[4] = {16, -40, 1, 0x7FFFFFF0};
    std::memcpy(h().ram() + kIn, v1, 16);
    std::memcpy(h().ram() + kIn + 16, v2, 16);
    std::memcpy(h().ram() + kIn + 32, ints, 16);
    // One call does six operations, each leaving a vector at kOut in the order of the rows of r,
    // and returns the clip flags.
    const uint32_t clip = uint32_t(h().call("v_misc", {kIn, kOut}));
    float r[6][4];
    std::memcpy(r, h().ram() + kOut, sizeof r);
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(float(ints[i]) / 16.0f, r[0][i]) << "itof4 " << i;
    int32_t q[4];
    // This row holds integers, so its bits are copied out instead of being read as floats.
    std::memcpy(q, r[1], 16);
    // Rounding down would turn -1.5 into -2, so the third lane tells truncation from it.
    const int32_t ftoi[4] = {0, 4, -1, 2}; // truncation toward zero
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(ftoi[i], q[i]) << "ftoi0 " << i;
    // The quotient is 3 / 4 = 0.75 and scales the whole first vector: 2.25, -1.5, 3.75, 0.75.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v1[i] * (v1[0] / v2[1]), r[2][i]) << "mulq " << i;
    // Each lane takes the one above it, and w takes x.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v1[(i + 1) & 3], r[3][i]) << "mr32 " << i;
    // The first vector crossed with the second: (3 - 20, 2.5 + 4.5, 12 + 1) = (-17, 7, 13).
    const float cross[3] = {v1[1] * v2[2] - v1[2] * v2[1], v1[2] * v2[0] - v1[0] * v2[2],
                            v1[0] * v2[1] - v1[1] * v2[0]};
    for (int i = 0; i < 3; ++i)
        EXPECT_FLOAT_EQ(cross[i], r[4][i]) << "opmula/opmsub " << i;
    EXPECT_FLOAT_EQ(0.0f, r[4][3]);
    // The accumulator takes the vector times 0.5 and the second step adds it times 4, so x is 1.5
    // + 12 = 13.5.
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(v1[i] * v2[0] + v1[i] * v2[1], r[5][i]) << "mula/madd " << i;
    // |w| = 2.5: x = 3 and z = 5 lie above +w (bits 0 and 4), y = -2 inside.
    EXPECT_EQ(0x11u, clip);
}

} // namespace
