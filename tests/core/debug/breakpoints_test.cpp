// The breakpoint store and the cores that consult it: standardised EE addresses, skip-first, what a second
// add changes, and breakpoints, conditions and memory checks on the console's IOP ALU module, which stop
// the IOP interpreter and the IOP recompiler at the same instruction.
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/debug/breakpoints/CpuBreakpoints.h"
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/expressions/MipsExpressionFunctions.h"
#include "tests/core/debug/debug_vm_fixture.h"

#include "core/VMManager/VMManager.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/Syscall.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/recompiler/Recompiler.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/iop/state/IopState.h"
#include "common/Console.h"
#include "iop/emulator/irx_loader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class Breakpoints : public DebugVmTest {};

TEST_F(Breakpoints, EeAddressesOfEverySegmentMatchTheirStandardForm) {
    struct Case {
        u32 address, standard;
    };
    const Case cases[] = {
        {0x00100000, 0x00100000}, {0x80100000, 0x00100000}, {0xA0100000, 0x00100000}, {0x20100000, 0x00100000},
        {0x30100000, 0x00100000}, {0xBFC00100, 0x1FC00100}, {0x9FC00100, 0x1FC00100}, {0x70000010, 0x70000010},
        {0xFFFF8000, 0xFFFF8000}, {0xFFFF7FFF, 0x7FFF7FFF},
    };
    for (const Case& c : cases) EXPECT_EQ(BreakPointsStandardizeAddress(c.address), c.standard) << std::hex << c.address;
    BreakPointsAdd(DebugCpu::Ee, 0x80100000);
    BreakPointsAdd(DebugCpu::Ee, 0xBFC00100);
    BreakPointsAdd(DebugCpu::Iop, 0x00001000);
    for (u32 address : {0x00100000u, 0x80100000u, 0xA0100000u, 0x1FC00100u})
        EXPECT_TRUE(BreakPointsIsEnabledAt(DebugCpu::Ee, address)) << std::hex << address;
    EXPECT_FALSE(BreakPointsIsEnabledAt(DebugCpu::Ee, 0x00100004));
    EXPECT_FALSE(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x00100000)) << "the EE's are the EE's";
    EXPECT_TRUE(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x00001000));
    EXPECT_FALSE(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x80001000)) << "IOP addresses match only as they are";
    EXPECT_FALSE(BreakPointsIsEnabledAt(DebugCpu::Both, 0x00001000));
}

TEST_F(Breakpoints, ConditionsTemporaryBreakpointsAndReenabling) {
    MipsExpressionFunctions functions(&r3000DebugInterface, nullptr, false);
    BreakPointCondition cond;
    cond.debug = &r3000DebugInterface;
    cond.evaluator = EvaluateDebugExpression;
    std::string error;
    ASSERT_TRUE(CompileExpression("v0 == 5", &functions, cond.expression, error)) << error;
    BreakPointsAdd(DebugCpu::Iop, 0x2000, false, false);
    EXPECT_FALSE(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x2000));
    ASSERT_TRUE(BreakPointsSetCondition(DebugCpu::Iop, 0x2000, cond));
    ASSERT_NE(BreakPointsFind(DebugCpu::Iop, 0x2000), nullptr);
    BreakPointsAdd(DebugCpu::Iop, 0x2000);
    EXPECT_TRUE(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x2000));
    EXPECT_EQ(BreakPointsFind(DebugCpu::Iop, 0x2000), nullptr) << "re-enabled, it loses its condition";
    ASSERT_TRUE(BreakPointsSetCondition(DebugCpu::Iop, 0x2000, cond));
    EXPECT_NE(BreakPointsFind(DebugCpu::Iop, 0x2000), nullptr);
    BreakPointsAdd(DebugCpu::Iop, 0x2000, true);
    EXPECT_EQ(BreakPointsFind(DebugCpu::Iop, 0x2000), nullptr) << "a temporary one beside it always stops";
    MemCheck both;
    both.cpu = DebugCpu::Both;
    both.action = MemCheckBits::Log;
    MemCheck ee = both;
    ee.cpu = DebugCpu::Ee;
    BreakPointsAddMemCheck(ee);
    EXPECT_TRUE(BreakPointsGetMemChecks(DebugCpu::Both).empty());
    BreakPointsAddMemCheck(both);
    EXPECT_EQ(BreakPointsGetMemChecks(DebugCpu::Both).size(), 1u);
    EXPECT_EQ(BreakPointsGetMemChecks(DebugCpu::Ee).size(), 1u);
}

TEST_F(Breakpoints, SkipFirstHoldsOnlyWhileThePcStaysThere) {
    iopRegs.pc = 0x3000;
    BreakPointsSetSkipFirst(DebugCpu::Iop, 0x3000);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Iop), 0x3000u);
    iopRegs.pc = 0x3004;
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Iop), 0u) << "the pc moved, though the skip was never used";
    cpuRegs.pc = 0x00100000;
    BreakPointsSetSkipFirst(DebugCpu::Ee, 0x80100000);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Ee), 0x00100000u) << "stored standardised";
    BreakPointsClearSkipFirst(1);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Ee), 0x00100000u) << "not used yet: kept";
    BreakPointsSetTriggered(1);
    BreakPointsClearSkipFirst(1);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Ee), 0u);
    BreakPointsSetSkipFirst(DebugCpu::Ee, 0x00100000);
    BreakPointsSetTriggered(3);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Ee), 0u) << "mask 3 clears the EE's at once";
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Both), 0u);
}

// A block compiled before and after adds: a change drops compiled code, a repeat changes nothing.
TEST_F(Breakpoints, AddingAnEnabledBreakpointTwiceResetsNoBackEnd) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    iopCpu = &IopRecompilerCpu;
    IopRecompilerCpu.Reset();
    IopMemWrite32(0x3000, 0x08000C00); // j 0x3000
    IopMemWrite32(0x3004, 0);
    const auto run = [] {
        iopRegs.pc = 0x3000;
        IopRecompilerCpu.ExecuteBlock(800);
        return IopRecGetStats().blocksCompiled;
    };
    const u64 first = run();
    EXPECT_EQ(run(), first) << "compiled once";
    BreakPointsAdd(DebugCpu::Iop, 0x8000);
    const u64 again = run();
    EXPECT_GT(again, first) << "a new breakpoint drops compiled code";
    BreakPointsAdd(DebugCpu::Iop, 0x8000);
    EXPECT_EQ(run(), again) << "the same one again changes nothing";
    EXPECT_EQ(BreakPointsIsEnabledAt(DebugCpu::Iop, 0x8000), true);
}

// The console's ALU module placed by the host IOP's loader (imports left as stubs that return at once), run
// from its entry towards a return address.
struct AluModule {
    static constexpr u32 kReturn = 0x1000, kStack = 0x1FFF00, kCursor = 0x10000;
    u32 base = 0, entry = 0;
    std::vector<u8> bytes;
    u32 gp = 0;
};

std::string load_alu(AluModule& m) {
    const std::string path = std::string(QOR_PS2AUTOTESTS_DIR) + "/tests/cpu/iop/alu.irx";
    std::ifstream f(path, std::ios::binary);
    if (!f) return "the console's IOP modules are absent";
    const std::vector<uint8_t> image{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    kiro::iop::IopMemory placed;
    const kiro::iop::IrxImagePlacement where = kiro::iop::load_irx_image(image, placed, AluModule::kCursor);
    if (where.status != kiro::iop::kIrxLoaded) return "the loader refused the module";
    m.base = where.base;
    m.entry = where.entry;
    m.gp = where.gp;
    m.bytes.resize(where.size);
    placed.readBlock(where.base, m.bytes.data(), m.bytes.size());
    return {};
}

void start_alu(const AluModule& m, const IopCpuProvider* cpu) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    iopCpu = cpu;
    cpu->Reset();
    IopMemWriteBytes(m.base, m.bytes.data(), static_cast<u32>(m.bytes.size()));
    IopMemWrite32(AluModule::kReturn, 0x08000000 | (AluModule::kReturn >> 2));
    iopRegs.gpr[28] = m.gp;
    iopRegs.gpr[29] = AluModule::kStack;
    iopRegs.gpr[31] = AluModule::kReturn;
    iopRegs.cop0[IopCop0Status] = 0;
    iopRegs.pc = m.entry;
    VMManager::SetState(VMState::Running);
}

// Runs until the machine pauses or the module returns.
void run_alu(const IopCpuProvider* cpu) {
    for (int i = 0; i < 20000 && VMManager::GetState() == VMState::Running && iopRegs.pc != AluModule::kReturn; i++)
        cpu->ExecuteBlock(8 * 64);
}

std::vector<std::string> g_log;
void keep_log(LogLevel, LogColour, std::string_view message) {
    g_log.emplace_back(message);
}

TEST_F(Breakpoints, TheAluModuleStopsAtTheSameInstructionOnBothIopBackEnds) {
    AluModule alu;
    if (const std::string why = load_alu(alu); !why.empty()) GTEST_SKIP() << why;
    // The first test function's "addu s7, fp, s6", after its prologue, whose stores go to the stack.
    const u32 target = alu.base + 0x5C;
    // The prologue's "sw s1, 0x14(sp)" of that function, two frames below the stack top.
    const u32 saved = AluModule::kStack - 0x18 - 0x38 + 0x14;
    SetHostLogCallback(LogLevel::Info, keep_log);
    for (const IopCpuProvider* cpu : {&IopInterpreterCpu, &IopRecompilerCpu}) {
        SCOPED_TRACE(cpu == &IopInterpreterCpu ? "interpreter" : "recompiler");
        BreakPointsClear();
        BreakPointsAdd(DebugCpu::Iop, target);
        MemCheck check;
        check.start = saved;
        check.end = saved + 4;
        check.access = MemCheckBits::Write;
        check.action = MemCheckBits::Log;
        check.cpu = DebugCpu::Iop;
        BreakPointsAddMemCheck(check);
        start_alu(alu, cpu);
        g_log.clear();
        run_alu(cpu);
        EXPECT_EQ(VMManager::GetState(), VMState::Paused);
        EXPECT_EQ(iopRegs.pc, target);
        int hits = 0;
        for (const std::string& line : g_log) hits += line.find("Hit R3000 store breakpoint @0x") != std::string::npos;
        EXPECT_EQ(hits, 1) << "one store into the watched word before the breakpoint";

        // Conditions that read memory: the word at the return address.
        const std::pair<const char*, bool> conditions[] = {{"[1000] == 8000400", true}, {"[1000] == 0", false}};
        for (const auto& [condition, holds] : conditions) {
            BreakPointsClear();
            BreakPointsAdd(DebugCpu::Iop, target);
            BreakPointCondition cond;
            cond.debug = &r3000DebugInterface;
            cond.evaluator = EvaluateDebugExpression;
            cond.expressionString = condition;
            MipsExpressionFunctions functions(&r3000DebugInterface, nullptr, false);
            std::string error;
            ASSERT_TRUE(CompileExpression(condition, &functions, cond.expression, error)) << error;
            ASSERT_TRUE(BreakPointsSetCondition(DebugCpu::Iop, target, cond));
            start_alu(alu, cpu);
            run_alu(cpu);
            EXPECT_EQ(VMManager::GetState() == VMState::Paused, holds) << condition;
            EXPECT_EQ(iopRegs.pc, holds ? target : AluModule::kReturn) << condition;
        }
    }
    SetHostLogCallback(LogLevel::None, nullptr);
}

// A reset EE on the chosen back end with the program at code; syscall 0xF1 ends the run.
bool start_ee(bool recompiler, u32 code, const u32* words, u32 bytes) {
    if (!EeMachineReset(false)) return false;
    eeSyscallHook = [](u32 n) {
        if (n != 0xF1) return false;
        Cpu->ExitExecution();
        return true;
    };
    cpuRegs.cp0[COP0_Status] = 0x70030C00;
    if (recompiler && !recSelect()) return false;
    if (!recompiler) intSelect();
    return VtlbDebugWriteBytes(code, words, bytes);
}

// The EE's interpreter and recompiler stop at the same instruction for a breakpoint set at its KSEG0
// address, and for one in a delay slot at the branch; a resumed machine passes it once.
TEST_F(Breakpoints, EeInterpreterAndRecompilerStopAtTheSameInstruction) {
    constexpr u32 kCode = 0x00100000, kStop = 0xF1;
    const u32 words[] = {
        0x24020001,          // 0x00: li v0, 1
        0x24030002,          // 0x04: li v1, 2
        0x00432021,          // 0x08: addu a0, v0, v1
        0x10000001,          // 0x0C: b 0x14
        0x24050007,          // 0x10: li a1, 7 (delay slot)
        0x24060009,          // 0x14: li a2, 9
        0x24030000 | kStop,  // 0x18: li v1, stop
        0x0000000C,          // 0x1C: syscall
    };
    struct Case {
        u32 breakpoint, stop;
    };
    const Case cases[] = {{0x80100008, kCode + 0x08}, {0x80100010, kCode + 0x0C}, {0xA0100014, kCode + 0x14}};
    for (bool recompiler : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (recompiler ? "recompiler " : "interpreter ") << std::hex << c.breakpoint);
            ASSERT_TRUE(start_ee(recompiler, kCode, words, sizeof(words)));
            BreakPointsClear();
            BreakPointsAdd(DebugCpu::Ee, c.breakpoint);
            VMManager::SetState(VMState::Running);
            cpuRegs.pc = kCode;
            Cpu->Execute();
            EXPECT_EQ(VMManager::GetState(), VMState::Paused);
            EXPECT_EQ(cpuRegs.pc, c.stop);
            EXPECT_EQ(cpuRegs.gpr[2].UL[0], 1u);
            EXPECT_EQ(cpuRegs.gpr[6].UL[0], 0u) << "stopped before the end";
            VMManager::SetState(VMState::Running);
            BreakPointsSetSkipFirst(DebugCpu::Ee, cpuRegs.pc);
            Cpu->Execute();
            EXPECT_EQ(VMManager::GetState(), VMState::Running);
            EXPECT_EQ(cpuRegs.gpr[4].UL[0], 3u);
            EXPECT_EQ(cpuRegs.gpr[5].UL[0], 7u);
            EXPECT_EQ(cpuRegs.gpr[6].UL[0], 9u) << "resumed, it runs to the end";
            eeSyscallHook = nullptr;
        }
    }
}

// A memory check on the delay slot of jal, whose load is based on the return address jal writes first:
// both EE back ends stop at the jal, with ra not yet written, and pass it once when resumed.
TEST_F(Breakpoints, EeDelaySlotsBasedOnTheReturnAddressAreCheckedWithIt) {
    constexpr u32 kCode = 0x00100000, kStop = 0xF1;
    const u32 words[] = {
        0x0C040004,          // 0x00: jal 0x00100010
        0x8FE900F8,          // 0x04: lw t1, 0xF8(ra): ra is 0x00100008, so 0x00100100
        0x00000000,          // 0x08: nop
        0x00000000,          // 0x0C: nop
        0x24030000 | kStop,  // 0x10: li v1, stop
        0x0000000C,          // 0x14: syscall
    };
    const u32 watched = 0x5A5A1234;
    for (bool recompiler : {false, true}) {
        SCOPED_TRACE(recompiler ? "recompiler" : "interpreter");
        ASSERT_TRUE(start_ee(recompiler, kCode, words, sizeof(words)));
        ASSERT_TRUE(VtlbDebugWriteBytes(kCode + 0x100, &watched, 4));
        BreakPointsClear();
        MemCheck check;
        check.start = 0x80100100; // a KSEG0 form of the same word
        check.end = check.start + 4;
        check.access = MemCheckBits::Read;
        check.action = MemCheckBits::Break;
        check.cpu = DebugCpu::Ee;
        BreakPointsAddMemCheck(check);
        cpuRegs.gpr[31].UD[0] = 0;
        VMManager::SetState(VMState::Running);
        cpuRegs.pc = kCode;
        Cpu->Execute();
        EXPECT_EQ(VMManager::GetState(), VMState::Paused);
        EXPECT_EQ(cpuRegs.pc, kCode);
        EXPECT_EQ(cpuRegs.gpr[31].UL[0], 0u) << "stopped before the jal";
        VMManager::SetState(VMState::Running);
        BreakPointsSetSkipFirst(DebugCpu::Ee, cpuRegs.pc);
        Cpu->Execute();
        EXPECT_EQ(VMManager::GetState(), VMState::Running);
        EXPECT_EQ(cpuRegs.gpr[9].UL[0], watched) << "resumed, the slot loads the watched word";
        EXPECT_EQ(cpuRegs.gpr[31].UL[0], kCode + 8);
        eeSyscallHook = nullptr;
    }
    BreakPointsClear();
}

// A debugger's pause-on-entry request: the kernel call that starts the boot program leaves a temporary
// breakpoint at its entry, so the program stops before its first instruction; the request is used once.
TEST_F(Breakpoints, APauseOnEntryRequestStopsAtTheBootProgramsEntry) {
    constexpr u32 kCode = 0x00100000, kEntry = 0x00100040, kStop = 0xF1;
    const u32 start[] = {
        0x24030007, // li v1, 7 (ExecPS2)
        0x3C040010, // lui a0, 0x10
        0x34840040, // ori a0, a0, 0x40
        0x0000000C, // syscall
    };
    const u32 program[] = {
        0x24050005,          // li a1, 5
        0x24030000 | kStop,  // li v1, stop
        0x0000000C,          // syscall
    };
    for (bool requested : {true, false}) {
        SCOPED_TRACE(requested ? "requested" : "not requested");
        ASSERT_TRUE(EeMachineReset(false));
        // The kernel's part of the call: the program starts at its entry.
        eeSyscallHook = [](u32 n) {
            if (n == 7) cpuRegs.pc = cpuRegs.gpr[4].UL[0];
            else if (n == 0xF1) Cpu->ExitExecution();
            return n == 7 || n == 0xF1;
        };
        cpuRegs.cp0[COP0_Status] = 0x70030C00;
        intSelect();
        ASSERT_TRUE(VtlbDebugWriteBytes(kCode, start, sizeof(start)));
        ASSERT_TRUE(VtlbDebugWriteBytes(kEntry, program, sizeof(program)));
        BreakPointsClear();
        EeRequestPauseOnEntry(requested);
        VMManager::SetState(VMState::Running);
        cpuRegs.pc = kCode;
        Cpu->Execute();
        EXPECT_FALSE(EePauseOnEntryRequested());
        if (requested) {
            EXPECT_EQ(VMManager::GetState(), VMState::Paused);
            EXPECT_EQ(cpuRegs.pc, kEntry);
            EXPECT_EQ(cpuRegs.gpr[5].UL[0], 0u) << "stopped before the program's first instruction";
        } else {
            EXPECT_EQ(VMManager::GetState(), VMState::Running);
            EXPECT_EQ(cpuRegs.gpr[5].UL[0], 5u);
        }
        eeSyscallHook = nullptr;
    }
}

} // namespace
