// Emitted code as a table of snippets checked by disassembly with Debian's objdump: each guest word's block
// must hold the forms named and none of those forbidden.
#include "tests/core/x86/ee_rec_fixture.h"

#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include "common/Config.h"
#include "core/ee/memory/Fastmem.h"
#include "core/ee/vtlb/Vtlb.h"

#include <fstream>
#include <regex>

namespace {
using namespace ee_rec_test;

// Dumps the block's raw bytes to a file and returns objdump's listing of them. A raw binary has no
// headers, so the format and machine are given on the command line and the addresses printed start
// at 0. The tests below rely on that: an address in the listing is an offset into the block and
// can be compared with block.size.
std::string disassemble(const EeRecBlockCode& block) {
    qor_test::TempDir dir("qor-ee-rec-code");
    const std::string bin = dir.file("block.bin");
    // The stream is a temporary, destroyed at the end of this statement. That flushes and closes
    // the file before objdump opens it; a named stream would still hold buffered bytes at that
    // point.
    std::ofstream(bin, std::ios::binary).write(reinterpret_cast<const char*>(block.code), block.size);
    return qor_test::run_output("objdump -D -b binary -m i386:x86-64 " + qor_test::quoted(bin));
}

class EeRecCode : public EeRec {};

// Each row is compiled as a block of its own and its listing searched with two regular
// expressions. The snippets are never run, so a row pins the shape of the code and not its
// results.
TEST_F(EeRecCode, SnippetsOfTheInstructionFamilies) {
    if (!qor_test::run("objdump --version")) GTEST_SKIP() << "objdump (binutils) is not installed";
    // Both patterns are searched for in the whole listing, including handler paths placed after
    // the main code. Patterns that cross lines spell out each newline, which is how they require
    // instructions to follow one another. A row that leaves out the two flags is compiled without
    // fastmem and with singles going through doubles.
    struct Case {
        const char* name;
        std::vector<u32> words;
        const char* present;
        const char* absent;
        bool fastmem = false;
        // ADD.S, SUB.S and MUL.S as single operations with the rounding in the instruction; off: through
        // doubles. The rows that need the host's AVX-512 are left out without it.
        bool rounded = false;
    };
    // Restores the options in its destructor, so they are put back even when an ASSERT in the loop
    // leaves the test early.
    struct Saved {
        ZamrixConfig::RecompilerOptions rec = EmuConfig.Cpu.Recompiler;
        ~Saved() { EmuConfig.Cpu.Recompiler = rec; }
    } saved;
    // In the patterns %rbp and %r12 to %r15 stand for cached guest registers, %xmm4 to %xmm15 for
    // cached XMM ones, and %rcx or %rdi for the first argument of either host calling convention.
    // The constants in the folding rows follow from the guest words: LUI 0x1234 and ORI 0x5678
    // give 0x12345678, and adding that to itself gives 0x2468acf0, whose clear bit 31 leaves the
    // sign extension without effect. Likewise LUI 1 becomes the immediate 0x10000.
    const Case cases[] = {
        // The value register is the convention's second argument register (RSI's low byte needs REX, RDX's does
        // not), the address register its first.
        {"sb stores the value's low byte", {i_type(40, 4, 14, 8)}, R"(mov\s+%(dl|sil),\(%r(cx|di)\))", R"(%[abcd]h\b)"},
        {"lw loads through the page map, sign-extended", {i_type(35, 4, 9, 4)}, R"(movslq\s+\(%r(cx|di)\),%r(bp|1[2-5]))", ""},
        {"lw at a known address looks its page up without a shift or an alignment test",
         {i_type(15, 0, 8, 0x10), i_type(35, 8, 9, 0x20)}, R"(mov\s+-?0x[0-9a-f]+\(%rbx\),%rax\n[^\n]*add\s+%rax,%r(cx|di))",
         R"(\bshr\s+\$0xc|\btest\b)"},
        {"lw's handler page is a call of its TLB dispatcher stub, the result moved to the cached register",
         {i_type(35, 4, 9, 4)}, R"(\bjs\b[^\n]*\n[^\n]*movslq[^\n]*\n[^\n]*jmp[^\n]*\n[^\n]*call[^\n]*\n[^\n]*mov\s+%rax,%r(bp|1[2-5]))", ""},
        {"sb through fastmem: the low byte at base plus address, padded with NOPs to five bytes",
         {i_type(40, 4, 14, 8)}, R"(mov\s+%dl,\(%rcx,%rax,1\)\n[^\n]*\bnop\n[^\n]*\bnop\n)",
         R"(%[abcd]h\b|\bsar\b|\bshr\b)", true},
        {"lw through fastmem: one sign-extending load, no page-map lookup", {i_type(35, 4, 9, 4)},
         R"(movslq\s+\(%rcx,%rax,1\),%r(bp|1[2-5]))", R"(\bshr\s+\$0xc)", true},
        {"lw through fastmem goes straight on: its handler's path is after the block", {i_type(35, 4, 9, 4)},
         R"(movslq\s+\(%rcx,%rax,1\))", R"(movslq\s+\(%rcx,%rax,1\),%r\w+\n(?:[^\n]*\bnop\n)*[^\n]*\bjmp\b)", true},
        {"add.s goes straight on: its handler's path is after the block", {cop1_s(0, 2, 1, 3)},
         R"(\baddsd\b)", R"(andl\s+\$0xffff3fff[^\n]*\n[^\n]*\bjmp\b)"},
        {"add tests overflow inline, its handler call after the block", {r_type(32, 8, 9, 10)}, R"(\bjo\b)", ""},
        {"addu calls nothing and leaves its result in a cached register", {r_type(33, 8, 9, 10)},
         R"(movslq\s+%eax,%r(bp|1[2-5]))", R"(\bcall\b)"},
        {"addu with rd = rs adds in rd's register and sign-extends it there", {r_type(33, 8, 9, 8)},
         R"(add\s+%(ebp|r1[2-5]d),%(ebp|r1[2-5]d)\n[^\n]*movslq\s+%(ebp|r1[2-5]d),%r(bp|1[2-5])\n)", R"(%eax)"},
        {"xor into a third register: a move and the xor there", {r_type(38, 8, 9, 10)},
         R"(mov\s+%r(bp|1[2-5]),%r(bp|1[2-5])\n[^\n]*xor\s+%r(bp|1[2-5]),%r(bp|1[2-5])\n)", R"(mov\s+%rax,%r(bp|1[2-5]))"},
        {"ori with rt = rs is one or in place", {i_type(13, 8, 8, 0x40)}, R"(or\s+\$0x40,%r(bp|1[2-5])\n)",
         R"(mov\s+%rax,%r(bp|1[2-5]))"},
        {"jr checks the target's low bits", {r_type(8, 31, 0, 0)}, R"(test\s+\$0x3,%eax)", ""},
        {"paddw is one SSE add into rd's cached register, no scratch copy", {mmi(8, 8, 9, 10, 0)},
         R"(\bpaddd\s+%xmm([4-9]|1[0-5]),%xmm([4-9]|1[0-5]))", R"(\bcall\b|%xmm0\b)"},
        {"add.s adds in doubles inline", {cop1_s(0, 2, 1, 3)}, R"(\baddsd\b)", ""},
        {"known sources fold: no add and no sign extension, one immediate store",
         {i_type(15, 0, 8, 0x1234), i_type(13, 8, 8, 0x5678), r_type(33, 8, 8, 9)},
         R"(movq\s+\$0x2468acf0,)", R"(\bmovslq\b|\badd\s+%r(bp|1[2-5]))"},
        {"one known source is an immediate operand", {i_type(15, 0, 8, 0x1), r_type(33, 8, 10, 9)},
         R"(add\s+\$0x10000,%eax)", R"(mov\s+\$0x10000,%r(bp|1[2-5])d?\b)"},
        {"a known shift amount is the fixed form", {i_type(9, 0, 8, 3), r_type(4, 8, 10, 9)},
         R"(shl\s+\$0x3,%eax)", R"(%cl)"},
        {"pending zeros share one cleared register", {i_type(9, 0, 8, 0), i_type(13, 0, 9, 0), i_type(9, 0, 10, 5)},
         R"(xor\s+%eax,%eax\n[^\n]*mov\s+%rax,[^\n]*\n[^\n]*mov\s+%rax,[^\n]*\n[^\n]*movq\s+\$0x5,)", ""},
        {"max.s is integer work", {cop1_s(40, 2, 1, 3)}, R"(\bcmovge\b)", R"(\bcall\b)"},
        {"add.s leaves its sum in a cached register", {cop1_s(0, 2, 1, 3), cop1_s(2, 2, 3, 4)},
         R"(movss\s+%xmm0,%xmm([4-9]|1[0-5]))", ""},
        {"mul.s reads its operand's bits from a cached register", {cop1_s(0, 2, 1, 3), cop1_s(2, 2, 3, 4)},
         R"(movd\s+%xmm([4-9]|1[0-5]),%eax)", ""},
        {"add.s rounded: one single add toward zero on the cached registers, no doubles", {cop1_s(0, 2, 1, 3)},
         R"(vaddss\s+\{rz-sae\},%xmm([4-9]|1[0-5]),%xmm([4-9]|1[0-5]),%xmm0\n(?:[^\n]*\n){1,5}[^\n]*movss\s+%xmm0,%xmm([4-9]|1[0-5]))",
         R"(\baddsd\b|\bcvtss2sd\b|\bcvtsd2ss\b)", false, true},
        {"sub.s rounded: one single subtract toward zero", {cop1_s(1, 2, 1, 3)}, R"(vsubss\s+\{rz-sae\})",
         R"(\bsubsd\b|\bcvtsd2ss\b)", false, true},
        {"add.s rounded goes straight on: its handler's path is after the block", {cop1_s(0, 2, 1, 3)},
         R"(vaddss\s+\{rz-sae\})", R"(andl\s+\$0xffff3fff[^\n]*\n[^\n]*\bjmp\b)", false, true},
        {"abs.s and neg.s in the cache: one andps and one xorps on the XMM registers, no general register",
         {cop1_s(0, 2, 1, 3), cop1_s(5, 0, 3, 4), cop1_s(7, 0, 4, 5)},
         R"(\bandps\s[^\n]*%xmm([4-9]|1[0-5])\n(?:[^\n]*\n){0,6}[^\n]*\bxorps\s[^\n]*%xmm([4-9]|1[0-5])\n)",
         R"(movd\s+%xmm([4-9]|1[0-5]),%eax\n[^\n]*\b(and|xor)\s+\$0x)"},
        // The double product is made only where the multiplier's short product can occur.
        {"mul.s rounded: the double product only behind ft's bit 1", {cop1_s(2, 2, 1, 3)},
         R"(vmulss\s+\{rz-sae\}[^\n]*\n[^\n]*test\s+\$0x2,%edx\n[^\n]*\bje\b[^\n]*\n[^\n]*cvtss2sd[^\n]*\n[^\n]*cvtss2sd[^\n]*\n[^\n]*mulsd)",
         R"(\bcvtsd2ss\b|\bandpd\b)", false, true},
    };
    for (const Case& c : cases) {
        // A host without the rounding forms drops just these rows; a GTEST_SKIP here would end the
        // test and lose the rows after them.
        if (c.rounded && !HostHasEmbeddedRounding()) continue;
        EmuConfig.Cpu.Recompiler.EnableFastmem = c.fastmem;
        select(true, false);
        // Assigned on every pass, not just for the rows that want it, so that a rounded row does
        // not leak its setting into the next one. It has to be in place before the block is
        // compiled.
        eeRecOptions.rounded_singles = c.rounded;
        // The words, then a branch to itself that ends the block without a call.
        std::vector<u32> words = c.words;
        // Opcode 4 with both registers r0 is a branch always taken. Its displacement 0xFFFF is -1
        // word counted from the delay slot, which leads back to the branch itself; the NOP fills
        // the delay slot.
        words.insert(words.end(), {i_type(4, 0, 0, 0xFFFF), kNop});
        code(kCodeBase, words);
        const EeRecBlockCode block = recBlockCode(kCodeBase);
        // An empty block would give a listing without instructions, in which no forbidden form
        // could be found, so the absence checks would pass without testing anything.
        ASSERT_GT(block.size, 0u) << c.name;
        const std::string text = disassemble(block);
        // An EXPECT lets the remaining rows run after a failure, and the listing is printed
        // because the pattern alone does not show what was emitted instead.
        EXPECT_TRUE(std::regex_search(text, std::regex(c.present))) << c.name << "\n" << text;
        // An empty pattern means that the row forbids nothing. It must not reach regex_search,
        // since an empty expression matches every text and the check would fail.
        if (*c.absent) {
            EXPECT_FALSE(std::regex_search(text, std::regex(c.absent))) << c.name << "\n" << text;
        }
    }
}

// A block that branches back to its own start loads the registers it reads once at its entry; its jump
// back goes past those loads to the loop head, and no pass loads them again.
TEST_F(EeRecCode, ALoopJumpsBackToItsHeadPastTheEntryLoads) {
    if (!qor_test::run("objdump --version")) GTEST_SKIP() << "objdump (binutils) is not installed";
    constexpr u32 t0 = 8, t1 = 9, t2 = 10, t3 = 11;
    select(true, false);
    // The loop is t1 = t0 + t1, a PADDW of t3 into t2, t0 = t0 - 1, and a branch back while t0 is
    // not zero. The displacement counts from the delay slot at word 4, so -4 reaches word 0, the
    // block's start. The mask cuts it to the 16-bit field, 0xFFFC.
    code(kCodeBase, {r_type(33, t1, t0, t1), mmi(8, t2, t3, t2, 0), i_type(9, t0, t0, 0xFFFF),
                     i_type(5, t0, 0, static_cast<u32>(-4) & 0xFFFF), kNop});
    const EeRecBlockCode block = recBlockCode(kCodeBase);
    ASSERT_GT(block.size, 0u);
    const std::string text = disassemble(block);
    // The loop head: the target of a jump inside the block.
    const std::regex jump(R"(\n\s*([0-9a-f]+):[^\n]*\bjs\s+0x([0-9a-f]+)\n)");
    // Zero means that no head was found. Offset 0 cannot be a valid head here, because the entry
    // loads have to come before it.
    u32 head = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), jump); it != std::sregex_iterator(); ++it) {
        const u32 to = static_cast<u32>(std::stoul((*it)[2].str(), nullptr, 16));
        // Targets outside the block belong to jumps that leave it and are passed over. If several
        // jumps qualify, the last one in the listing decides.
        if (to > 0 && to < block.size) head = to;
    }
    ASSERT_GT(head, 0u) << text;
    const std::regex line(R"(\n\s*([0-9a-f]+):\t[^\t]*\t([^\n]*))");
    // Guest registers lie below the base register's anchor; the branch's test reads t0's register too.
    const std::regex home_load(R"(^(mov|movaps|movups)\s+-0x[0-9a-f]+\(%rbx\),%(r(ax|bp|1[2-5])|xmm([4-9]|1[0-5]))$)");
    int entry_loads = 0, pass_loads = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
        const u32 at = static_cast<u32>(std::stoul((*it)[1].str(), nullptr, 16));
        const std::string instruction = (*it)[2].str();
        // The pattern is anchored at both ends and AT&T syntax puts the destination last, so a
        // store back to the same guest register does not count as a load.
        const bool load = std::regex_search(instruction, home_load);
        // The head's offset divides the listing: instructions below it run once on entry, those
        // from it onwards belong to the passes or to paths after the loop.
        if (at < head) {
            EXPECT_TRUE(load) << "only the loop's loads come before its head: " << instruction << "\n" << text;
            entry_loads += load;
        } else {
            pass_loads += load;
        }
    }
    // One load for each of the four guest registers the loop reads, although t0 is used by the
    // add, the decrement and the branch.
    EXPECT_EQ(entry_loads, 4) << "t1 and t0 in x86 registers, t2 and t3 in XMM registers\n" << text;
    EXPECT_EQ(pass_loads, 0) << text;
}

// Such a loop with loads and stores keeps the fastmem area's base in a register of its own, set once at
// the block's entry: no pass sets it again.
TEST_F(EeRecCode, ALoopKeepsTheFastmemBaseInARegister) {
    if (!qor_test::run("objdump --version")) GTEST_SKIP() << "objdump (binutils) is not installed";
    // The order in the destructor matters: the options go back first, then the reset makes the
    // fastmem area follow them. It also runs when the test is skipped further down.
    struct Saved {
        ZamrixConfig::RecompilerOptions rec = EmuConfig.Cpu.Recompiler;
        ~Saved() {
            EmuConfig.Cpu.Recompiler = rec;
            VtlbResetFastmem();
        }
    } saved;
    EmuConfig.Cpu.Recompiler.EnableFastmem = true;
    // Changing the option alone does not set up the area; the reset applies it, and FastmemBase
    // can be asked only after that.
    VtlbResetFastmem();
    constexpr u32 a0 = 4, t0 = 8, t1 = 9;
    select(true, false);
    if (!FastmemBase()) GTEST_SKIP() << "no 4 GiB of address space for fastmem";
    // The loop loads t1 from a0, adds 1, stores it at a0 + 4 and counts t0 down. The branch is
    // word 4 and its delay slot word 5, so -5 leads back to word 0. One load and one store make
    // the two accesses counted below.
    code(kCodeBase, {i_type(35, a0, t1, 0), i_type(9, t1, t1, 1), i_type(43, a0, t1, 4), i_type(9, t0, t0, 0xFFFF),
                     i_type(5, t0, 0, static_cast<u32>(-5) & 0xFFFF), kNop});
    gpr(a0).UD[0] = 0x00200000;
    const EeRecBlockCode block = recBlockCode(kCodeBase);
    ASSERT_GT(block.size, 0u);
    const std::string text = disassemble(block);
    const std::regex movabs(R"(\bmovabs\b)");
    // movabs is the form that loads a full 64-bit constant, which the base address needs. One
    // match in the entire block means that no access builds the base again.
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), movabs), std::sregex_iterator()), 1) << text;
    // Offset 0 is the block's first instruction. The destination must be one of the cached
    // registers, since a scratch register would not keep the base over the passes.
    EXPECT_TRUE(std::regex_search(text, std::regex(R"(\n\s*0:[^\n]*movabs\s+\$0x[0-9a-f]+,%r(bp|1[2-5])\n)")))
        << "the base is set first\n" << text;
    // Base register plus the guest address in %rax, with no displacement; the LW and the SW each
    // have to take this form.
    const std::regex access(R"(\(%r(bp|1[2-5]),%rax,1\))");
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), access), std::sregex_iterator()), 2) << text;
}

// The full-precision unit switches the host's control word only where the one it needs differs from the
// FPU's: around DIV.S for the division's word, around the square roots for rounding to nearest.
TEST_F(EeRecCode, ControlWordLoadsOnlyWhereTheWordsDiffer) {
    if (!qor_test::run("objdump --version")) GTEST_SKIP() << "objdump (binutils) is not installed";
    // Saves all the CPU options and not just the recompiler's, because the test changes the two
    // control words as well as the full-precision setting.
    struct Saved {
        ZamrixConfig::CpuOptions cpu = EmuConfig.Cpu;
        ~Saved() { EmuConfig.Cpu = cpu; }
    } saved;
    // The loads field is the exact number of LDMXCSR instructions expected: 2 for a switch to the
    // needed word and back, 0 where the current word already serves.
    struct Case {
        const char* name;
        u32 word, fpu, div;
        size_t loads;
    };
    // The two words differ by 0x6000, the rounding field of MXCSR: set it rounds toward zero,
    // clear to nearest. DIV.S compares fpu with div, so equal words need no load. The square roots
    // disregard div: SQRT.S needs none under 0x9FC0 although div differs, and RSQRT.S needs two
    // under 0xFFC0 although both words are equal.
    const Case cases[] = {
        {"div.s under the console's words", cop1_s(3, 2, 1, 3), 0xFFC0, 0x9FC0, 2},
        {"div.s under equal words", cop1_s(3, 2, 1, 3), 0x9FC0, 0x9FC0, 0},
        {"sqrt.s rounding toward zero", cop1_s(4, 2, 0, 3), 0xFFC0, 0x9FC0, 2},
        {"sqrt.s rounding to nearest", cop1_s(4, 2, 0, 3), 0x9FC0, 0xFFC0, 0},
        {"rsqrt.s rounding toward zero", cop1_s(22, 2, 1, 3), 0xFFC0, 0xFFC0, 2},
        {"add.s", cop1_s(0, 2, 1, 3), 0xFFC0, 0x9FC0, 0},
    };
    EmuConfig.Cpu.Recompiler.fpuFullMode = true;
    for (const Case& c : cases) {
        // Both words are set before the block is compiled, because the choice to switch is made
        // when the code is emitted, not when it runs.
        EmuConfig.Cpu.FPUFPCR.bitmask = c.fpu;
        EmuConfig.Cpu.FPUDivFPCR.bitmask = c.div;
        select(true, false);
        code(kCodeBase, {c.word, i_type(4, 0, 0, 0xFFFF), kNop});
        const EeRecBlockCode block = recBlockCode(kCodeBase);
        ASSERT_GT(block.size, 0u) << c.name;
        const std::string text = disassemble(block);
        const std::regex load(R"(\bldmxcsr\b)");
        // Counts over the whole listing, so a load on a path placed after the main code would be
        // counted too.
        const size_t loads = std::distance(std::sregex_iterator(text.begin(), text.end(), load), std::sregex_iterator());
        EXPECT_EQ(loads, c.loads) << c.name << "\n" << text;
    }
}

} // namespace
