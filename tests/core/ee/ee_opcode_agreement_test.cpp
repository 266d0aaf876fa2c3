// The EE core's opcode tables and the one R5900 instruction table (common/r5900) name the same instruction
// for every encoding of every table, up to the differences kept in one small table: the EE core's tables
// carry the interpreter's handlers and charges, the shared one the decoder's facts, and neither may drift.
#include <gtest/gtest.h>

#include "common/r5900/r5900_decoder.h"
#include "core/ee/interpreter/R5900OpcodeTables.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

namespace {

// "add.s" and "ADD_S", "pmfhl.lw" and "PMFHL_LW" alike.
std::string canonical(std::string_view name) {
    std::string out;
    for (char c : name) out += c == '.' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

bool unknown(const std::string& core) {
    return core == "UNKNOWN" || core == "MMI_UNKNOWN" || core == "COP0_UNKNOWN" || core == "COP1_UNKNOWN";
}

// A word of each index of each table the core's lookup reaches.
std::vector<u32> every_table_index() {
    std::vector<u32> words;
    for (u32 op = 0; op < 64; op++) words.push_back(op << 26);
    for (u32 f = 0; f < 64; f++) words.push_back(f);                                  // SPECIAL
    for (u32 rt = 0; rt < 32; rt++) words.push_back(1u << 26 | rt << 16);             // REGIMM
    for (u32 f = 0; f < 64; f++) words.push_back(28u << 26 | f);                      // MMI
    for (u32 group : {8u, 9u, 40u, 41u})
        for (u32 sa = 0; sa < 32; sa++) words.push_back(28u << 26 | sa << 6 | group); // MMI0-3
    for (u32 rs = 0; rs < 32; rs++) words.push_back(16u << 26 | rs << 21);            // COP0
    for (u32 rt = 0; rt < 32; rt++) words.push_back(16u << 26 | 8u << 21 | rt << 16); // BC0
    for (u32 f = 0; f < 64; f++) words.push_back(16u << 26 | 16u << 21 | f);          // C0
    for (u32 rs = 0; rs < 32; rs++) words.push_back(17u << 26 | rs << 21);            // COP1
    for (u32 rt = 0; rt < 32; rt++) words.push_back(17u << 26 | 8u << 21 | rt << 16); // BC1
    for (u32 f = 0; f < 64; f++) words.push_back(17u << 26 | 16u << 21 | f);          // S
    for (u32 f = 0; f < 64; f++) words.push_back(17u << 26 | 20u << 21 | f);          // W
    return words;
}

TEST(EeOpcodeAgreement, TheCoresTablesAndTheSharedTableNameTheSameInstructions) {
    // Where the two are meant to differ, by the core's row name and the shared table's.
    const std::map<std::string, std::string> kNames = {
        {"CVT_W", "CVT_W_S"}, {"CVT_S", "CVT_S_W"}, {"C_F", "C_F_S"}, {"C_EQ", "C_EQ_S"}, {"C_LT", "C_LT_S"},
        {"C_LE", "C_LE_S"},
    };
    std::map<std::string, int> differences;
    for (u32 word : every_table_index()) {
        const std::string core = canonical(R5900GetOpcodeInfo(word).name);
        const kiro::Op op = kiro::decode_instruction(0, word).op;
        std::string shared = canonical(kiro::op_mnemonic(op));
        if (op == kiro::Op::Unknown) shared = "UNKNOWN";
        if (core == "COP2") continue; // a leaf in the core's tables, decoded further by the shared one
        if (unknown(core) && shared == "UNKNOWN") continue;
        if (core == shared) continue;
        if (auto it = kNames.find(core); it != kNames.end() && it->second == shared) continue;
        // pmfhl and pmthl: one row in the core, one per format in the shared table.
        if ((core == "PMFHL" || core == "PMTHL") && shared.rfind(core, 0) == 0) continue;
        differences[core + " / " + shared]++;
    }
    // The EE has no ll or sc (the shared table knows them for the recompiler's sake), and the core's COP0
    // branches choose by bits 16-17 alone where the shared table wants bits 18-20 clear.
    const std::map<std::string, int> expected = {
        {"UNKNOWN / LL", 1}, {"UNKNOWN / SC", 1},
        {"BC0F / UNKNOWN", 7}, {"BC0T / UNKNOWN", 7}, {"BC0FL / UNKNOWN", 7}, {"BC0TL / UNKNOWN", 7},
    };
    EXPECT_EQ(differences, expected);
}

} // namespace
