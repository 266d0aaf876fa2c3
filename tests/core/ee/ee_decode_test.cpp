// Decoding: every row of the opcode tables against the disassembly of Debian's MIPS objdump for the R5900,
// and the Part's edge cases with their charges and flags.
#include <gtest/gtest.h>

#include "core/ee/interpreter/R5900OpcodeTables.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct DecodeCase {
    u32 word;
    const char* name;
    u8 cycles;
    u32 flags;
};

TEST(EeDecode, EdgeCasesWithTheirChargesAndFlags) {
    const DecodeCase cases[] = {
        {0x00000000, "SLL", 9, 0},                       // a NOP
        {0x42000018, "ERET", 7, 0x420},                  // COP0, C0 group, funct 24
        {0x41050000, "BC0T", 11, 0x442},                 // BC0 with bits 16-20 = 5: bits 16-17 only
        {0x46200000, "COP1_Unknown", 9, 0},              // double precision
        {0x700002C8, "MMI_Unknown", 9, 0},               // MMI0 index 11
        {0x0000000C, "SYSCALL", 9, 0x418},
        {0x0C000000, "JAL", 9, 0x1408},
        {0x04130000, "BGEZALL", 11, 0x3416},
        {0x8C000000, "LW", 14, 0x4103},
        {0x98000000, "LWR", 14, 0x104103},
        {0xB0000000, "SDL", 14, 0x84204},
        {0x7000001A, "DIV1", 112, 0},
        {0x70000749, "PDIVBW", 176, 0},                  // MMI2 index 29
        {0x70000309, "PMULTW", 24, 0},
        {0x46000016, "RSQRT_S", 64, 0},
        {0x46000004, "SQRT_S", 48, 0},
        {0x4600001E, "MADDA_S", 32, 0},
        {0x44000000, "MFC1", 7, 0},
        {0x4A000000, "COP2", 9, 0},
        {0x00000030, "TGE", 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.word);
        const R5900OpcodeInfo& info = R5900GetOpcodeInfo(c.word);
        EXPECT_STREQ(info.name, c.name);
        EXPECT_EQ(info.cycles, c.cycles);
        EXPECT_EQ(info.flags, c.flags);
        EXPECT_NE(info.interpret, nullptr);
    }
}

// Per index of every table, a few words with other operand fields: the disassembler refuses fields an
// instruction must leave zero, so the first word it accepts stands for the index.
constexpr u32 kVariants[][4] = {{1, 2, 3, 4}, {0, 2, 3, 4}, {1, 2, 3, 0}, {0, 2, 3, 0}, {1, 2, 0, 0},
                                {1, 0, 0, 0}, {0, 0, 3, 0}, {0, 0, 0, 0}, {1, 2, 0, 4}, {0, 2, 0, 0}};
std::vector<std::vector<u32>> every_row() {
    std::vector<std::vector<u32>> rows;
    auto add = [&](u32 fixed, u32 free_mask) {
        std::vector<u32> v;
        for (const auto& f : kVariants) {
            const u32 fields = f[0] << 21 | f[1] << 16 | f[2] << 11 | f[3] << 6;
            v.push_back(fixed | (fields & free_mask));
        }
        rows.push_back(v);
    };
    constexpr u32 kRs = 0x1F << 21, kRt = 0x1F << 16, kRd = 0x1F << 11, kSa = 0x1F << 6;
    for (u32 op = 0; op < 64; op++) {
        const u32 base = op << 26;
        switch (op) {
        case 0:
            for (u32 f = 0; f < 64; f++) add(base | f, kRs | kRt | kRd | kSa);
            break;
        case 1:
            for (u32 rt = 0; rt < 32; rt++) add(base | rt << 16 | 8, kRs);
            break;
        case 16:
            for (u32 rs = 0; rs < 32; rs++) {
                if (rs == 8)
                    for (u32 rt = 0; rt < 4; rt++) add(base | rs << 21 | rt << 16 | 8, 0);
                else if (rs == 16)
                    for (u32 f = 0; f < 64; f++) add(base | rs << 21 | f, 0);
                else
                    add(base | rs << 21, kRt | kRd);
            }
            break;
        case 17:
            for (u32 rs = 0; rs < 32; rs++) {
                if (rs == 8)
                    for (u32 rt = 0; rt < 32; rt++) add(base | rs << 21 | rt << 16 | 8, 0);
                else if (rs == 16 || rs == 20)
                    for (u32 f = 0; f < 64; f++) add(base | rs << 21 | f, kRt | kRd | kSa);
                else
                    add(base | rs << 21, kRt | kRd);
            }
            break;
        case 28:
            for (u32 f = 0; f < 64; f++) {
                if (f == 8 || f == 9 || f == 40 || f == 41)
                    for (u32 sa = 0; sa < 32; sa++) add(base | sa << 6 | f, kRs | kRt | kRd);
                else if (f == 48) // PMFHL: the form in sa
                    for (u32 sa = 0; sa < 5; sa++) add(base | sa << 6 | f, kRs | kRd);
                else if (f == 49) // PMTHL has one form; other sa values do nothing
                    add(base | f, kRs);
                else
                    add(base | f, kRs | kRt | kRd | kSa);
            }
            break;
        case 18: // COP2 dispatches on its own
            add(base | 1u << 21, kRt | kRd);
            break;
        default:
            add(base | 8, kRs | kRt);
        }
    }
    return rows;
}

// The row name as the disassembler spells the instruction.
std::string mnemonic_of(const R5900OpcodeInfo& info, u32 word) {
    static const std::map<std::string, std::string> kSpelling = {
        {"CVT_W", "trunc.w.s"}, {"CVT_S", "cvt.s.w"}, {"C_F", "c.f.s"}, {"C_EQ", "c.eq.s"}, {"C_LT", "c.lt.s"},
        {"C_LE", "c.le.s"},   {"COP2", "qmfc2"},
    };
    static const char* const kPmfhl[] = {"pmfhl.lw", "pmfhl.uw", "pmfhl.slw", "pmfhl.lh", "pmfhl.sh"};
    const std::string name = info.name;
    if (name == "PMFHL") return kPmfhl[(word >> 6) & 0x1F];
    if (name == "PMTHL") return "pmthl.lw";
    if (auto it = kSpelling.find(name); it != kSpelling.end()) return it->second;
    std::string m;
    for (char c : name) m += c == '_' ? '.' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return m;
}

// What the disassembler prints for fields it refuses: a word, or a coprocessor's generic form.
bool accepted(const std::string& m) {
    return m != ".word" && m != "c0" && m != "c1" && m != "c2";
}

bool unknown_row(const R5900OpcodeInfo& info) {
    const std::string name = info.name;
    return name.find("Unknown") != std::string::npos;
}

TEST(EeDecode, EveryRowIsTheInstructionObjdumpNames) {
    qor_test::TempDir dir("ee-decode");
    const std::vector<std::vector<u32>> rows_words = every_row();
    std::vector<u32> words;
    for (const auto& v : rows_words) words.insert(words.end(), v.begin(), v.end());
    {
        std::ofstream out(dir / "words.bin", std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    }
    int rc = -1;
    const std::string listing = qor_test::run_output(
        "mipsel-linux-gnu-objdump -D -b binary -m mips:5900 -EL -M no-aliases " + qor_test::quoted(dir / "words.bin"),
        &rc);
    if (rc != 0) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not usable: " << listing.substr(0, 200);

    std::map<u32, std::string> disassembled; // byte offset -> mnemonic
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        const auto tab1 = line.find('\t');
        if (colon == std::string::npos || tab1 == std::string::npos || colon > tab1) continue;
        const auto tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        u32 offset;
        if (std::sscanf(line.c_str(), " %x:", &offset) != 1) continue;
        std::string m = line.substr(tab2 + 1);
        m = m.substr(0, m.find_first_of("\t "));
        disassembled[offset] = m;
    }
    ASSERT_EQ(disassembled.size(), words.size()) << listing.substr(0, 400);

    size_t rows = 0, at = 0;
    std::set<std::string> named;
    for (const auto& candidates : rows_words) {
        // The first variant the disassembler accepts.
        size_t pick = candidates.size();
        for (size_t k = 0; k < candidates.size(); k++)
            if (accepted(disassembled[static_cast<u32>((at + k) * 4)])) {
                pick = k;
                break;
            }
        const u32 word = candidates[pick == candidates.size() ? 0 : pick];
        const std::string got = pick == candidates.size() ? disassembled[static_cast<u32>(at * 4)] : disassembled[static_cast<u32>((at + pick) * 4)];
        at += candidates.size();
        const R5900OpcodeInfo& info = R5900GetOpcodeInfo(word);
        SCOPED_TRACE(::testing::Message() << std::hex << word << " " << info.name << " / " << got);
        ASSERT_NE(info.interpret, nullptr) << "every index ends in a leaf";
        if (unknown_row(info)) continue; // what the core does not know only logs
        EXPECT_EQ(mnemonic_of(info, word), got);
        named.insert(info.name);
        rows++;
    }
    EXPECT_GT(named.size(), 250u) << "rows checked: " << rows;
}

} // namespace
