// The translator's decoder: mnemonics and fields of MIPS I words, branch targets and the registers read.
#include "iop/translator/iop_instruction.h"

#include <gtest/gtest.h>

namespace kiro::iop {
namespace {

struct DecodeCase {
    uint32_t word;
    const char* mnemonic;
};

TEST(IopDecoder, NamesEveryKnownEncodingAndCallsTheRestBad) {
    const DecodeCase cases[] = {
        {0x00000000, "sll"},     {0x00A41021, "addu"},    {0x0082082A, "slt"},  {0x03E00008, "jr"},
        {0x0040F809, "jalr"},    {0x0000000C, "syscall"}, {0x0000000D, "break"}, {0x00850018, "mult"},
        {0x0085001B, "divu"},    {0x00001010, "mfhi"},    {0x00400013, "mtlo"},  {0x00A41027, "nor"},
        {0x04400003, "bltz"},    {0x04410003, "bgez"},    {0x04500003, "bltzal"}, {0x04510003, "bgezal"},
        {0x08000100, "j"},       {0x0C000100, "jal"},     {0x1440FFFB, "bne"},   {0x10000001, "beq"},
        {0x18400001, "blez"},    {0x1C400001, "bgtz"},    {0x20420001, "addi"},  {0x2442FFFF, "addiu"},
        {0x28420001, "slti"},    {0x2C42FFFF, "sltiu"},   {0x30428000, "andi"},  {0x34428000, "ori"},
        {0x38420001, "xori"},    {0x3C028000, "lui"},     {0x80820000, "lb"},    {0x84820000, "lh"},
        {0x8C820000, "lw"},      {0x90820000, "lbu"},     {0x94820000, "lhu"},   {0xA0820000, "sb"},
        {0xA4820000, "sh"},      {0xAC820000, "sw"},
        // Outside the vocabulary: unknown funct and rt, coprocessors, unaligned accesses, opcode 63.
        {0xFFFFFFFF, "bad"},     {0x00000001, "bad"},     {0x04420000, "bad"},   {0x40000000, "bad"},
        {0x44000000, "bad"},     {0x48000000, "bad"},     {0x4C000000, "bad"},   {0x88820000, "bad"},
        {0x98820000, "bad"},     {0xA8820000, "bad"},     {0xB8820000, "bad"},
    };
    for (const DecodeCase& c : cases)
        EXPECT_EQ(decode_instruction(0x1000, c.word).mnemonic, c.mnemonic) << std::hex << c.word;
}

TEST(IopDecoder, FillsEveryFieldWhateverTheFormat) {
    const IopInstruction zero = decode_instruction(0x6E000, 0);
    EXPECT_EQ(zero.address, 0x6E000u);
    EXPECT_EQ(zero.rs + zero.rt + zero.rd + zero.sa + zero.uimm, 0u);
    EXPECT_EQ(zero.simm, 0);
    const IopInstruction j = decode_instruction(0, 0x0BFFFFFF); // a j still has its register fields
    EXPECT_EQ(j.rs, 31u);
    EXPECT_EQ(j.rt, 31u);
    EXPECT_EQ(j.rd, 31u);
    EXPECT_EQ(j.sa, 31u);
    const IopInstruction m1 = decode_instruction(0, 0x2442FFFF);
    EXPECT_EQ(m1.uimm, 65535u);
    EXPECT_EQ(m1.simm, -1);
}

struct TargetCase {
    uint32_t address, word;
    bool found;
    uint32_t target;
};

TEST(IopDecoder, StaticTargetsOfBranchesAndJumpsOnly) {
    const TargetCase cases[] = {
        {0x12A50, 0x1440FFFB, true, 0x12A40},      // bne back
        {0x0FFFFFFC, 0x08000004, true, 0x10000010}, // j in the region of its delay slot
        {0x1000, 0x0C000100, true, 0x400},          // jal
        {0xFFFFFFF8, 0x10000001, true, 0x0},        // wraps
        {0x1000, 0x03E00008, false, 0},             // jr
        {0x1000, 0x0040F809, false, 0},             // jalr
        {0x1000, 0x24420001, false, 0},
    };
    for (const TargetCase& c : cases) {
        const StaticTarget t = static_branch_target(decode_instruction(c.address, c.word));
        EXPECT_EQ(t.found, c.found) << std::hex << c.word;
        if (c.found) {
            EXPECT_EQ(t.target, c.target) << std::hex << c.word;
        }
    }
}

TEST(IopDecoder, ControlTransfersAndLoads) {
    for (const uint32_t w : {0x08000000u, 0x0C000000u, 0x03E00008u, 0x0040F809u, 0x10000000u, 0x04500000u})
        EXPECT_TRUE(is_control_transfer(decode_instruction(0, w))) << std::hex << w;
    for (const uint32_t w : {0x0000000Cu, 0x0000000Du, 0xFFFFFFFFu, 0x24420001u})
        EXPECT_FALSE(is_control_transfer(decode_instruction(0, w))) << std::hex << w;
    // lb, lbu, lh, lhu, lw load; sw, lui, lwl (which the translator leaves to the interpreter) and bad do not.
    for (const uint32_t w : {0x80820000u, 0x90820000u, 0x84820000u, 0x94820000u, 0x8C820000u})
        EXPECT_TRUE(is_load(decode_instruction(0, w))) << std::hex << w;
    for (const uint32_t w : {0xAC820000u, 0x3C028000u, 0x88820000u, 0xFFFFFFFFu})
        EXPECT_FALSE(is_load(decode_instruction(0, w))) << std::hex << w;
}

struct MaskCase {
    uint32_t word;
    uint32_t mask;
};

TEST(IopDecoder, RegistersReadNeverIncludeZero) {
    const MaskCase cases[] = {
        {0x00051021, 0x20},       // addu v0, zero, a1
        {0xAFBF0010, 0xA0000000}, // sw ra, 16(sp)
        {0x00041080, 0x10},       // sll v0, a0, 2: rt only
        {0x8C820000, 0x10},       // lw v0, 0(a0): the base only
        {0x3C028000, 0},          // lui
        {0x00001010, 0},          // mfhi
        {0x0C000100, 0},          // jal
        {0x03E00008, 0x80000000}, // jr ra
        {0x10850003, 0x30},       // beq a0, a1
        {0x18800003, 0x10},       // blez a0
        {0x0085001A, 0x30},       // div a0, a1
        {0x0000000D, 0},          // break
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(registers_read_mask(decode_instruction(0, c.word)), c.mask) << std::hex << c.word;
}

} // namespace
} // namespace kiro::iop
