#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/machine/IopMachine.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/debug/interfaces/DebugInterface.h"
#include "common/Console.h"
#include "iop/emulator/irx_loader.h"

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>

namespace {
constexpr u32 kCode = 0x10000, kData = 0x40000;

// Generated programs from a table of instruction forms: ALU and shifts with constant and register
// operands, multiply and divide corner values, loads and stores at every alignment with LWL/LWR/SWL/SWR,
// branches and jumps (J, JAL, JR, JALR with rd = rs) with their delay slots, COP0 transfers and RFE, and
// SYSCALL/BREAK taken by a handler at the exception vector; registers 8-15 take part, 16 points at data,
// 17 at the scratchpad and the register page.
std::string random_program(std::mt19937& rng, int length) {
    static const char* kAlu[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sllv", "srlv", "srav"};
    static const char* kImm[] = {"addiu", "andi", "ori", "xori", "slti", "sltiu"};
    static const char* kShift[] = {"sll", "srl", "sra"};
    static const char* kMem[] = {"lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr", "sb", "sh", "sw", "swl", "swr"};
    static const char* kBranch[] = {"beq", "bne", "blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal"};
    static const u32 kCorner[] = {0, 1, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    auto reg = [&] { return "$" + std::to_string(8 + rng() % 8); };
    std::ostringstream s;
    s << "lui $16, 0x4\nlui $17, 0x1F80\n";
    for (int r = 8; r < 16; ++r) s << "li $" << r << ", " << static_cast<s32>(rng()) << "\n";
    int label = 0;
    // A delay slot, an instruction the jump passes over, and the label it lands on.
    auto jump_tail = [&] {
        s << kImm[rng() % 4] << " " << reg() << ", " << reg() << ", 7\n";
        s << "addiu " << reg() << ", " << reg() << ", 1\n";
        s << "L" << label++ << ":\n";
    };
    for (int i = 0; i < length; ++i) {
        switch (rng() % 11) {
        case 0: case 1: s << kAlu[rng() % std::size(kAlu)] << " " << reg() << ", " << reg() << ", " << reg() << "\n"; break;
        case 2: s << kImm[rng() % std::size(kImm)] << " " << reg() << ", " << reg() << ", " << rng() % 0x7FFF << "\n"; break;
        case 3: s << kShift[rng() % std::size(kShift)] << " " << reg() << ", " << reg() << ", " << rng() % 32 << "\n"; break;
        case 4: s << "lui " << reg() << ", " << (rng() & 0xFFFF) << "\n"; break;
        case 5: {
            const char* m = kMem[rng() % std::size(kMem)];
            const bool half = m[1] == 'h', word = m[1] == 'w' && m[2] == 0;
            const u32 off = (rng() % 256) & (word ? ~3u : half ? ~1u : ~0u);
            // A quarter of them through the read and write routines: the scratchpad, and loads of root
            // counter 0, whose count is the cycle count at the load.
            const u32 k = rng() % 8;
            if (k == 0) s << m << " " << reg() << ", " << off << "($17)\n";
            else if (k == 1) s << (rng() % 2 ? "lw " : "lhu ") << reg() << ", 0x1100($17)\n";
            else s << m << " " << reg() << ", " << off << "($16)\n";
            break;
        }
        case 6: {
            const u32 k = rng() % 5;
            if (k == 0) s << "mult " << reg() << ", " << reg() << "\nmflo " << reg() << "\nmfhi " << reg() << "\n";
            else if (k == 1) s << "multu " << reg() << ", " << reg() << "\nmfhi " << reg() << "\n";
            else if (k == 2) s << "li $9, " << static_cast<s32>(kCorner[rng() % 5]) << "\nli $10, " << static_cast<s32>(kCorner[rng() % 5])
                               << "\n" << (rng() % 2 ? "div" : "divu") << " $0, $9, $10\nmflo " << reg() << "\nmfhi " << reg() << "\n";
            else s << (k == 3 ? "div" : "divu") << " $0, " << reg() << ", " << reg() << "\nmflo " << reg() << "\nmfhi " << reg() << "\n";
            break;
        }
        case 7: {
            const char* b = kBranch[rng() % std::size(kBranch)];
            const bool two = b[1] == 'e' || b[1] == 'n';
            s << b << " " << reg() << ", " << (two ? reg() + ", " : std::string()) << "L" << label << "\n";
            jump_tail();
            break;
        }
        case 8: {
            const u32 k = rng() % 4;
            if (k == 0) s << "j L" << label << "\n";
            else if (k == 1) s << "jal L" << label << "\n";
            else s << "la $24, L" << label << "\n" << (k == 2 ? "jr $24" : ".word 0x0300C009 # jalr $24, $24, which the assembler refuses") << "\n";
            jump_tail();
            break;
        }
        case 9: {
            const u32 k = rng() % 3;
            if (k == 0) s << "mtc0 " << reg() << ", $" << (3 + rng() % 5) << "\nmfc0 " << reg() << ", $" << (3 + rng() % 5) << "\n";
            else if (k == 1) s << "li $24, 0x3C\nmtc0 $24, $12\nrfe\nmfc0 " << reg() << ", $12\nmtc0 $0, $12\n";
            else s << "mfc0 " << reg() << ", $15\n";
            break;
        }
        case 10: s << (rng() % 2 ? "syscall" : "break") << "\nmfc0 " << reg() << ", $13\n"; break;
        }
    }
    s << ".org 0x2000\nend: j end\n nop\n";
    return s.str();
}

// The exception handler: back past the instruction that raised it.
constexpr const char* kHandler = "mfc0 $26, $14\n addiu $26, $26, 4\n jr $26\n rfe\n";

// The RAM a comparison looks at: the generated programs' data, or a module and its stack.
struct Window {
    u32 start, size;
};
std::vector<Window> g_windows = {{kData, 0x1000}};

struct Snapshot {
    IopRegisters regs;
    std::vector<u8> data;
};
constexpr u32 kScratchBytes = 0x100;
Snapshot snap() {
    Snapshot s{iopRegs, {}};
    for (const Window& w : g_windows) s.data.insert(s.data.end(), IopRam() + w.start, IopRam() + w.start + w.size);
    s.data.insert(s.data.end(), IopScratch(), IopScratch() + kScratchBytes);
    return s;
}
void restore(const Snapshot& s) {
    iopRegs = s.regs;
    size_t at = 0;
    for (const Window& w : g_windows) {
        std::memcpy(IopRam() + w.start, s.data.data() + at, w.size);
        at += w.size;
    }
    std::memcpy(IopScratch(), s.data.data() + at, kScratchBytes);
}

std::string differs(const Snapshot& interp, const Snapshot& rec) {
    std::ostringstream why;
    if (interp.regs.cycle != rec.regs.cycle) why << "cycle " << interp.regs.cycle << " against " << rec.regs.cycle;
    else if (interp.regs.pc != rec.regs.pc) why << "pc " << std::hex << interp.regs.pc << " against " << rec.regs.pc;
    else if (interp.regs.hi != rec.regs.hi || interp.regs.lo != rec.regs.lo) why << "hi/lo";
    else if (std::memcmp(interp.regs.cop0, rec.regs.cop0, sizeof rec.regs.cop0) != 0) why << "cop0";
    else if (interp.data != rec.data) why << "data";
    for (int r = 0; r < 32 && why.str().empty(); ++r)
        if (interp.regs.gpr[r] != rec.regs.gpr[r])
            why << "r" << r << " " << std::hex << interp.regs.gpr[r] << " against " << rec.regs.gpr[r];
    return why.str();
}

// Runs each recompiled block and the interpreter over the same instructions from the same state, and
// gives the first difference in registers, data or cycle after a block (empty when there is none).
std::string compare_block_by_block(u32 entry, u32 stop, int blocks = 5000) {
    iopRegs.pc = entry;
    for (int block = 0; block < blocks && iopRegs.pc != stop; ++block) {
        const Snapshot before = snap();
        iopCpu = &IopRecompilerCpu;
        IopRecRunOneBlock();
        const Snapshot rec = snap();
        restore(before);
        iopCpu = &IopInterpreterCpu;
        while (iopRegs.cycle < rec.regs.cycle) IopInterpStep();
        const std::string why = differs(snap(), rec);
        if (!why.empty()) return why + " after the block at " + iop_test::hex(before.regs.pc);
        restore(rec);
    }
    return iopRegs.pc == stop ? std::string() : "never reached the end";
}

// Both CPUs from the same state in slices until pc reaches `stop`; the first difference in registers or
// data (the cycle counts differ by the slices' ends in the loop at the end).
std::string compare_whole_runs(const Snapshot& start, u32 entry, u32 stop) {
    Snapshot ends[2];
    for (int cpu = 0; cpu < 2; ++cpu) {
        restore(start);
        iopRegs.pc = entry;
        iopCpu = cpu ? &IopRecompilerCpu : &IopInterpreterCpu;
        for (int slice = 0; slice < 10000 && iopRegs.pc != stop; ++slice) iopCpu->ExecuteBlock(8 * 64);
        if (iopRegs.pc != stop) return cpu ? "the recompiler never reached the end" : "the interpreter never reached the end";
        ends[cpu] = snap();
        ends[cpu].regs.cycle = 0;
    }
    return differs(ends[0], ends[1]);
}

// Twelve generated programs, each on a fresh machine; the first difference found, or empty.
std::string run_generated_programs(u32 seed, std::string& skip) {
    std::mt19937 rng(seed);
    for (int program = 0; program < 12; ++program) {
        if (!IopCoreReset(kIopRamSize)) return "no machine";
        IopRecompilerCpu.Reset();
        iopRegs.cop0[IopCop0Status] = 0;
        const std::vector<u32> handler = iop_test::assemble(kHandler, 0x80000080, skip);
        const std::vector<u32> words = iop_test::assemble(random_program(rng, 120), kCode, skip);
        if (words.empty() || handler.empty()) return {};
        iop_test::place(0x80, handler);
        iop_test::place(kCode, words);
        for (u32 i = 0; i < 0x1000; i += 4) IopMemWrite32(kData + i, rng());
        const Snapshot start = snap();
        const std::string why = compare_block_by_block(kCode, kCode + 0x2000);
        if (!why.empty()) return "program " + std::to_string(program) + ": " + why;
        // The same program run whole, block linked to block, ends where the interpreter ends.
        const std::string chained = compare_whole_runs(start, kCode, kCode + 0x2000);
        if (!chained.empty()) return "program " + std::to_string(program) + " run whole: " + chained;
    }
    return {};
}

TEST(IopRecompiler, GeneratedProgramsEqualTheInterpreterBlockByBlock) {
    std::string skip;
    const std::string why = run_generated_programs(2027, skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_EQ(why, "");
    EXPECT_GT(IopRecGetStats().nativeInstructions, 0u);
}

TEST(IopRecompiler, TheDifferentialCatchesAPlantedFault) {
    std::string skip;
    IopRecPlantFault(true);
    const std::string why = run_generated_programs(2027, skip);
    IopRecPlantFault(false);
    if (!skip.empty()) GTEST_SKIP() << skip;
    EXPECT_NE(why, "") << "ADDU compiled as SUBU went unnoticed";
}

// Generated programs of guest calls, which the recompiler may compile on into their targets: functions that
// save $31 on a stack and call each other (by JAL and by JALR), return where their call expects or one word
// past it, deep recursion, functions that leave by a plain jump and never return, and functions that
// rewrite the word their call returns to or one of their own words ahead.
std::string random_calls_program(std::mt19937& rng) {
    constexpr int kFunctions = 8;
    auto reg = [&] { return "$" + std::to_string(8 + rng() % 8); };
    auto alu = [&] {
        static const char* kOps[] = {"addu", "subu", "xor", "or", "and", "sltu"};
        return std::string(kOps[rng() % std::size(kOps)]) + " " + reg() + ", " + reg() + ", " + reg() + "\n";
    };
    std::ostringstream s, functions;
    s << "lui $16, 0x4\nlui $17, 0x1F80\nli $29, 0x41000\n";
    for (int r = 8; r < 16; ++r) s << "li $" << r << ", " << static_cast<s32>(rng()) << "\n";
    // Twice through the calls, so that blocks compiled in the first pass run again over rewritten words.
    s << "li $20, 2\npass:\n";
    for (int site = 0; site < 48; ++site) {
        const u32 f = rng() % kFunctions;
        switch (rng() % 8) {
        case 0: case 1: case 2: s << "jal F" << f << "\n" << alu(); break;
        case 3: s << "la $24, F" << f << "\njalr $24\n" << alu(); break;
        case 4: s << "li $4, " << 100 + rng() % 200 << "\njal R\nnop\n"; break;
        case 5:
            s << "jal N" << site << "\nnop\nB" << site << ":\n";
            functions << "N" << site << ": addiu $9, $9, 3\nj B" << site << "\n" << alu();
            break;
        case 6:
            // A leaf that rewrites the word it returns to, $31 known from the call.
            s << "jal W" << site << "\n" << alu();
            functions << "W" << site << ": li $2, 0x25290007\nsw $2, 0($31)\njr $31\n" << alu();
            break;
        default:
            // A leaf that rewrites one of its own words ahead of it.
            s << "jal S" << site << "\n" << alu();
            functions << "S" << site << ": la $3, S" << site << "_word\nli $2, 0x25290007\nsw $2, 0($3)\n" << alu()
                      << "S" << site << "_word: addiu $9, $9, 1\njr $31\n" << alu();
            break;
        }
        // A function that returns one word past its call skips the first of these.
        s << "addiu " << reg() << ", " << reg() << ", 1\n" << alu();
    }
    s << "addiu $20, $20, -1\nbne $20, $0, pass\nnop\nj end\nnop\n";
    for (int i = 0; i < kFunctions; ++i) {
        functions << "F" << i << ": addiu $29, $29, -8\nsw $31, 0($29)\n" << alu() << alu();
        // The word after the call's delay slot may be skipped or rewritten by the callee.
        if (i > 0 && rng() % 2) functions << "jal F" << rng() % i << "\n" << alu() << "addiu " << reg() << ", " << reg() << ", 1\n";
        functions << "lw $31, 0($29)\naddiu $29, $29, 8\n";
        const u32 k = rng() % 4;
        // addiu $9, $9, 7 over the word the call returns to.
        if (k == 0) functions << "li $2, 0x25290007\nsw $2, 0($31)\n";
        if (k == 1) functions << "addiu $31, $31, 4\n";
        functions << "jr $31\n" << alu();
    }
    functions << "R: beq $4, $0, R_done\nnop\naddiu $29, $29, -8\nsw $31, 0($29)\naddiu $4, $4, -1\njal R\n"
                 "addu $8, $8, $4\nlw $31, 0($29)\naddiu $29, $29, 8\nR_done: jr $31\nnop\n";
    // The functions on the next page: a block that goes on into them must be dropped by stores there too.
    s << ".org 0x1000\n" << functions.str() << ".org 0x2000\nend: j end\n nop\n";
    return s.str();
}

// The program from a fresh machine to its end on one CPU in slices of `slice` EE cycles: registers (but the
// cycle count, which the end loop's slices decide), the data and stack, and the code as it was rewritten.
std::string run_calls(const std::vector<u32>& words, u32 seed, const IopCpuProvider& cpu, s32 slice, Snapshot& out) {
    if (!IopCoreReset(kIopRamSize)) return "no machine";
    IopRecompilerCpu.Reset();
    iopRegs.cop0[IopCop0Status] = 0;
    iop_test::place(kCode, words);
    std::mt19937 data(seed);
    for (u32 i = 0; i < 0x1000; i += 4) IopMemWrite32(kData + i, data());
    iopCpu = &cpu;
    iopRegs.pc = kCode;
    for (int n = 0; n < 100000 && iopRegs.pc != kCode + 0x2000; ++n) iopCpu->ExecuteBlock(slice);
    if (iopRegs.pc != kCode + 0x2000) return "never reached the end";
    out = snap();
    out.regs.cycle = 0;
    return {};
}

TEST(IopRecompiler, GuestCallsAndReturnsEqualTheInterpreter) {
    std::mt19937 rng(61);
    g_windows = {{kData, 0x1000}, {kCode, 0x2000}};
    for (int program = 0; program < 8; ++program) {
        std::string skip;
        const std::vector<u32> words = iop_test::assemble(random_calls_program(rng), kCode, skip);
        if (words.empty()) {
            g_windows = {{kData, 0x1000}};
            GTEST_SKIP() << skip;
        }
        // Small slices leave in the middle of call chains; large ones stack every frame the host allows.
        for (const s32 slice : {8 * 64, 8 * 1000000}) {
            Snapshot interp, rec;
            ASSERT_EQ(run_calls(words, program, IopInterpreterCpu, slice, interp), "") << program;
            ASSERT_EQ(run_calls(words, program, IopRecompilerCpu, slice, rec), "") << program;
            EXPECT_EQ(differs(interp, rec), "") << "program " << program << " in slices of " << slice;
        }
    }
    g_windows = {{kData, 0x1000}};
}

// A block that goes on into a function on another page is dropped by a store into the function, even when
// no block of its own starts there: the second pass through the block runs the rewritten word.
TEST(IopRecompiler, AStoreIntoAFunctionABlockWentOnIntoDropsTheBlock) {
    std::string skip;
    const std::vector<u32> words = iop_test::assemble(
        "pass: jal callee\n nop\n"
        "la $3, callee_slot\n li $2, 0x25290007\n sw $2, 0($3)\n" // addiu $9, $9, 7 over the delay slot
        "addiu $20, $20, 1\n slti $4, $20, 2\n bne $4, $0, pass\n nop\n j end\n nop\n"
        ".org 0x1000\n callee: jr $31\n callee_slot: addiu $9, $9, 1\n"
        ".org 0x2000\n end: j end\n nop\n",
        kCode, skip);
    if (words.empty()) GTEST_SKIP() << skip;
    g_windows = {{kData, 0x1000}, {kCode, 0x2000}};
    for (const s32 slice : {8 * 64, 8 * 1000000}) {
        Snapshot interp, rec;
        ASSERT_EQ(run_calls(words, 0, IopInterpreterCpu, slice, interp), "");
        ASSERT_EQ(run_calls(words, 0, IopRecompilerCpu, slice, rec), "");
        EXPECT_EQ(interp.regs.gpr[9], 8u);
        EXPECT_EQ(differs(interp, rec), "") << "in slices of " << slice;
    }
    g_windows = {{kData, 0x1000}};
}

// The console's CPU modules placed by the host IOP's loader, their imports left unlinked (a stub returns
// at once), run from their entry to the return address block by block.
TEST(IopRecompiler, ConsoleModulesEqualTheInterpreterBlockByBlock) {
    constexpr u32 kReturn = 0x1000, kStack = 0x1FFF00, kCursor = 0x10000;
    for (const char* name : {"alu", "branch", "lsu", "muldiv"}) {
        const std::string path = std::string(QOR_IOP_CONSOLE_MODULES) + "/" + name + ".irx";
        std::ifstream f(path, std::ios::binary);
        if (!f) GTEST_SKIP() << "the console's IOP modules are not at " << path;
        const std::vector<uint8_t> image{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        kiro::iop::IopMemory placed;
        const kiro::iop::IrxImagePlacement where = kiro::iop::load_irx_image(image, placed, kCursor);
        ASSERT_EQ(where.status, kiro::iop::kIrxLoaded) << name;
        ASSERT_TRUE(IopCoreReset(kIopRamSize));
        IopRecompilerCpu.Reset();
        std::vector<u8> bytes(where.size);
        placed.readBlock(where.base, bytes.data(), bytes.size());
        IopMemWriteBytes(where.base, bytes.data(), static_cast<u32>(bytes.size()));
        IopMemWrite32(kReturn, 0x08000000 | (kReturn >> 2));
        iopRegs.gpr[28] = where.gp;
        iopRegs.gpr[29] = kStack;
        iopRegs.gpr[31] = kReturn;
        iopRegs.cop0[IopCop0Status] = 0;
        g_windows = {{where.base, where.size}, {kStack - 0x1000, 0x1000}};
        const std::string why = compare_block_by_block(where.entry, kReturn, 100000);
        g_windows = {{kData, 0x1000}};
        EXPECT_EQ(why, "") << name;
    }
}

TEST(IopRecompiler, AStoreThroughAnotherMirrorDropsTheBlock) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    iopCpu = &IopRecompilerCpu;
    IopRecompilerCpu.Reset();
    std::string why;
    const std::vector<u32> words = iop_test::assemble("li $4, 1\n jr $31\n nop\n", 0x80010000, why);
    if (words.empty()) GTEST_SKIP() << why;
    iop_test::place(kCode, words);
    iopRegs.gpr[31] = 0x1000;
    iopRegs.pc = 0x80010000;
    IopRecRunOneBlock();
    EXPECT_EQ(iopRegs.gpr[4], 1u);
    const u64 cleared = IopRecGetStats().blocksCleared;
    IopMemWrite32(0xA0010000, 0x24040002); // li $4, 2 through the uncached mirror
    EXPECT_GT(IopRecGetStats().blocksCleared, cleared);
    iopRegs.pc = 0x80010000;
    IopRecRunOneBlock();
    EXPECT_EQ(iopRegs.gpr[4], 2u) << "compiled again from the new word";
}

} // namespace

namespace {
std::string g_report;
int g_pauses = 0;

TEST(IopRecompiler, AJumpToAnUnmappedPageReportsAndPauses) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    iopCpu = &IopRecompilerCpu;
    IopRecompilerCpu.Reset();
    g_report.clear();
    g_pauses = 0;
    iopNeighbours.report_error = [](const char* title, const char* text) { g_report = std::string(title) + ": " + text; };
    iopNeighbours.pause_vm = [] { ++g_pauses; };
    iopRegs.pc = 0x1F000000;
    IopRecExecuteBlock(1000);
    EXPECT_EQ(g_report, "R3000A Exception: Jump to unmapped recLUT page (PC: 0x1f000000)");
    EXPECT_EQ(g_pauses, 1);
    EXPECT_EQ(iopRegs.pc, 0x1F000000u) << "resuming retries the jump";
    iopRegs.pc = 0x1002;
    IopRecExecuteBlock(1000);
    EXPECT_EQ(g_report, "R3000A Exception: Jump to unaligned address (PC: 0x00001002)");
    iopNeighbours.report_error = nullptr;
    iopNeighbours.pause_vm = nullptr;
}

u64 g_event_cycle = 0;
TEST(IopRecompiler, AWaitLoopSkipsToTheNextEvent) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    iopCpu = &IopRecompilerCpu;
    IopRecompilerCpu.Reset();
    iopCoreConfig.waitLoop = true;
    // nop, nop, then a branch back to the start with a nop in its delay slot.
    IopMemWrite32(0x3000, 0);
    IopMemWrite32(0x3004, 0);
    IopMemWrite32(0x3008, 0x1000FFFD); // beq $0, $0, -3
    IopMemWrite32(0x300C, 0);
    g_event_cycle = 0;
    iopNeighbours.slot_handler[IopEventCdvd] = [](u32, u32) { g_event_cycle = iopRegs.cycle; };
    iopRegs.pc = 0x3000;
    IopScheduleEvent(IopEventCdvd, 300);
    const u64 compiled = IopRecGetStats().blocksCompiled;
    IopRecExecuteBlock(8 * 200);
    EXPECT_EQ(g_event_cycle, 0u) << "the slice ends before the event";
    IopRecExecuteBlock(8 * 10000);
    EXPECT_GE(g_event_cycle, 300u);
    EXPECT_LE(g_event_cycle, 310u) << "the loop jumped to the event instead of looping past it";
    EXPECT_EQ(IopRecGetStats().blocksCompiled, compiled + 1);
    iopNeighbours.slot_handler[IopEventCdvd] = nullptr;
}

} // namespace

namespace {
struct DebugCase {
    const char* name;
    std::vector<u32> breakpoints;
    std::vector<MemCheck> memchecks;
    u32 stop; // pc where the machine stops, 0 when it runs to the end
};

// The machine's pause as the debugger sees it.
bool g_debug_paused = false;

MemCheck iop_check(u32 start, u32 end, u32 access, u32 action) {
    MemCheck check;
    check.start = start;
    check.end = end;
    check.access = access;
    check.action = action;
    check.cpu = DebugCpu::Iop;
    return check;
}

// Runs the program at base on both back ends once per case, with the case's breakpoints and checks set;
// after_run sees the registers where it stopped or ended.
void run_debug_cases(const std::vector<u32>& words, u32 base, const std::vector<DebugCase>& cases,
                     const std::function<void(const DebugCase&)>& after_run) {
    debugVmHooks.is_paused = [] { return g_debug_paused; };
    debugVmHooks.set_paused = [](bool paused) { g_debug_paused = paused; };
    for (const IopCpuProvider* cpu : {&IopRecompilerCpu, &IopInterpreterCpu}) {
        const char* back_end = cpu == &IopRecompilerCpu ? "recompiler" : "interpreter";
        for (const DebugCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " on the " << back_end);
            ASSERT_TRUE(IopCoreReset(kIopRamSize));
            iopCpu = cpu;
            cpu->Reset();
            iop_test::place(base, words);
            IopMemWrite32(0x100, 0x1234);
            BreakPointsClear();
            for (u32 address : c.breakpoints) BreakPointsAdd(DebugCpu::Iop, address);
            for (const MemCheck& check : c.memchecks) BreakPointsAddMemCheck(check);
            g_debug_paused = false;
            iopRegs.pc = base;
            cpu->ExecuteBlock(8 * 1000);
            EXPECT_EQ(g_debug_paused, c.stop != 0);
            after_run(c);
        }
    }
    BreakPointsClear();
    debugVmHooks = {};
}

// Breakpoints and memory checks stop before the instruction runs, on the interpreter and the recompiler
// alike; a branch stops for a breakpoint on its delay slot; checks that only log, face the other way, or
// end where the access starts never stop.
TEST(IopRecompiler, DebuggerChecksStopBeforeTheirInstruction) {
    using namespace MemCheckBits;
    const std::vector<DebugCase> cases = {
        {"breakpoint", {0x3004}, {}, 0x3004},
        {"breakpoint on a delay slot", {0x3010}, {}, 0x300C},
        {"read check", {}, {iop_check(0x100, 0x104, Read, Break)}, 0x3004},
        {"write-only check on a load", {}, {iop_check(0x100, 0x104, Write, Break)}, 0},
        {"write check ending where the store starts", {}, {iop_check(0x1FC, 0x200, Write, Break)}, 0},
        {"write check that only logs", {}, {iop_check(0x200, 0x204, Write, Log)}, 0},
        {"write check", {}, {iop_check(0x200, 0x204, Write, Log | Break)}, 0x3008},
    };
    std::string why;
    const std::vector<u32> words = iop_test::assemble(
        "addiu $8, $0, 1\n lw $9, 0x100($0)\n sw $8, 0x200($0)\n beq $0, $0, 1f\n addiu $10, $0, 2\n nop\n"
        "1: j 1b\n nop\n", 0x3000, why);
    if (words.empty()) GTEST_SKIP() << why;
    run_debug_cases(words, 0x3000, cases, [](const DebugCase& c) {
        EXPECT_EQ(iopRegs.pc, c.stop ? c.stop : 0x3018u);
        if (c.stop) {
            // Resumed, the machine passes the check it stopped at once and runs to the end.
            g_debug_paused = false;
            BreakPointsSetSkipFirst(DebugCpu::Iop, iopRegs.pc);
            iopCpu->ExecuteBlock(8 * 1000);
            EXPECT_FALSE(g_debug_paused);
            EXPECT_EQ(iopRegs.pc, 0x3018u);
        }
        EXPECT_EQ(iopRegs.gpr[9], 0x1234u);
        EXPECT_EQ(iopRegs.gpr[10], 2u);
    });
}
} // namespace

namespace {
// A branch on the last word of a page, its delay slot (a load) on the next: a breakpoint on the slot and a
// check of the slot's access both stop before the branch, whichever page the rest of the code runs on.
TEST(IopRecompiler, ABranchAtAPageEndStopsForItsDelaySlotOnTheNextPage) {
    using namespace MemCheckBits;
    const std::vector<DebugCase> cases = {
        {"breakpoint on the delay slot", {0x4000}, {}, 0x3FFC},
        {"read check of the delay slot", {}, {iop_check(0x100, 0x104, Read, Break)}, 0x3FFC},
        {"breakpoint past the slot", {0x4004}, {}, 0},
    };
    std::string why;
    const std::vector<u32> words = iop_test::assemble(
        "nop\n nop\n addiu $8, $0, 1\n beq $0, $0, 1f\n lw $9, 0x100($0)\n addiu $10, $0, 5\n1: j 1b\n nop\n", 0x3FF0,
        why);
    if (words.empty()) GTEST_SKIP() << why;
    run_debug_cases(words, 0x3FF0, cases, [](const DebugCase& c) {
        if (c.stop) {
            EXPECT_EQ(iopRegs.pc, c.stop);
            EXPECT_EQ(iopRegs.gpr[9], 0u); // the load has not run
        } else {
            EXPECT_EQ(iopRegs.gpr[9], 0x1234u);
            EXPECT_EQ(iopRegs.gpr[10], 0u); // jumped over
        }
    });
}
} // namespace

namespace {
// A linking branch writes its return address before its delay slot runs: a slot based on that register
// reaches the address made from the new value, and a stop for the slot leaves the register as it was.
TEST(IopRecompiler, ALinkingBranchsDelaySlotIsCheckedWithItsReturnAddressAndStopsBeforeTheLink) {
    using namespace MemCheckBits;
    const std::vector<DebugCase> cases = {
        // 0x300C - 0x2F0C = 0x100: reached only through the return address jal writes.
        {"read check of a slot based on jal's return address", {}, {iop_check(0x100, 0x104, Read, Break)}, 0x3004},
        // 0x301C - 0x2E1C = 0x200, through the rd jalr writes.
        {"write check of a slot based on jalr's rd", {}, {iop_check(0x200, 0x204, Write, Break)}, 0x3014},
        {"no checks", {}, {}, 0},
    };
    std::string why;
    const std::vector<u32> words = iop_test::assemble(
        "addiu $31, $0, 0\n jal 1f\n lw $9, -0x2F0C($31)\n nop\n"
        "1: addiu $8, $0, 0x3020\n jalr $7, $8\n sw $8, -0x2E1C($7)\n nop\n"
        "2: j 2b\n nop\n", 0x3000, why);
    if (words.empty()) GTEST_SKIP() << why;
    run_debug_cases(words, 0x3000, cases, [](const DebugCase& c) {
        if (c.stop == 0x3004) {
            EXPECT_EQ(iopRegs.pc, 0x3004u);
            EXPECT_EQ(iopRegs.gpr[31], 0u) << "the link is not written before the stop";
            EXPECT_EQ(iopRegs.gpr[9], 0u) << "the load has not run";
        } else if (c.stop == 0x3014) {
            EXPECT_EQ(iopRegs.pc, 0x3014u);
            EXPECT_EQ(iopRegs.gpr[31], 0x300Cu);
            EXPECT_EQ(iopRegs.gpr[9], 0x1234u);
            EXPECT_EQ(iopRegs.gpr[7], 0u) << "jalr's rd is not written before the stop";
            EXPECT_EQ(IopMemRead32(0x200), 0u) << "the store has not run";
        }
        if (c.stop) {
            g_debug_paused = false;
            BreakPointsSetSkipFirst(DebugCpu::Iop, iopRegs.pc);
            iopCpu->ExecuteBlock(8 * 1000);
            EXPECT_FALSE(g_debug_paused) << "resumed, it passes the stop once and runs to the end";
        }
        EXPECT_EQ(iopRegs.pc, 0x3020u);
        EXPECT_EQ(iopRegs.gpr[9], 0x1234u);
        EXPECT_EQ(IopMemRead32(0x200), 0x3020u);
    });
}

std::vector<std::string> g_hits;
void keep_hits(LogLevel, LogColour, std::string_view message) {
    if (message.find("Hit R3000") != std::string_view::npos) g_hits.emplace_back(message);
}

// A check that only logs is logged once per access, whether the access is in a delay slot or not and
// whether the code around it has breakpoints on its page (looked at instruction by instruction) or not.
TEST(IopRecompiler, ALoggingCheckLogsEachAccessOnce) {
    using namespace MemCheckBits;
    std::string why;
    // Two stores into the watched word: one in a delay slot, one not; the breakpoint never stops.
    const std::vector<u32> words = iop_test::assemble(
        "addiu $8, $0, 1\n beq $0, $0, 1f\n sw $8, 0x200($0)\n nop\n1: sw $8, 0x200($0)\n 2: j 2b\n nop\n", 0x3000,
        why);
    if (words.empty()) GTEST_SKIP() << why;
    const std::vector<DebugCase> cases = {
        {"on a page without breakpoints", {}, {iop_check(0x200, 0x204, Write, Log)}, 0},
        {"on a page with a breakpoint", {0x3F00}, {iop_check(0x200, 0x204, Write, Log)}, 0},
    };
    SetHostLogCallback(LogLevel::Info, keep_hits);
    g_hits.clear();
    run_debug_cases(words, 0x3000, cases, [](const DebugCase&) {
        EXPECT_EQ(iopRegs.pc, 0x3014u);
        EXPECT_EQ(g_hits, (std::vector<std::string>{"Hit R3000 store breakpoint @0x3004",
                                                    "Hit R3000 store breakpoint @0x3010"}));
        g_hits.clear();
    });
    SetHostLogCallback(LogLevel::None, nullptr);
}
} // namespace
