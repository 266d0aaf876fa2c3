#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/machine/IopMachine.h"
#include "core/iop/recompiler/IopRecompiler.h"

#include <random>
#include <sstream>

namespace {
constexpr u32 kCode = 0x10000, kData = 0x40000;

// Generated programs from a table of instruction forms: ALU and shifts with constant and register
// operands, multiply and divide corner values, loads and stores at every alignment with LWL/LWR/SWL/SWR,
// and branches and jumps with their delay slots; registers 8-15 take part, 16 points at data.
std::string random_program(std::mt19937& rng, int length) {
    static const char* kAlu[] = {"addu", "subu", "and", "or", "xor", "nor", "slt", "sltu", "sllv", "srlv", "srav"};
    static const char* kImm[] = {"addiu", "andi", "ori", "xori", "slti", "sltiu"};
    static const char* kShift[] = {"sll", "srl", "sra"};
    static const char* kMem[] = {"lb", "lbu", "lh", "lhu", "lw", "lwl", "lwr", "sb", "sh", "sw", "swl", "swr"};
    static const char* kBranch[] = {"beq", "bne", "blez", "bgtz", "bltz", "bgez", "bltzal", "bgezal"};
    auto reg = [&] { return "$" + std::to_string(8 + rng() % 8); };
    std::ostringstream s;
    s << "lui $16, 0x4\n";
    for (int r = 8; r < 16; ++r) s << "li $" << r << ", " << static_cast<s32>(rng()) << "\n";
    int label = 0;
    for (int i = 0; i < length; ++i) {
        switch (rng() % 8) {
        case 0: case 1: s << kAlu[rng() % std::size(kAlu)] << " " << reg() << ", " << reg() << ", " << reg() << "\n"; break;
        case 2: s << kImm[rng() % std::size(kImm)] << " " << reg() << ", " << reg() << ", " << rng() % 0x7FFF << "\n"; break;
        case 3: s << kShift[rng() % std::size(kShift)] << " " << reg() << ", " << reg() << ", " << rng() % 32 << "\n"; break;
        case 4: s << "lui " << reg() << ", " << (rng() & 0xFFFF) << "\n"; break;
        case 5: {
            const char* m = kMem[rng() % std::size(kMem)];
            const bool half = m[1] == 'h', word = m[1] == 'w' && m[2] == 0;
            const u32 off = (rng() % 256) & (word ? ~3u : half ? ~1u : ~0u);
            s << m << " " << reg() << ", " << off << "($16)\n";
            break;
        }
        case 6: {
            const u32 k = rng() % 4;
            if (k == 0) s << "mult " << reg() << ", " << reg() << "\nmflo " << reg() << "\nmfhi " << reg() << "\n";
            else if (k == 1) s << "multu " << reg() << ", " << reg() << "\nmfhi " << reg() << "\n";
            else s << (k == 2 ? "div" : "divu") << " $0, " << reg() << ", " << reg() << "\nmflo " << reg() << "\nmfhi " << reg() << "\n";
            break;
        }
        case 7: {
            const char* b = kBranch[rng() % std::size(kBranch)];
            const bool two = b[1] == 'e' || b[1] == 'n';
            s << b << " " << reg() << ", " << (two ? reg() + ", " : std::string()) << "L" << label << "\n";
            s << kImm[rng() % 4] << " " << reg() << ", " << reg() << ", 7\n"; // the delay slot
            s << "addiu " << reg() << ", " << reg() << ", 1\n";
            s << "L" << label++ << ":\n";
            break;
        }
        }
    }
    s << ".org 0x2000\nend: j end\n nop\n";
    return s.str();
}

struct Snapshot {
    IopRegisters regs;
    std::vector<u8> data;
};
Snapshot snap() {
    Snapshot s{iopRegs, {}};
    s.data.assign(IopRam() + kData, IopRam() + kData + 0x1000);
    return s;
}
void restore(const Snapshot& s) {
    iopRegs = s.regs;
    std::memcpy(IopRam() + kData, s.data.data(), s.data.size());
}

// Runs each recompiled block and the interpreter over the same instructions from the same state, and
// compares registers, data and cycle after every block.
void compare_block_by_block(u32 entry, u32 stop, const char* what) {
    iopRegs.pc = entry;
    for (int block = 0; block < 5000 && iopRegs.pc != stop; ++block) {
        const Snapshot before = snap();
        iopCpu = &IopRecompilerCpu;
        IopRecRunOneBlock();
        const Snapshot rec = snap();
        restore(before);
        iopCpu = &IopInterpreterCpu;
        while (iopRegs.cycle < rec.regs.cycle) IopInterpStep();
        const Snapshot interp = snap();
        ASSERT_EQ(interp.regs.cycle, rec.regs.cycle) << what << " block " << block << " at " << std::hex << before.regs.pc;
        ASSERT_EQ(interp.regs.pc, rec.regs.pc) << what << " block " << block << " at " << std::hex << before.regs.pc;
        for (int r = 0; r < 32; ++r)
            ASSERT_EQ(interp.regs.gpr[r], rec.regs.gpr[r]) << what << " r" << r << " after block at " << std::hex << before.regs.pc;
        ASSERT_EQ(interp.regs.hi, rec.regs.hi) << what;
        ASSERT_EQ(interp.regs.lo, rec.regs.lo) << what;
        ASSERT_TRUE(interp.data == rec.data) << what << " data after block at " << std::hex << before.regs.pc;
        restore(rec);
    }
    EXPECT_EQ(iopRegs.pc, stop) << what;
}

TEST(IopRecompiler, GeneratedProgramsEqualTheInterpreterBlockByBlock) {
    std::mt19937 rng(2027);
    for (int program = 0; program < 12; ++program) {
        ASSERT_TRUE(IopCoreReset(kIopRamSize));
        IopRecompilerCpu.Reset();
        iopRegs.cop0[IopCop0Status] = 0;
        std::string why;
        const std::vector<u32> words = iop_test::assemble(random_program(rng, 120), kCode, why);
        if (words.empty()) GTEST_SKIP() << why;
        iop_test::place(kCode, words);
        for (u32 i = 0; i < 0x1000; i += 4) IopMemWrite32(kData + i, rng());
        compare_block_by_block(kCode, kCode + 0x2000, ("program " + std::to_string(program)).c_str());
        if (HasFatalFailure()) return;
    }
    EXPECT_GT(IopRecGetStats().nativeInstructions, 0u);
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
