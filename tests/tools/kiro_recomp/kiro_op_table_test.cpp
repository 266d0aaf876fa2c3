// The instruction table against the decoder and the support headers: every row is reached by some word of its
// own encoding group, and every function that a row's text calls by its mnemonic exists in the headers.
#include "tools/kiro_recomp/embedded_headers.h"
#include "tools/kiro_recomp/instruction_emitter.h"
#include "common/r5900/r5900_decoder.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using kiro::Format;
using kiro::Op;

constexpr size_t kOps = static_cast<size_t>(Op::VRXOR) + 1;

// The first word (of a sweep over the fields that select operations) that decodes to each operation.
const std::map<Op, uint32_t>& first_words() {
    static const std::map<Op, uint32_t> words = [] {
        std::map<Op, uint32_t> w;
        for (uint32_t major = 0; major < 64; ++major) {
            // Only COP2 (VU0 macro) and MMI select by the sa field too.
            const uint32_t sa_count = (major == 0x12 || major == 0x1C) ? 32 : 1;
            for (uint32_t rs = 0; rs < 32; ++rs)
                for (uint32_t rt = 0; rt < 32; ++rt)
                    for (uint32_t sa = 0; sa < sa_count; ++sa)
                        for (uint32_t funct = 0; funct < 64; ++funct) {
                            const uint32_t word =
                                major << 26 | rs << 21 | rt << 16 | 3u << 11 | sa << 6 | funct;
                            w.emplace(kiro::decode_instruction(0x00100000, word).op, word);
                        }
        }
        return w;
    }();
    return words;
}

// The formats that the encoding group of a major opcode may give its rows.
std::set<Format> formats_of_major(uint32_t major) {
    switch (major) {
    case 0x00:
        return {Format::R};
    case 0x01:
        return {Format::RegImm};
    case 0x02:
    case 0x03:
        return {Format::J};
    case 0x10:
        return {Format::Cop0};
    case 0x11:
        return {Format::Cop1};
    case 0x12:
        return {Format::Cop2, Format::Vu, Format::VuBc, Format::VuQ, Format::VuI};
    case 0x1C:
        return {Format::Mmi, Format::MmiShift};
    case 0x31:
    case 0x39:
        return {Format::IFpr};
    default:
        return {Format::I};
    }
}

TEST(R5900OpTable, EveryRowIsReachedByAWordOfItsEncodingGroup) {
    const auto& words = first_words();
    for (size_t i = 1; i < kOps; ++i) {
        const Op op = static_cast<Op>(i);
        SCOPED_TRACE(std::string(kiro::op_mnemonic(op)));
        const auto it = words.find(op);
        ASSERT_NE(it, words.end()) << "no word decodes to this row";
        EXPECT_TRUE(formats_of_major(it->second >> 26).count(kiro::op_facts(op).format))
            << "its format does not belong to major opcode " << (it->second >> 26);
    }
}

TEST(R5900OpTable, ControlAgreesWithTheDelaySlot) {
    for (const auto& [op, word] : first_words()) {
        const kiro::Instruction in = kiro::decode_instruction(0x00100000, word);
        const kiro::Control control = kiro::op_facts(op).control;
        SCOPED_TRACE(std::string(kiro::op_mnemonic(op)));
        EXPECT_EQ(in.has_delay_slot(), control != kiro::Control::Seq && control != kiro::Control::Eret);
        // A plain access is never a branch, and its width is one the runtime's fast path serves.
        kiro::MemoryAccess access;
        if (kiro::plain_access(in, access)) {
            EXPECT_EQ(control, kiro::Control::Seq);
            EXPECT_TRUE(access.size == 1 || access.size == 2 || access.size == 4 || access.size == 8);
        }
    }
}

// The lane operations and VU0 FMAC operations are written from their rows alone: the functions and VuOp names
// that their text calls must be those the support headers define.
TEST(R5900OpTable, FunctionsCalledByMnemonicExistInTheSupportHeaders) {
    std::string ops_h, guest_h;
    for (const kiro::EmbeddedHeader& h : kiro::embedded_headers())
        (h.name == "kiro_guest.h" ? guest_h : ops_h) += h.text;
    const std::regex lane(R"(set_g\(c, \d+, (\w+)\()");
    const std::regex fmac(R"(vu_fmac\(c, VuOp::(\w+),)");
    int lanes = 0, fmacs = 0;
    for (const auto& [op, word] : first_words()) {
        const kiro::Instruction in = kiro::decode_instruction(0x00100000, word);
        kiro::RegisterForms forms;
        std::string text;
        if (!kiro::emit_instruction(in, 0, forms, text)) continue;
        SCOPED_TRACE(std::string(kiro::op_mnemonic(op)) + ": " + text);
        std::smatch m;
        if (std::regex_search(text, m, lane) && m[1] != "bit_cast") {
            ++lanes;
            const std::regex declared("KIRO_INLINE [\\w<>: ]+\\b" + m[1].str() + "\\(");
            EXPECT_TRUE(std::regex_search(ops_h, declared) || std::regex_search(guest_h, declared));
        }
        if (std::regex_search(text, m, fmac)) {
            ++fmacs;
            const size_t e = guest_h.find("enum class VuOp {");
            ASSERT_NE(e, std::string::npos);
            const std::string names = guest_h.substr(e, guest_h.find('}', e) - e);
            EXPECT_TRUE(std::regex_search(names, std::regex("\\b" + m[1].str() + "\\b")));
        }
    }
    // The sweep reached every lane, shift and FMAC row.
    EXPECT_GE(lanes, 66);
    EXPECT_GE(fmacs, 46);
}

} // namespace
