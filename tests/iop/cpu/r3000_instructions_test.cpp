// The R3000 instruction table: each row is found again from a word of its encoding, and the words around
// the rows are no instruction.
#include "iop/cpu/r3000_instructions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kiro::iop {
namespace {

// A word whose interpreter index is kind (rfe also needs its function field).
uint32_t word_of(uint16_t kind) {
    if (kind >= 0xC0) return 16u << 26 | uint32_t(kind - 0xC0) << 21 | (kind == 0xD0 ? 0x10u : 0u);
    if (kind >= 0x80) return 1u << 26 | uint32_t(kind - 0x80) << 16;
    if (kind >= 0x40) return uint32_t(kind - 0x40);
    return uint32_t(kind) << 26;
}

TEST(R3000Instructions, EveryRowIsFoundFromItsEncodingAndNamedOnce) {
    std::set<std::string> names;
    int rows = 0;
    for (uint16_t kind = 0; kind < 0x100; ++kind) {
        const R3000Facts& f = kR3000Facts[kind];
        // Opcodes 0, 1 and 16 name the groups, and REGIMM's rt has five bits: no word has these indices.
        if (iop_instruction_kind(word_of(kind)) != kind) {
            EXPECT_TRUE(f.mnemonic.empty()) << std::hex << kind;
            continue;
        }
        if (f.mnemonic.empty()) {
            EXPECT_EQ(r3000_op(word_of(kind)), R3000Op::Bad) << std::hex << kind;
            continue;
        }
        ++rows;
        EXPECT_EQ(r3000_op(word_of(kind)), R3000Op(kind)) << f.mnemonic;
        EXPECT_TRUE(names.insert(std::string(f.mnemonic)).second) << f.mnemonic;
        // Every branch and jump has a delay slot, every load a load delay, and nothing else does.
        const bool transfer = f.flow != R3000Flow::Next && f.flow != R3000Flow::Exception &&
                              f.flow != R3000Flow::ExceptionEnd;
        EXPECT_EQ(f.delay == R3000Delay::Branch, transfer) << f.mnemonic;
        if (r3000_is_load(f.access)) {
            EXPECT_EQ(f.delay, R3000Delay::Load) << f.mnemonic;
        }
        if (r3000_is_store(f.access)) {
            EXPECT_EQ(f.writes, r3000_reg::None) << f.mnemonic;
        }
    }
    EXPECT_EQ(rows, 61);
}

TEST(R3000Instructions, CoprocessorZeroKnowsOnlyItsMovesAndRfe) {
    EXPECT_EQ(r3000_op(0x40026000), R3000Op::MFC0); // mfc0 v0, $12
    EXPECT_EQ(r3000_op(0x40826000), R3000Op::MTC0);
    EXPECT_EQ(r3000_op(0x42000010), R3000Op::RFE);
    EXPECT_EQ(r3000_op(0x42000001), R3000Op::Bad); // another CO function: no R3000 instruction
    EXPECT_EQ(r3000_op(0x44000000), R3000Op::Bad); // coprocessor 1
}

} // namespace
} // namespace kiro::iop
