// Decoding of R5900 words: fields, flow and targets, and agreement with the toolchain's disassembler on real
// console programs.
#include "tests/tools/kiro_recomp/console_programs.h"
#include "tools/kiro_recomp/elf_image.h"
#include "tools/kiro_recomp/instruction_emitter.h"
#include "common/r5900/r5900_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace {

using kiro::Flow;
using kiro::Op;

// Each row of the table decodes one word at one address, and the five results are held against
// values worked out by hand. No console program or disassembler is needed, so these checks run
// even where the comparison with objdump is skipped.
TEST(R5900Decoder, FieldsFlowAndTargets) {
    struct Case {
        uint32_t address, word;
        Op op;
        Flow flow;
        bool likely, link;
        uint32_t target;
    };
    // Targets follow the delay slot. A branch adds its signed word offset to address + 4: offset
    // 0xFFFF is -1, so 0x00100010 + 4 - 4 branches to itself, and offset 2 gives 0x00100014 + 8 =
    // 0x0010001C. J and JAL shift their 26-bit field instead: 0x0040010 << 2 = 0x00100040, under
    // the top four bits of address + 4.
    const Case cases[] = {
        {0x00100000, 0x0C040010, Op::JAL, Flow::Call, false, true, 0x00100040},
        {0x00100000, 0x08040010, Op::J, Flow::Jump, false, false, 0x00100040},
        {0x00100010, 0x5085FFFF, Op::BEQL, Flow::Branch, true, false, 0x00100010},
        {0x00100010, 0x04910002, Op::BGEZAL, Flow::Branch, false, true, 0x0010001C},
        {0x00100010, 0x04930002, Op::BGEZALL, Flow::Branch, true, true, 0x0010001C},
        {0x00100010, 0x03E00008, Op::JR, Flow::JumpRegister, false, false, 0},
        {0x00100010, 0x0100F809, Op::JALR, Flow::CallRegister, false, true, 0},
        {0x00100010, 0x42000018, Op::ERET, Flow::Eret, false, false, 0},
        {0x00100010, 0x45010003, Op::BC1T, Flow::Branch, false, false, 0x00100020},
        {0x00100010, 0x7000002A, Op::Unknown, Flow::None, false, false,
         0}, // MMI funct 42 is not an instruction
        {0x00100010, 0x70000030 | (2 << 6), Op::PMFHL_SLW, Flow::None, false, false, 0},
        {0x00100010, 0x70000030 | (5 << 6), Op::PMFHL_NONE, Flow::None, false, false, 0},
        {0x00100010, 0x70000031 | (1 << 6), Op::PMTHL_NONE, Flow::None, false, false, 0},
        {0x00100010, 0x46000824, Op::CVT_W_S, Flow::None, false, false, 0},
        {0x00100010, 0x4A000838, Op::VCALLMS, Flow::None, false, false, 0},
        {0x00100010, 0x4BE208DB, Op::VMULbc, Flow::None, false, false, 0},
        {0x00100010, 0xFC000000, Op::SD, Flow::None, false, false, 0},
        {0x00100010, 0x78000000, Op::LQ, Flow::None, false, false, 0},
        {0x00100010, 0xEC000000, Op::Unknown, Flow::None, false, false, 0},
    };
    for (const Case& c : cases) {
        const kiro::Instruction in = kiro::decode_instruction(c.address, c.word);
        // The trace shows the word in decimal while the table has it in hex: a failure in the
        // first row is reported as 201588752.
        SCOPED_TRACE(std::to_string(c.word));
        EXPECT_EQ(kiro::op_mnemonic(c.op), kiro::op_mnemonic(in.op));
        EXPECT_EQ(c.flow, in.flow);
        EXPECT_EQ(c.likely, in.likely);
        EXPECT_EQ(c.link, in.link);
        // A register jump or ERET has no target in the word itself, so the 0 in those rows only
        // fills the column and is not compared.
        if (c.flow == Flow::Branch || c.flow == Flow::Jump || c.flow == Flow::Call) {
            EXPECT_EQ(c.target, in.target);
        }
    }
}

// PMFHL formats 5-7 and PMTHL formats other than 0 change nothing; they are no reserved instruction.
TEST(R5900Decoder, OtherFormatsOfPmfhlAndPmthlDoNothing) {
    // The format sits in bits 6 to 10, so the three words are 0x70000170, 0x700001F0 and
    // 0x70000071.
    for (uint32_t word : {0x70000030u | (5u << 6), 0x70000030u | (7u << 6), 0x70000031u | (1u << 6)}) {
        const kiro::Instruction in = kiro::decode_instruction(0x00100010, word);
        // A marker that is not empty, so an emitter that returns true without touching the text
        // fails the comparison below.
        std::string text = "unset";
        kiro::RegisterForms forms;
        EXPECT_TRUE(kiro::emit_instruction(in, 0, forms, text)) << std::hex << word;
        EXPECT_EQ("", text) << std::hex << word;
    }
}

// objdump's names for the few words it prints under another name even without aliases.
std::string normalise(std::string m) {
    static const std::map<std::string, std::string> same = {
        {"negu", "subu"},
        {"dnegu", "dsubu"},
        {"sync.p", "sync"},
        {"sync.l", "sync"},
    };
    // Whole names are looked up before the prefixes are tried; a name that matches neither comes
    // back unchanged.
    if (auto it = same.find(m); it != same.end()) return it->second;
    // rfind at position 0 is a starts-with test. Both prefixes are five letters long, so the cut
    // drops whatever follows them.
    if (m.rfind("vilwr", 0) == 0 || m.rfind("viswr", 0) == 0) return m.substr(0, 5);
    return m;
}

TEST(R5900Decoder, AgreesWithTheDisassemblerOnConsolePrograms) {
    REQUIRE_CONSOLE_PROGRAMS();
    if (std::system("mipsel-linux-gnu-objdump --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no objdump";
    // Counts names really compared, so that a run which parsed nothing cannot pass unnoticed.
    size_t compared = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(QOR_PS2AUTOTESTS_DIR)) {
        if (e.path().extension() != ".elf") continue;
        const std::string cmd =
            "mipsel-linux-gnu-objdump -d -M no-aliases -j .text '" + e.path().string() + "'";
        // The deleter closes the pipe on every way out of the loop body, a failed assertion
        // included.
        std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
        ASSERT_TRUE(p);
        char line[512];
        while (fgets(line, sizeof line, p.get())) {
            unsigned address = 0, word = 0;
            char mnemonic[64] = {};
            // Only instruction lines give all three fields. A label such as "00100000 <main>:"
            // stops at the missing colon after the address, and headers and blank lines fail
            // likewise. The 63 leaves room for the terminating null in mnemonic.
            if (sscanf(line, " %x:\t%x \t%63s", &address, &word, mnemonic) != 3) continue;
            const std::string m = normalise(mnemonic);
            // m has at least one character here, since %63s does not match an empty field. A
            // leading dot marks a directive such as .word, printed where objdump has no
            // instruction name.
            if (m[0] == 'v' || m[0] == '.') continue; // VU0 names carry field suffixes of their own
            const kiro::Instruction in = kiro::decode_instruction(address, word);
            if (m == "dli") { // objdump's name for both daddiu and ori from zero
                EXPECT_TRUE(in.op == Op::DADDIU || in.op == Op::ORI) << line;
                continue;
            }
            EXPECT_EQ(m, kiro::op_mnemonic(in.op)) << e.path().filename() << " " << line;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000u);
}

} // namespace
