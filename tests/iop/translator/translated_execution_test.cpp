// Translated code checked by execution: the same start state run natively and by the interpreter for the
// same number of instructions gives the same registers, HI/LO, pending states and RAM; every hand-back leaves
// the state the interpreter takes over.
#include "iop/emulator/iop_native_module.h"
#include "iop/translator/iop_instruction.h"
#include "tests/iop/translator/translated_code.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace kiro::iop::testing {
namespace {

constexpr uint32_t kBase = 0x6E000;
constexpr uint32_t kData = 0x100000;
constexpr uint32_t kReturn = kThreadExitSentinel;

struct Machine {
    IopMemory memory;
    IopContext ctx{};
};

void start(const TranslatedCode& code, Machine& m, uint32_t pc, const uint32_t (&regs)[32], uint32_t seed) {
    code.load_into(m.memory);
    std::mt19937 bytes(seed);
    for (uint32_t a = kData; a < kData + 0x400; a += 4) m.memory.write32(a, bytes());
    std::memcpy(m.ctx.gpr, regs, sizeof regs);
    m.ctx.gpr[0] = 0;
    m.ctx.gpr[31] = kReturn;
    m.ctx.pc = pc;
}

uint32_t run_native(const TranslatedCode& code, Machine& m, uint32_t budget) {
    return run_module_iop_code(code.descriptor(), m.ctx, m.memory, budget);
}

// What the emulator's loop does: translated code where it starts a block, the interpreter for one instruction
// where it hands back or does not start; the number of instructions run.
uint64_t run_mixed(const TranslatedCode& code, Machine& m, uint64_t steps) {
    uint64_t done = 0;
    while (done < steps && m.ctx.pc != kReturn) {
        const uint32_t n = run_native(code, m, uint32_t(std::min<uint64_t>(steps - done, 0xFFFFFFFF)));
        if (n) {
            done += n;
            continue;
        }
        if (!interpret_step(m.memory, m.ctx)) break;
        ++done;
    }
    return done;
}

void interpret(Machine& m, uint64_t steps) {
    for (uint64_t i = 0; i < steps && interpret_step(m.memory, m.ctx); ++i) {}
}

// Hazard-free MIPS I functions: a loop over random ALU, multiply/divide, load/store and forward branches,
// with a call into a leaf.
class RandomFunction {
public:
    explicit RandomFunction(uint32_t seed) : rng_(seed), name_("f" + std::to_string(seed)) {}

    std::string text() {
        out_ << name_ << ":\n  move $s2, $ra\n  lui $s1, 0x10\n  li $s0, " << 3 + rng_() % 6 << "\n"
             << name_ << "_loop:\n";
        for (int i = 0; i < 40; ++i) random_instruction();
        emit("addiu $s0, $s0, -1");
        emit("bnez $s0, " + name_ + "_loop");
        alu(false);
        emit("jr $s2");
        emit("nop");
        out_ << name_ << "_leaf:\n  addu $v0, $v0, $a0\n  jr $ra\n  xor $v1, $v1, $v0\n";
        return out_.str();
    }

private:
    std::mt19937 rng_;
    std::string name_;
    std::ostringstream out_;
    int labels_ = 0;
    uint32_t avoid_ = 0; // the register the previous load wrote: the next instruction must not read it

    std::string reg() { return "$" + std::to_string(2 + rng_() % 14); } // v0..t7
    std::string dest() { return rng_() % 16 == 0 ? "$0" : reg(); }
    static uint32_t number(const std::string& r) { return uint32_t(std::stoul(r.substr(1))); }

    // A source register that the load before did not write.
    std::string source() {
        for (;;) {
            const std::string r = reg();
            if (number(r) != avoid_) return r;
        }
    }

    void emit(const std::string& line) {
        out_ << "  " << line << "\n";
        avoid_ = 0;
    }

    void alu(bool mayTrap) {
        const char* three[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sllv", "srlv", "srav"};
        const char* imm[] = {"addiu", "andi", "ori", "xori", "slti", "sltiu"};
        switch (rng_() % (mayTrap ? 8 : 6)) {
        case 0:
        case 1:
            emit(std::string(three[rng_() % 11]) + " " + dest() + ", " + source() + ", " + source());
            break;
        case 2: {
            const unsigned k = rng_() % 6;
            const bool logical = k >= 1 && k <= 3; // andi, ori, xori take the zero-extended immediate
            const int value = int(rng_() % 0x10000) - (logical ? 0 : 0x8000);
            emit(std::string(imm[k]) + " " + dest() + ", " + source() + ", " + std::to_string(value));
            break;
        }
        case 3: {
            const char* shifts[] = {"sll", "srl", "sra"};
            emit(std::string(shifts[rng_() % 3]) + " " + dest() + ", " + source() + ", " + std::to_string(rng_() % 32));
            break;
        }
        case 4:
            emit("lui " + dest() + ", " + std::to_string(rng_() % 0x10000));
            break;
        case 5: {
            const char* hl[] = {"mfhi", "mflo"};
            const char* ml[] = {"mthi", "mtlo"};
            if (rng_() % 2)
                emit(std::string(hl[rng_() % 2]) + " " + dest());
            else
                emit(std::string(ml[rng_() % 2]) + " " + source());
            break;
        }
        case 6: {
            // The three-operand divide is the bare instruction: the assembler adds no zero check to it.
            const char* md[] = {"mult", "multu", "div $0,", "divu $0,"};
            emit(std::string(md[rng_() % 4]) + " " + source() + ", " + source());
            break;
        }
        default: {
            if (rng_() % 4) return alu(false);
            const char* traps[] = {"add", "sub"};
            if (rng_() % 2)
                emit(std::string(traps[rng_() % 2]) + " " + dest() + ", " + source() + ", " + source());
            else
                emit("addi " + dest() + ", " + source() + ", " + std::to_string(int(rng_() % 0x10000) - 0x8000));
            break;
        }
        }
    }

    void memory() {
        const char* loads[] = {"lw", "lh", "lhu", "lb", "lbu"};
        const char* stores[] = {"sw", "sh", "sb"};
        const unsigned widths[] = {4, 2, 2, 1, 1};
        const unsigned storeWidths[] = {4, 2, 1};
        if (rng_() % 2) {
            const unsigned k = rng_() % 5;
            const std::string r = dest();
            emit(std::string(loads[k]) + " " + r + ", " + std::to_string((rng_() % 0x100) * widths[k]) + "($s1)");
            avoid_ = number(r);
        } else {
            const unsigned k = rng_() % 3;
            emit(std::string(stores[k]) + " " + source() + ", " + std::to_string((rng_() % 0x100) * storeWidths[k]) +
                 "($s1)");
        }
    }

    void branch() {
        const std::string label = name_ + "_s" + std::to_string(labels_++);
        const char* two[] = {"beq", "bne"};
        const char* one[] = {"blez", "bgtz", "bltz", "bgez"};
        if (rng_() % 2)
            emit(std::string(two[rng_() % 2]) + " " + source() + ", " + source() + ", " + label);
        else
            emit(std::string(one[rng_() % 4]) + " " + source() + ", " + label);
        alu(true); // the delay slot
        for (unsigned i = 0, n = rng_() % 3; i < n; ++i) alu(true);
        out_ << label << ":\n";
    }

    void random_instruction() {
        const unsigned pick = rng_() % 16;
        if (pick < 8)
            alu(pick == 7);
        else if (pick < 12)
            memory();
        else if (pick < 14)
            branch();
        else {
            emit("jal " + name_ + "_leaf");
            emit("nop");
        }
    }
};

TEST(TranslatedExecution, RandomFunctionsEqualTheInterpreterAtEveryBudget) {
    if (const std::string missing = translated_code_tools_missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string assembly;
    std::vector<uint32_t> seeds;
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        seeds.push_back(seed);
        assembly += RandomFunction(seed).text();
    }
    const TranslatedCode code(assembly, kBase);
    ASSERT_EQ(code.error(), "");
    EXPECT_EQ(code.summary().refused, 0u) << code.source();

    uint64_t returned = 0;
    for (const uint32_t seed : seeds) {
        std::mt19937 values(seed * 7919);
        uint32_t regs[32];
        for (uint32_t& r : regs) r = values() % 3 == 0 ? values() % 8 : values();
        const uint32_t entry = code.symbol("f" + std::to_string(seed));
        for (const uint64_t budget : {1ull, 2ull, 3ull, 7ull, 30ull, 100ull, 1000ull, 100000ull}) {
            Machine mixed, interpreted;
            start(code, mixed, entry, regs, seed);
            start(code, interpreted, entry, regs, seed);
            const uint64_t ran = run_mixed(code, mixed, budget);
            interpret(interpreted, ran);
            EXPECT_EQ(state_difference(mixed.ctx, mixed.memory, interpreted.ctx, interpreted.memory), "")
                << "seed " << seed << " budget " << budget << " after " << ran << " instructions";
            if (budget == 100000 && mixed.ctx.pc == kReturn) ++returned;
        }
    }
    EXPECT_GT(returned, seeds.size() / 2) << "most functions ran to their return";
}

// One hand-back: a small program (assembled after its label; none where the case runs an earlier row's),
// the start registers, the budget, and where and how the translated code hands back.
struct HandBack {
    const char* label;
    const char* program;
    uint32_t a0, a1, a2, a3;
    uint32_t budget;
    uint32_t ran;            // instructions the translated code ran before handing back
    const char* resumeLabel; // where the interpreter resumes
    uint32_t resumeOffset;
    bool branchPending, loadPending;
};

// a3 of code_case: the address of div_case, filled in once the code is assembled.
constexpr uint32_t kCodeWord = 0xC0DE;

constexpr HandBack kHandBacks[] = {
    {"div_case", "addiu $t0, $zero, 1\n div $zero, $a0, $a1\n mflo $v0\n jr $ra\n nop", 7, 0, 0, 0, 100, 1,
     "div_case", 4, false, false},
    {"div_case", nullptr, 0x80000000, 0xFFFFFFFF, 0, 0, 100, 1, "div_case", 4, false, false},
    {"add_case", "addiu $t0, $zero, 5\n add $v0, $a0, $a1\n jr $ra\n nop", 0x7FFFFFFF, 1, 0, 0, 100, 1,
     "add_case", 4, false, false},
    {"addi_case", "addiu $t0, $zero, 5\n addi $v0, $a0, 0x7fff\n jr $ra\n nop", 0x7FFFFFF0, 0, 0, 0, 100, 1,
     "addi_case", 4, false, false},
    {"sub_case", "addiu $t0, $zero, 5\n sub $v0, $a0, $a1\n jr $ra\n nop", 0x80000000, 1, 0, 0, 100, 1,
     "sub_case", 4, false, false},
    {"lw_case", "addiu $t0, $zero, 5\n lw $v0, 1($a0)\n jr $ra\n nop", kData, 0, 0, 0, 100, 1, "lw_case", 4,
     false, false},
    {"sh_case", "addiu $t0, $zero, 5\n sh $a1, 1($a0)\n jr $ra\n nop", kData, 0x1234, 0, 0, 100, 1, "sh_case",
     4, false, false},
    {"far_case", "addiu $t0, $zero, 5\n lw $v0, 0($a2)\n jr $ra\n nop", 0, 0, 0x00300000, 0, 100, 1,
     "far_case", 4, false, false},
    {"code_case", "addiu $t0, $zero, 5\n sw $a1, 0($a3)\n jr $ra\n nop", 0, 0x1234, 0, kCodeWord, 100, 1,
     "code_case", 4, false, false},
    {"break_case", "addiu $t0, $zero, 5\n break\n jr $ra\n nop", 0, 0, 0, 0, 100, 1, "break_case", 4, false,
     false},
    {"budget_case",
     "addiu $t0, $zero, 3\nbudget_loop: addiu $t0, $t0, -1\n bnez $t0, budget_loop\n addiu $v0, $v0, 1\n"
     " jr $ra\n nop",
     0, 0, 0, 0, 5, 4, "budget_loop", 0, false, false},
    {"away_case", "addiu $t0, $zero, 5\n j refused\n addiu $t1, $zero, 6", 0, 0, 0, 0, 100, 3, "refused", 0,
     false, false},
    {"jr_case", "addiu $t0, $zero, 5\n jr $a2\n addiu $t1, $zero, 6", 0, 0, kData, 0, 100, 3, "", kData, false,
     false},
    {"load_case", "lw $t0, 0($a0)\n lw $t1, 2($a0)\n jr $ra\n nop", kData, 0, 0, 0, 100, 1, "load_case", 4,
     false, true},
    {"slot_case", "beq $zero, $zero, slot_target\n sw $a1, 1($a0)\n nop\nslot_target: jr $ra\n nop", kData,
     0x1234, 0, 0, 100, 1, "slot_case", 4, true, false},
    {"untaken_case",
     "bne $zero, $zero, slot_target\n sw $a1, 1($a0)\n jr $ra\n nop\n"
     // away_case's target, a function of its own that the translator refuses (not right after a slot)
     "refused: syscall\n jr $ra\n nop",
     kData, 0x1234, 0, 0, 100, 1, "untaken_case", 4, false, false},
    {"jrslot_case", "jr $a3\n sh $a1, 1($a0)", kData, 0x1234, 0, kData + 8, 100, 1, "jrslot_case", 4, true,
     false},
};

// Every case's program, in the table's order.
std::string hand_back_code() {
    std::string text;
    for (const HandBack& c : kHandBacks)
        if (c.program) text += std::string(c.label) + ": " + c.program + "\n";
    return text;
}

TEST(TranslatedExecution, EveryHandBackLeavesTheStateTheInterpreterTakesOver) {
    if (const std::string missing = translated_code_tools_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const TranslatedCode code(hand_back_code(), kBase);
    ASSERT_EQ(code.error(), "");
    EXPECT_EQ(code.summary().refused, 1u) << code.source();
    for (const HandBack& c : kHandBacks) {
        SCOPED_TRACE(c.label);
        uint32_t regs[32] = {};
        regs[4] = c.a0, regs[5] = c.a1, regs[6] = c.a2, regs[7] = c.a3 == kCodeWord ? code.symbol("div_case") : c.a3;
        regs[8] = 0x55, regs[9] = 0x66;
        Machine native, interpreted;
        start(code, native, code.symbol(c.label), regs, 1);
        start(code, interpreted, code.symbol(c.label), regs, 1);
        code.descriptor().reset_stale();
        const uint32_t ran = run_native(code, native, c.budget);
        EXPECT_EQ(ran, c.ran);
        const uint32_t resume = (*c.resumeLabel ? code.symbol(c.resumeLabel) : 0) + c.resumeOffset;
        EXPECT_EQ(native.ctx.pc, resume);
        EXPECT_EQ(native.ctx.branch_pending != 0, c.branchPending);
        EXPECT_EQ(native.ctx.load_pending != 0, c.loadPending);
        interpret(interpreted, ran);
        EXPECT_EQ(state_difference(native.ctx, native.memory, interpreted.ctx, interpreted.memory), "");
        // The interpreter takes over where the translated code stopped.
        interpret(native, 6);
        interpret(interpreted, 6);
        EXPECT_EQ(state_difference(native.ctx, native.memory, interpreted.ctx, interpreted.memory), "");
    }
    code.descriptor().reset_stale();
}

TEST(TranslatedExecution, AStoreIntoTheCodeRangeStopsTheTranslatedCodeUntilReset) {
    if (const std::string missing = translated_code_tools_missing(); !missing.empty()) GTEST_SKIP() << missing;
    const TranslatedCode code(hand_back_code(), kBase);
    ASSERT_EQ(code.error(), "");
    uint32_t regs[32] = {};
    regs[7] = code.symbol("div_case");
    Machine m;
    start(code, m, code.symbol("code_case"), regs, 1);
    code.descriptor().reset_stale();
    EXPECT_EQ(run_native(code, m, 100), 1u);
    EXPECT_TRUE(code.descriptor().stale());
    m.ctx.pc = code.symbol("budget_case");
    EXPECT_EQ(run_native(code, m, 100), 0u) << "nothing runs while the flag is set";
    code.descriptor().reset_stale();
    EXPECT_GT(run_native(code, m, 100), 0u);
}

} // namespace
} // namespace kiro::iop::testing
