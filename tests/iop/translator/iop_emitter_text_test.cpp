// The text the translator writes: statements, hand-backs, blocks and the file's fixed lines.
#include "iop/translator/iop_block_emitter.h"
#include "iop/translator/iop_hand_back.h"
#include "iop/translator/iop_instruction_emitter.h"
#include "iop/translator/iop_native_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace kiro::iop {
namespace {

// The refund in a hand-back is blockLength - index, so the defaults give left += 2u, the number
// most expected texts below contain.
EmitContext plain(uint32_t length = 3, uint32_t index = 1) {
    EmitContext c;
    c.blockLength = length;
    c.index = index;
    return c;
}

// A hand-back leaves the block before the instruction at xpc has run. The block took its whole
// length from left on entry, so the unexecuted rest goes back: 6 - 1 = 5 for afterLoad, 6 - 5 = 1
// in the delay slot.
TEST(IopHandBack, CarriesTheRefundThePendingBranchAndThePendingLoad) {
    EmitContext afterLoad = plain(6, 1);
    // The loaded value is still in its delay, so it travels in xplreg and xplval while r5 gets its
    // old value back from plold. The text must read r5 into xplval before restoring it.
    afterLoad.pendingLoadReg = 5;
    EmitContext slot = plain(6, 5);
    // In a delay slot the branch has been decided but not taken, so its condition and target go
    // along in xbp and xbt. A register jump has no condition and passes true with the target held
    // in jt_.
    slot.inDelaySlot = true;
    slot.branchPendingText = "c_";
    slot.branchTargetText = "0x12a40u";
    EmitContext jrSlot = slot;
    jrSlot.branchPendingText = "true";
    jrSlot.branchTargetText = "jt_";
    struct Case {
        uint32_t address;
        EmitContext ctx;
        const char* text;
    } const cases[] = {
        {0x1000, plain(3, 0), "{ xpc = 0x1000u; left += 3u; goto fin; }"},
        {0x12a44, afterLoad, "{ xpc = 0x12a44u; left += 5u; xplreg = 5u; xplval = r5; r5 = plold; goto fin; }"},
        {0x12a54, slot, "{ xpc = 0x12a54u; left += 1u; xbp = c_; xbt = 0x12a40u; goto fin; }"},
        {0x12a54, jrSlot, "{ xpc = 0x12a54u; left += 1u; xbp = true; xbt = jt_; goto fin; }"},
    };
    // Word 0 serves for each case because the hand-back text depends on the address and the
    // context, not on the operation.
    for (const Case& c : cases) EXPECT_EQ(emit_instruction_exit(decode_instruction(c.address, 0), c.ctx), c.text);
    EXPECT_EQ(format_hex_u32(0), "0x0u");
    EXPECT_EQ(format_hex_u32(0x1F40), "0x1f40u");
}

struct StatementCase {
    uint32_t word;
    bool nextMayExit;
    std::vector<std::string> statements; // "X" stands for the hand-back text, "I" for its inner statements
};

// Pins the exact statements, including what remains when the destination is r0: plain arithmetic
// vanishes, but the overflow check of add and addi and the address check of lw stay, since they
// can still hand back.
TEST(IopInstructionEmitter, WritesEachClassByItsTemplate) {
    // Both strings belong to address 0x1000 with plain()'s refund of 3 - 1 = 2. The unbraced one
    // is for stores, where it follows g_stale = true inside the same braces.
    const std::string x = "{ xpc = 0x1000u; left += 2u; goto fin; }";
    const std::string inner = "xpc = 0x1000u; left += 2u; goto fin;";
    // Immediates show their extension: 0xFFFF becomes 0xffffffffu for addiu and sltiu, while ori
    // keeps 0x8000u. Checks come before effects, so a hand-back leaves registers and memory
    // untouched. A store into the code range sets g_stale and leaves before writing; its test pa_
    // - kCodeLo < kCodeSize is one unsigned comparison, as an address below kCodeLo wraps to a
    // large number.
    const StatementCase cases[] = {
        {0x00601021, false, {"r2 = r3 + 0u;"}},                                  // addu r2, r3, r0
        {0x00031025, false, {"r2 = 0u | r3;"}},                                  // or r2, r0, r3
        {0x00000000, false, {}},                                                 // nop
        {0x00000010, false, {}},                                                 // mfhi r0
        {0x00031002, false, {"r2 = r3 >> 0u;"}},                                 // srl sa 0
        {0x00031003, false, {"r2 = (uint32_t)((int32_t)r3 >> 0);"}},             // sra sa 0
        {0x2462FFFF, false, {"r2 = r3 + 0xffffffffu;"}},                         // addiu -1
        {0x2C62FFFF, false, {"r2 = (uint32_t)(r3 < 0xffffffffu);"}},             // sltiu -1
        {0x2862FFFF, false, {"r2 = (uint32_t)((int32_t)r3 < (-1));"}},           // slti -1
        {0x34628000, false, {"r2 = r3 | 0x8000u;"}},                             // ori 0x8000
        {0x3C028000, false, {"r2 = 0x80000000u;"}},                              // lui 0x8000
        {0x00000011, false, {"hi_ = 0u;"}},                                      // mthi r0
        {0x00640018, false, {"{ int64_t p_ = (int64_t)(int32_t)r3 * (int64_t)(int32_t)r4; lo_ = (uint32_t)p_; "
                             "hi_ = (uint32_t)((uint64_t)p_ >> 32); }"}},
        {0x0064001B, false, {"{ uint32_t n_ = r3, d_ = r4; if (d_ == 0) " + x + " lo_ = n_ / d_; hi_ = n_ % d_; }"}},
        {0x00641020, false, {"{ int32_t t_; if (__builtin_add_overflow((int32_t)r3, (int32_t)r4, &t_)) " + x +
                             " r2 = (uint32_t)t_; }"}},
        {0x00640020, false, {"{ int32_t t_; if (__builtin_add_overflow((int32_t)r3, (int32_t)r4, &t_)) " + x + " }"}},
        {0x2060FFF8, false, {"{ int32_t t_; if (__builtin_add_overflow((int32_t)r3, (-8), &t_)) " + x + " }"}},
        {0x0000000D, false, {x}},                                                // break
        {0x8FA4FFF8, false, {"{ uint32_t a_ = r29 + 0xfffffff8u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 3u) || "
                             "(pa_ >= kRamSize)) " + x + " r4 = ld32(ram, pa_); }"}},
        {0x8FA4FFF8, true, {"{ uint32_t a_ = r29 + 0xfffffff8u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 3u) || "
                            "(pa_ >= kRamSize)) " + x + " plold = r4; r4 = ld32(ram, pa_); }"}},
        {0x8C000100, false, {"{ uint32_t a_ = 0u + 0x100u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 3u) || "
                             "(pa_ >= kRamSize)) " + x + " }"}},                 // lw into r0
        {0x84C50002, false, {"{ uint32_t a_ = r6 + 0x2u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 1u) || "
                             "(pa_ >= kRamSize)) " + x + " r5 = (uint32_t)(int32_t)(int16_t)ld16(ram, pa_); }"}},
        {0xA0C50000, false, {"{ uint32_t a_ = r6 + 0x0u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((pa_ >= kRamSize)) " +
                             x + " if (pa_ - kCodeLo < kCodeSize) { g_stale = true; " + inner +
                             " } mem.write8(a_, (uint8_t)r5); }"}},
        {0xACC00004, false, {"{ uint32_t a_ = r6 + 0x4u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 3u) || (pa_ >= "
                             "kRamSize)) " + x + " if (pa_ - kCodeLo < kCodeSize) { g_stale = true; " + inner +
                             " } mem.write32(a_, 0u); }"}},
    };
    for (const StatementCase& c : cases) {
        EmitContext ctx = plain();
        // The flag matters for loads: when the next instruction may hand back, the old register
        // value is first saved in plold, which that hand-back needs. The two 0x8FA4FFF8 rows
        // differ only in this.
        ctx.nextMayExit = c.nextMayExit;
        EXPECT_EQ(emit_instruction(decode_instruction(0x1000, c.word), ctx), c.statements) << std::hex << c.word;
    }
}

// Branches and jumps are refused here because they need their delay slot and labels, which
// emit_block deals with. A syscall and an undecodable word have no translation, and the message
// carries the decoder's mnemonic.
TEST(IopInstructionEmitter, RefusesWhatItDoesNotTranslate) {
    for (const auto& [word, message] : std::vector<std::pair<uint32_t, std::string>>{
             {0x0000000C, "cannot translate syscall"}, {0x08000000, "cannot translate j"},
             {0x10000000, "cannot translate beq"}, {0xFFFFFFFF, "cannot translate bad"}}) {
        try {
            emit_instruction(decode_instruction(0, word), plain());
            // Reached only when nothing was thrown; without it a word that was quietly accepted
            // would pass the test.
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

IopInstruction at(uint32_t address, uint32_t word) {
    return decode_instruction(address, word);
}

// One block with each part: the budget check, the body and a conditional branch. The bne at
// 0x12a50 has offset -5, so its target is 0x12a54 - 20 = 0x12a40, the block's own label; falling
// through skips the delay slot to 0x12a58.
TEST(IopBlockEmitter, LabelBudgetBodyAndTransfer) {
    IopBlock block;
    block.start = 0x12a40;
    // The nop at 0x12a4c yields no line but still counts in the budget of 6. The lw is at index 1,
    // hence its refund of 5.
    block.instructions = {at(0x12a40, 0x24420001), at(0x12a44, 0x8C850000), at(0x12a48, 0x24A50001),
                          at(0x12a4c, 0x00000000), at(0x12a50, 0x1440FFFB), at(0x12a54, 0x2484FFFF)};
    std::vector<std::string> lines;
    // The set holds the addresses that have labels. Both ways out are in it, so both become gotos.
    emit_block(block, {0x12a40, 0x12a58}, lines);
    // The condition is stored in c_ before the delay slot's statement and tested after it, so a
    // slot that changes the compared register cannot change the branch.
    const std::vector<std::string> expected = {
        "L_12a40: if (__builtin_expect(left < 6u, 0)) { xpc = 0x12a40u; goto fin; } left -= 6u;",
        "  r2 = r2 + 0x1u; /* 12a40: 24420001 */",
        "  { uint32_t a_ = r4 + 0x0u; uint32_t pa_ = a_ & 0x1FFFFFFFu; if ((a_ & 3u) || (pa_ >= kRamSize)) { xpc = "
        "0x12a44u; left += 5u; goto fin; } r5 = ld32(ram, pa_); } /* 12a44: 8c850000 */",
        "  r5 = r5 + 0x1u; /* 12a48: 24a50001 */",
        "  { /* 12a50: 1440fffb */",
        "  bool c_ = r2 != 0u;",
        "  r4 = r4 + 0xffffffffu; /* 12a54: 2484ffff */",
        "  if (c_) goto L_12a40;",
        "  goto L_12a58;",
        "  }",
    };
    EXPECT_EQ(lines, expected);
}

// The label sets are empty here, so a known successor cannot be a goto: the fall-through block
// sets xpc to 0x204 and leaves through fin. A register jump goes through dispatch instead.
TEST(IopBlockEmitter, LinksJumpsAndFallThrough) {
    IopBlock jalr;
    jalr.start = 0x100;
    // The link is the address after the delay slot, 0x100 + 8 = 0x108.
    jalr.instructions = {at(0x100, 0x0080F809), at(0x104, 0)}; // jalr r4 (link r31)
    IopBlock fall;
    fall.start = 0x200;
    fall.instructions = {at(0x200, 0x24420001)};
    fall.successor = 0x204;
    IopBlock brk;
    brk.start = 0x300;
    brk.instructions = {at(0x300, 0x0000000D)};
    // With this flag no transfer follows the body. The break hands back to its own address and
    // returns the one instruction the block had taken, so it is not counted as run.
    brk.endsInBreak = true;
    std::vector<std::string> lines;
    emit_block(jalr, {}, lines);
    emit_block(fall, {}, lines);
    emit_block(brk, {}, lines);
    const std::vector<std::string> expected = {
        "L_100: if (__builtin_expect(left < 2u, 0)) { xpc = 0x100u; goto fin; } left -= 2u;",
        "  { /* 100: 0080f809 */",
        "  r31 = 0x108u;",
        "  uint32_t jt_ = r4;",
        "  xdyn = jt_; goto dispatch;",
        "  }",
        "L_200: if (__builtin_expect(left < 1u, 0)) { xpc = 0x200u; goto fin; } left -= 1u;",
        "  r2 = r2 + 0x1u; /* 200: 24420001 */",
        "  { xpc = 0x204u; goto fin; }",
        "L_300: if (__builtin_expect(left < 1u, 0)) { xpc = 0x300u; goto fin; } left -= 1u;",
        "  { xpc = 0x300u; left += 1u; goto fin; } /* 300: 0000000d */",
    };
    EXPECT_EQ(lines, expected);
}

// The image is 0x20000 bytes however few words are given; the rest is zero, which decodes as nop.
std::vector<uint8_t> image_of(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> image(0x20000, 0);
    uint32_t at = 0;
    for (const uint32_t w : words) {
        std::memcpy(image.data() + at, &w, 4);
        at += 4;
    }
    return image;
}

// Needs a newline on both sides, so a line that merely begins or ends with the text does not
// match. The text may itself span several lines, as the table checks below do.
bool has_line(const std::string& text, const std::string& line) {
    return text.find("\n" + line + "\n") != std::string::npos;
}

// Turns the outcome into one string so that a test can compare it: the exception's message, or
// "written" on success. The summary is optional, hence the null pointer.
std::string refusal(const std::vector<uint8_t>& image, uint32_t base, uint32_t lo, uint32_t hi) {
    try {
        write_iop_native_source(image, base, lo, hi, nullptr);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "written";
}

TEST(IopNativeSource, AnEmptyRangeWritesAValidEmptyTable) {
    // Filled with nines so that the zero checks below prove the writer resets the counters rather
    // than adding to them.
    TranslationSummary summary{9, 9, 9, 9, 9};
    // With lo equal to hi no byte is hashed, so kCodeHash is the FNV-1a starting value. The entry
    // table keeps one dummy element, and kNumEntryPcs = 0 says that it is not an entry.
    const std::string text = write_iop_native_source(image_of({}), 0x6E000, 0x6E000, 0x6E000, &summary);
    EXPECT_TRUE(has_line(text, "constexpr uint32_t kCodeSize = 0x0u;"));
    EXPECT_TRUE(has_line(text, "constexpr uint64_t kCodeHash = 0xcbf29ce484222325ull; // FNV-1a of the code words, "
                               "for the host's guard"));
    EXPECT_TRUE(has_line(text, "constexpr uint32_t kNumEntryPcs = 0u;"));
    EXPECT_TRUE(has_line(text, "const uint32_t kEntryPcs[1] = {\n    0x0u,\n};")) << "no zero-length array";
    EXPECT_TRUE(has_line(text, "    switch (xdyn)\n    {\n    default: xpc = xdyn; goto fin;\n    }"));
    EXPECT_EQ(summary.entryPoints, 0u);
    EXPECT_EQ(summary.functions, 0u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(IopNativeSource, EntryRowsHashAndRefusals) {
    // Nine one-instruction functions, each ending in a return: nine entries in two rows.
    std::vector<uint32_t> words;
    // Each function is jr ra with an addiu in its delay slot, 8 bytes long, so the starts run from
    // 0x6e000 to 0x6e040. Rows hold eight entries; the ninth shows that a short last row is
    // written.
    for (int i = 0; i < 9; ++i) words.insert(words.end(), {0x03E00008, 0x24420001});
    // Starts at 9 * 8 = 0x48 and takes four words, giving the range 6e048-6e058 in the comment
    // line. Its words are missing from the summary: 18 instructions out of 22 words, and no entry
    // point.
    words.insert(words.end(), {0x8C820000, 0x00421021, 0x03E00008, 0}); // lw r2; addu reads r2: refused
    std::vector<uint8_t> image(0x20000, 0);
    std::memcpy(image.data(), words.data(), 4 * words.size());
    const uint32_t hi = 0x6E000 + 4 * uint32_t(words.size());
    TranslationSummary summary;
    const std::string text = write_iop_native_source(image, 0x6E000, 0x6E000, hi, &summary);
    EXPECT_TRUE(has_line(text, "    0x6e000u, 0x6e008u, 0x6e010u, 0x6e018u, 0x6e020u, 0x6e028u, 0x6e030u, 0x6e038u,"));
    EXPECT_TRUE(has_line(text, "    0x6e040u,"));
    EXPECT_TRUE(has_line(text, "    case 0x6e010u: goto L_6e010;"));
    EXPECT_TRUE(has_line(text, "    // function 6e048-6e058: NOT TRANSLATED (load-delay hazard at 6e048)"));
    EXPECT_TRUE(has_line(text, "    // function 6e010-6e018"));
    EXPECT_EQ(translation_summary_line(summary), "9 functions (refused 1), 9 blocks, 18 instructions, 9 entry points");
    uint64_t h = 0xCBF29CE484222325ull;
    // The hash runs over the bytes of the code range in memory order, refused function included,
    // and stops at hi, not at the end of the image.
    for (uint32_t i = 0; i < 4 * words.size(); ++i) h = (h ^ image[i]) * 0x100000001B3ull;
    EXPECT_TRUE(has_line(text, "constexpr uint64_t kCodeHash = " + format_u64("0x%016llx", h) +
                               "ull; // FNV-1a of the code words, for the host's guard"));
}

// The image covers 0x6E000 up to 0x8E000. Refused are a start below the base, a start off a word
// boundary and an end one word too far; an end exactly at 0x8E000 is accepted, as hi is exclusive.
TEST(IopNativeSource, ACodeRangeOutsideTheImageIsRefused) {
    const std::vector<uint8_t> image = image_of({0x03E00008, 0});
    EXPECT_EQ(refusal(image, 0x6E000, 0x6D000, 0x6E008), "code range outside the image");
    EXPECT_EQ(refusal(image, 0x6E000, 0x6E002, 0x6E00A), "code range outside the image");
    EXPECT_EQ(refusal(image, 0x6E000, 0x8DFF0, 0x8E004), "code range outside the image");
    EXPECT_EQ(refusal(image, 0x6E000, 0x6E000, 0x8E000), "written");
}

} // namespace
} // namespace kiro::iop
