// Function and block analysis and the hazard checks, on small images laid out word by word.
#include "iop/translator/iop_hazard_checks.h"
#include "iop/translator/iop_module_analysis.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiro::iop {
namespace {

constexpr uint32_t kBase = 0x6E000;
constexpr uint32_t kJrRa = 0x03E00008, kNop = 0;

// Places code at the base and makes it the whole code range, so data lies in the image but outside
// that range. dataAt is a byte offset from the base and must be past the code, or the copy
// overwrites it.
IopModuleAnalysis analyse(const std::vector<uint32_t>& code, const std::vector<uint32_t>& data = {},
                          uint32_t dataAt = 0) {
    std::vector<uint8_t> image(0x20000, 0);
    std::memcpy(image.data(), code.data(), 4 * code.size());
    if (!data.empty()) std::memcpy(image.data() + dataAt, data.data(), 4 * data.size());
    return IopModuleAnalysis(image, kBase, kBase, kBase + 4 * uint32_t(code.size()));
}

std::vector<uint32_t> starts(const IopModuleAnalysis& a) {
    std::vector<uint32_t> out;
    for (const IopFunction& f : a.functions) out.push_back(f.start);
    return out;
}

// The stub takes the two words at +12 and +16. The function before it must end at +12 and the next
// one start at +20, and the stub's own address must not become a leader.
TEST(IopModuleAnalysis, ImportStubsBelongToNoFunction) {
    // A function, then an import stub (jr ra; addiu zero, zero, 7), then a function after it.
    const IopModuleAnalysis a = analyse({0x24420001, kJrRa, kNop, kJrRa, 0x24000007, 0x24420002, kJrRa, kNop});
    EXPECT_EQ(a.importStubs, (std::set<uint32_t>{kBase + 12}));
    EXPECT_EQ(starts(a), (std::vector<uint32_t>{kBase, kBase + 20}));
    EXPECT_EQ(a.functions[0].end, kBase + 12);
    EXPECT_TRUE(a.leaders.count(kBase + 20));
    EXPECT_FALSE(a.leaders.count(kBase + 12));
}

// An address found in code or data counts only with support. The lui/addiu pair gives 0x70000 -
// 0x1F00 = 0x6E100, which is accepted because a function could begin there.
TEST(IopModuleAnalysis, AddressConstantsAndCodePointersMakeFunctionsAndLeaders) {
    // 0: lui a0, 7; 4: nop; 8: addiu a0, a0, 0xE100 (= 0x6E100 when sign-extended); c: jr ra; 10: nop
    std::vector<uint32_t> code = {0x3C040007, kNop, 0x2484E100, kJrRa, kNop};
    code.resize(0x200 / 4, kNop);
    // The j at 0xF8 and its delay slot at 0xFC end whatever runs before 0x100, so nothing falls
    // into that address.
    code[0xF8 / 4] = 0x08000000 | ((kBase + 0x180) >> 2); // j, so that 0x100 is plausible
    const IopModuleAnalysis a = analyse(code);
    EXPECT_TRUE(a.functionStarts.count(kBase + 0x100)) << "the lui/addiu value, after a j two words before";

    // The targets lie among nops and are not plausible starts by themselves; three code addresses
    // in a row are taken as a table and make leaders.
    std::vector<uint32_t> table = {kBase + 0x40, kBase + 0x44, kBase + 0x48}; // a jump table of three words
    const IopModuleAnalysis t = analyse(std::vector<uint32_t>(0x80 / 4, kNop), table, 0x100);
    EXPECT_TRUE(t.leaders.count(kBase + 0x44));
    const IopModuleAnalysis two = analyse(std::vector<uint32_t>(0x80 / 4, kNop), {kBase + 0x40, kBase + 0x44}, 0x100);
    EXPECT_FALSE(two.leaders.count(kBase + 0x44)) << "two words that are no plausible starts count for nothing";
}

// The beq makes 0xc a leader, directly after the lw. Cutting there would part the load from the
// instruction in its delay, so the block from 8 runs on to 0x14 and the words from 0xc appear in
// two blocks.
TEST(IopModuleAnalysis, BlocksKeepTheInstructionAfterALoad) {
    // 0: beq to 0xc; 4: nop; 8: lw v0; c: (leader) addiu v1; 10: jr ra; 14: nop
    const IopModuleAnalysis a =
        analyse({0x10000002, kNop, 0x8C820000, 0x24630001, kJrRa, kNop});
    ASSERT_EQ(a.functions.size(), 1u);
    const std::vector<IopBlock>& blocks = a.functions[0].blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].start, kBase + 8);
    ASSERT_EQ(blocks[1].instructions.size(), 4u) << "the load's block runs on through the leader";
    EXPECT_EQ(blocks[2].start, kBase + 12);
    EXPECT_EQ(blocks[2].instructions.size(), 3u);
    // A load into r0 ends its block at the leader.
    const IopModuleAnalysis zero = analyse({0x10000002, kNop, 0x8C800000, 0x24630001, kJrRa, kNop});
    EXPECT_EQ(zero.functions[0].blocks[1].instructions.size(), 1u);
    EXPECT_EQ(zero.functions[0].blocks[1].successor, kBase + 12);
}

// Without a final jump the successor is the end of the code range, kBase + 8, an address no block
// of this function starts at.
TEST(IopModuleAnalysis, ABlockRunningToTheEndHasItAsSuccessor) {
    const IopModuleAnalysis a = analyse({0x24420001, 0x24420002});
    ASSERT_EQ(a.functions.size(), 1u);
    EXPECT_EQ(a.functions[0].blocks[0].successor, kBase + 8);
}

struct HazardCase {
    const char* what;
    std::vector<uint32_t> code;
    const char* refusal; // empty: translated
};

// The reported address depends on the problem: a branch or break in a delay slot is reported at
// the owning branch, 6e000, but a load there at the load itself, 6e004. A load-delay hazard names
// the load, not the reader. Only reading the register in the next instruction is a hazard;
// overwriting it is not.
TEST(IopHazardChecks, RefuseWhatTheGeneratedCodeCannotKeepExact) {
    const HazardCase cases[] = {
        {"syscall", {0x24420001, 0x0000000C, kJrRa, kNop}, "unsupported opcode 0000000c at 6e004"},
        {"coprocessor word", {0x40026000, kJrRa, kNop}, "unsupported opcode 40026000 at 6e000"},
        {"branch in a delay slot", {0x10000002, 0x10000001, kNop, kJrRa, kNop},
         "control transfer or exception in the delay slot at 6e000"},
        {"break in a delay slot", {kJrRa, 0x0000000D}, "control transfer or exception in the delay slot at 6e000"},
        {"load in a delay slot", {0x10000002, 0x8C820000, kNop, kJrRa, kNop}, "load in a delay slot at 6e004"},
        {"next reads the loaded register", {0x8C820000, 0x00421021, kJrRa, kNop}, "load-delay hazard at 6e000"},
        {"next stores the loaded register", {0x8C820000, 0xAC820004, kJrRa, kNop}, "load-delay hazard at 6e000"},
        {"load at the end", {0x24420001, 0x8C820000}, "load at the end of the function at 6e004"},
        {"the first problem wins", {0x8C820000, 0x00421021, 0x0000000C, kJrRa, kNop}, "load-delay hazard at 6e000"},
        {"break alone is translated", {0x0000000D, kJrRa, kNop}, ""},
        {"load into r0", {0x8C800000, 0x00001021, kJrRa, kNop}, ""},
        {"next only writes the register", {0x8C820000, 0x24020001, kJrRa, kNop}, ""},
    };
    for (const HazardCase& c : cases) {
        const IopModuleAnalysis a = analyse(c.code);
        // Stops before functions[0] is touched when the analysis found no function.
        ASSERT_FALSE(a.functions.empty()) << c.what;
        const IopFunction& f = a.functions[0];
        EXPECT_EQ(f.refusal.value_or(""), c.refusal) << c.what;
        // Blocks are absent exactly when there is a refusal, so a refused function has nothing to
        // emit.
        EXPECT_EQ(f.blocks.empty(), f.refusal.has_value()) << c.what;
    }
}

} // namespace
} // namespace kiro::iop
