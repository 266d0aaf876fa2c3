// The disassemblers and the IOP's and VUs' trace formatters against Debian's objdump: every word of the console test
// programs' code and a table of one instruction per form, assembled here. The mnemonic agrees wherever objdump names one, up to the
// spellings of the table below, and no such word reads as one that names no instruction.
#include "core/debug/disassembler/R5900Disassembler.h"
#include "core/debug/trace/R3000TraceFormat.h"
#include "core/debug/vutrace/VuTraceFormat.h"

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Where objdump spells an instruction otherwise: its aliases (move, negu, the plain sync), trunc.w.s for
// the EE's truncating cvt.w.s, and the VU0 names the core prints short.
const std::set<std::pair<std::string, std::string>> kSpellings = {
    {"move", "daddu"}, {"move", "addu"}, {"move", "or"}, {"move", "dmove"}, {"negu", "subu"},
    {"dnegu", "dsubu"}, {"sync", "SYNC"}, {"sync.p", "SYNC"}, {"trunc.w.s", "cvt.w.s"},
    {"vcallmsr", "callmsr"}, {"vclipw", "vclip"}, {"vclipw.xyz", "vclip"},
};
// Forms whose dest letters objdump puts on the mnemonic and the core after a register.
const std::set<std::string> kDestAfterRegister = {"vlqi", "vsqi", "vlqd", "vsqd", "vmfir", "vilwr", "viswr",
                                                  "vrnext", "vrget"};
const char* const kNoInstruction[] = {"?????", "MMI ??", "COP0 ??", "FPU ??", "COP2 ??"};

struct Word {
    uint32_t address, word;
    std::string mnemonic;
};

std::string first_token(const std::string& text) {
    std::string t = text.substr(0, text.find_first_of("\t "));
    if (!t.empty() && t.back() == ',') t.pop_back();
    return t;
}

// The words objdump names, with its mnemonic.
std::vector<Word> objdump_words(const fs::path& file, const char* machine) {
    int code = 0;
    const std::string out = qor_test::run_output(std::string("mipsel-linux-gnu-objdump -d -m ") + machine + " " +
                                                     qor_test::quoted(file),
                                                 &code);
    EXPECT_EQ(code, 0) << out.substr(0, 400);
    static const std::regex line(R"(^\s*([0-9a-f]+):\t([0-9a-f]{8}) \t([^\t ]+))");
    std::vector<Word> words;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (!std::regex_search(l, m, line) || m[3] == ".word") continue;
        words.push_back({static_cast<uint32_t>(std::stoul(m[1], nullptr, 16)),
                         static_cast<uint32_t>(std::stoul(m[2], nullptr, 16)), m[3]});
    }
    return words;
}

using Disassemble = void (*)(std::string&, u32, u32, bool);

// Mismatches as "word objdump ours" lines, at most a few of each pair.
std::vector<std::string> mismatches(const std::vector<Word>& words, Disassemble disassemble,
                                    const std::set<std::pair<std::string, std::string>>& extra = {}) {
    std::vector<std::string> bad;
    std::map<std::pair<std::string, std::string>, int> seen;
    for (const Word& w : words) {
        std::string plain, simple;
        disassemble(plain, w.word, w.address, false);
        disassemble(simple, w.word, w.address, true);
        if (extra.count({w.mnemonic, first_token(plain)})) continue;
        for (const char* none : kNoInstruction)
            if (plain == none) bad.push_back("names no instruction: " + w.mnemonic);
        const std::string ours = first_token(plain), short_form = first_token(simple);
        const std::string base = w.mnemonic.substr(0, w.mnemonic.find('.'));
        if (w.mnemonic == ours || w.mnemonic == short_form || kSpellings.count({w.mnemonic, ours}) ||
            kSpellings.count({w.mnemonic, short_form}) ||
            (kDestAfterRegister.count(base) && base == ours))
            continue;
        if (seen[{w.mnemonic, ours}]++ < 3) {
            char head[32];
            std::snprintf(head, sizeof(head), "%08x ", w.word);
            bad.push_back(head + w.mnemonic + " " + plain);
        }
    }
    return bad;
}

fs::path autotests() {
    return QOR_PS2AUTOTESTS_DIR;
}

// The table of forms assembled by the cross assembler into the folder; empty when it fails.
fs::path assemble_forms(const fs::path& dir) {
    const fs::path object = dir / "forms.o";
    const bool ok = qor_test::run("mipsel-linux-gnu-as -march=r5900 -o " + qor_test::quoted(object) + " " +
                                  qor_test::quoted(fs::path(QOR_DISASM_FORMS)));
    return ok ? object : fs::path();
}

bool have_objdump() {
    return qor_test::run("mipsel-linux-gnu-objdump --version");
}

TEST(DisassemblerReference, EveryFormAssembledHereReadsAsObjdumpReadsIt) {
    if (!have_objdump()) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
    qor_test::TempDir dir("qor-disasm");
    const fs::path object = assemble_forms(dir.path());
    ASSERT_FALSE(object.empty());
    const std::vector<Word> words = objdump_words(object, "mips:5900");
    EXPECT_GE(words.size(), 340u);
    EXPECT_EQ(mismatches(words, R5900Disassemble), std::vector<std::string>{});
}

TEST(DisassemblerReference, ConsoleEeProgramsReadAsObjdumpReadsThem) {
    if (!have_objdump()) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
    if (!fs::exists(autotests() / "tests/cpu")) GTEST_SKIP() << "the console test programs are absent";
    size_t count = 0;
    for (const char* group : {"ee", "ee_fpu", "ee_simd", "vu0_macro"})
        for (const auto& entry : fs::directory_iterator(autotests() / "tests/cpu" / group)) {
            if (entry.path().extension() != ".elf") continue;
            const std::vector<Word> words = objdump_words(entry.path(), "mips:5900");
            count += words.size();
            EXPECT_EQ(mismatches(words, R5900Disassemble), std::vector<std::string>{}) << entry.path();
        }
    EXPECT_GT(count, 100000u);
}

TEST(DisassemblerReference, ConsoleIopModulesReadAsTheR3000ReadsThem) {
    if (!have_objdump()) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
    if (!fs::exists(autotests() / "tests/cpu/iop")) GTEST_SKIP() << "the console test programs are absent";
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(autotests() / "tests")) {
        if (entry.path().extension() != ".irx") continue;
        const std::vector<Word> words = objdump_words(entry.path(), "mips:3000");
        count += words.size();
        // objdump's mips:3000 still knows the MIPS16 jump jalx, which the IOP has not.
        EXPECT_EQ(mismatches(words, R3000Disassemble, {{"jalx", "?????"}}), std::vector<std::string>{})
            << entry.path();
    }
    EXPECT_GT(count, 10000u);
}

// The trace formatter's mnemonic, upper case as it prints them, against objdump's for every word of the
// console IOP modules that objdump names, geometry-coprocessor commands apart (objdump knows them only as
// COP2 words).
TEST(DisassemblerReference, IopTraceLinesNameWhatObjdumpNames) {
    if (!have_objdump()) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
    if (!fs::exists(autotests() / "tests/cpu/iop")) GTEST_SKIP() << "the console test programs are absent";
    // objdump's aliases and the R3000 words the IOP has not (its MIPS16 jump).
    static const std::set<std::pair<std::string, std::string>> kAliases = {
        {"move", "addu"}, {"move", "or"}, {"negu", "subu"}, {"neg", "sub"}, {"not", "nor"}, {"b", "beq"},
        {"beqz", "beq"}, {"bnez", "bne"}, {"bal", "bgezal"}, {"li", "addiu"}, {"li", "ori"}, {"jalx", "*** bad op ***"}};
    size_t count = 0, gte = 0;
    std::vector<std::string> bad;
    for (const auto& entry : fs::recursive_directory_iterator(autotests() / "tests")) {
        if (entry.path().extension() != ".irx") continue;
        for (const Word& w : objdump_words(entry.path(), "mips:3000")) {
            ++count;
            if ((w.word >> 26) == 18 && (w.word & 0x3F) != 0) {
                ++gte;
                continue;
            }
            const std::string line = R3000TraceFormat(w.word, w.address);
            std::string ours = line.substr(19, line.find(',', 19) - 19);
            while (!ours.empty() && ours.back() == ' ') ours.pop_back();
            for (char& c : ours) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (ours == w.mnemonic || kAliases.count({w.mnemonic, ours})) continue;
            if (bad.size() < 20) bad.push_back(w.mnemonic + " | " + line);
        }
    }
    EXPECT_EQ(bad, std::vector<std::string>{});
    EXPECT_GT(count, 10000u);
}

// A VU0 macro word shares bits 0-24 with the micro word of its operation: the upper rows as they stand, the
// integer and special-unit rows as lower words (bits 25-31 of a lower operation are 0x40). The call forms
// (funct 56, 57) have no micro word.
bool micro_word(u32 macro, bool* upper, u32* micro) {
    if ((macro >> 26) != 18 || !((macro >> 25) & 1)) return false;
    const u32 funct = macro & 0x3F, row = (macro >> 6) & 0x1F;
    if (funct == 56 || funct == 57) return false;
    *upper = funct < 48 || (funct >= 60 && row < 12);
    *micro = *upper ? macro : (macro & 0x01FFFFFF) | 0x80000000u;
    return true;
}

// The mnemonic of a trace line, lower case: after the address and word, up to the comma (VU0) or the
// padding (VU1).
std::string traced_mnemonic(const std::string& line, char end) {
    std::string m = line.substr(19, line.find(end, 19) - 19);
    while (!m.empty() && m.back() == ' ') m.pop_back();
    for (char& c : m) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return "v" + m;
}

// Both VU trace formatters name every COP2 macro word of the console programs and of the forms assembled
// here as objdump does, with the dest letters where objdump prints them.
TEST(DisassemblerReference, VuTraceLinesNameTheMacroWordsAsObjdumpDoes) {
    if (!have_objdump()) GTEST_SKIP() << "mipsel-linux-gnu-objdump is not installed";
    qor_test::TempDir dir("qor-vutrace");
    const fs::path object = assemble_forms(dir.path());
    ASSERT_FALSE(object.empty());
    std::vector<fs::path> files = {object};
    if (fs::exists(autotests() / "tests/cpu"))
        for (const char* group : {"ee", "ee_fpu", "ee_simd", "vu0_macro"})
            for (const auto& entry : fs::directory_iterator(autotests() / "tests/cpu" / group))
                if (entry.path().extension() == ".elf") files.push_back(entry.path());
    // objdump names CLIP after the component it takes.
    static const std::set<std::pair<std::string, std::string>> kAliases = {{"vclipw", "vclip"}};
    std::set<std::string> named;
    std::vector<std::string> bad;
    for (const fs::path& file : files)
        for (const Word& w : objdump_words(file, "mips:5900")) {
            bool upper = false;
            u32 micro = 0;
            if (!micro_word(w.word, &upper, &micro)) continue;
            const std::string vu0 = upper ? Vu0TraceUpper(micro, w.address) : Vu0TraceLower(micro, w.address);
            const std::string vu1 = upper ? Vu1TraceUpper(micro, w.address) : Vu1TraceLower(micro, w.address);
            const std::string base = w.mnemonic.substr(0, w.mnemonic.find('.'));
            for (const std::string& ours : {traced_mnemonic(vu0, ','), traced_mnemonic(vu1, ' ')}) {
                const std::string ours_base = ours.substr(0, ours.find('.'));
                const bool dest_shown = w.mnemonic.find('.') != std::string::npos;
                if ((ours_base == base || kAliases.count({base, ours_base})) &&
                    (!dest_shown || ours.substr(ours_base.size()) == w.mnemonic.substr(base.size())))
                    continue;
                if (bad.size() < 20) bad.push_back(w.mnemonic + " | " + vu0 + " | " + vu1);
            }
            named.insert(base);
        }
    EXPECT_EQ(bad, std::vector<std::string>{});
    EXPECT_GE(named.size(), 80u);
}

} // namespace
