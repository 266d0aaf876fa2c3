// qor-core-disasm over real files: every word of the code, at its address, with the disassembler's text;
// --iop reads it as the IOP's; a file that is no ELF is refused.
#include "core/debug/disassembler/R5900Disassembler.h"

#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Runs the disassembler program as a child process and checks its printed listing, exit code and
// messages. Each listing goes through check_listing, which disassembles every printed word again
// with the library function for that CPU and counts the lines that differ. A matching listing
// therefore proves that tool and library agree, while the one literal instruction text in the
// assembler test checks the wording itself.
std::string tool() {
    return qor_test::quoted(fs::path(QOR_CORE_DISASM));
}

struct Listing {
    // An empty listing leaves all four at 0, so wrong == 0 proves nothing until words has been
    // checked too.
    size_t words = 0, wrong = 0;
    uint32_t first = 0, last = 0;
};

Listing check_listing(const std::string& out, bool iop) {
    Listing l;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == ';') continue;
        // A line holds the address in columns 0 to 7, the word in 10 to 17 and the text from 19
        // on. A line too short for this makes substr throw, which fails the test.
        const uint32_t address = static_cast<uint32_t>(std::stoul(line.substr(0, 8), nullptr, 16));
        const uint32_t word = static_cast<uint32_t>(std::stoul(line.substr(10, 8), nullptr, 16));
        std::string text;
        (iop ? R3000Disassemble : R5900Disassemble)(text, word, address, false);
        if (line.substr(19) != text) l.wrong++;
        if (l.words++ == 0) l.first = address;
        l.last = address;
    }
    return l;
}

TEST(CoreDisasmTool, ListsEveryWordOfTheCodeSections) {
    qor_test::TempDir dir("qor-disasm-tool");
    const fs::path source = dir / "code.s", object = dir / "code.o";
    // 0x100 bytes of code at 0 and a data section the listing leaves out.
    qor_test::write_file(source, ".text\n.set noreorder\n.rept 64\naddiu $2,$3,-1\n.endr\n.data\n.word 5\n");
    ASSERT_TRUE(qor_test::run("mipsel-linux-gnu-as -march=r5900 -o " + qor_test::quoted(object) + " " +
                              qor_test::quoted(source)));
    int code = -1;
    const std::string out = qor_test::run_output(tool() + " " + qor_test::quoted(object), &code);
    ASSERT_EQ(code, 0) << out;
    const Listing l = check_listing(out, false);
    EXPECT_EQ(l.words, 64u);
    EXPECT_EQ(l.wrong, 0u);
    // 64 words of 4 bytes starting at 0 put the last one at 63 * 4 = 0xFC.
    EXPECT_EQ(l.last, 0xFCu);
    EXPECT_NE(out.find("addiu\tv0,v1, -0x1"), std::string::npos) << out.substr(0, 200);
}

TEST(CoreDisasmTool, ReadsConsoleProgramsForEitherCpu) {
    const fs::path elf = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf";
    const fs::path irx = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/iop/alu.irx";
    if (!fs::exists(elf) || !fs::exists(irx)) GTEST_SKIP() << "the console test programs are absent";
    int code = -1;
    const Listing ee = check_listing(qor_test::run_output(tool() + " " + qor_test::quoted(elf), &code), false);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ee.first, 0x00100000u);
    EXPECT_GT(ee.words, 10000u);
    EXPECT_EQ(ee.wrong, 0u);
    const Listing iop =
        check_listing(qor_test::run_output(tool() + " " + qor_test::quoted(irx) + " --iop", &code), true);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(iop.first, 0u);
    EXPECT_GT(iop.words, 1000u);
    EXPECT_EQ(iop.wrong, 0u);
}

TEST(CoreDisasmTool, RefusesWhatItCannotRead) {
    qor_test::TempDir dir("qor-disasm-tool");
    // The literal is split after \x7f because the E would otherwise be read as another hex digit.
    // The six bytes announce a 32-bit little-endian ELF and then end, so it is the missing rest of
    // the header that gets the file refused.
    qor_test::write_file(dir / "short.elf", std::string("\x7f" "ELF\x01\x01", 6));
    struct Case {
        std::string args;
        int code;
        const char* text;
    };
    // Exit code 2 stands for a wrong command line, with no file or with two, and 1 for a file that
    // can't be used.
    const Case cases[] = {
        {"", 2, "usage: qor-core-disasm"},
        {qor_test::quoted(dir / "missing.elf"), 1, "cannot read"},
        {qor_test::quoted(dir / "short.elf"), 1, "no little-endian 32-bit ELF file"},
        {qor_test::quoted(dir / "short.elf") + " " + qor_test::quoted(dir / "short.elf"), 2, "usage"},
    };
    for (const Case& c : cases) {
        int code = -1;
        const std::string out = qor_test::run_output(tool() + " " + c.args, &code);
        EXPECT_EQ(code, c.code) << c.args;
        EXPECT_NE(out.find(c.text), std::string::npos) << out;
    }
}

} // namespace
