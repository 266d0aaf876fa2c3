// The stack walker over a call chain built by Debian's MIPS cross compiler and stopped by a breakpoint in
// its leaf on the EE interpreter: the frames in order with their sizes, up to the thread entry; a
// recursion stops at the repeated entry and an endless chain at 1,024 frames (both small synthetic images).
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/cpus/StackWalk.h"
#include "tests/core/debug/debug_vm_fixture.h"

#include "core/VMManager/VMManager.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include "common/Error.h"
#include "tests/support/command.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class StackWalk : public DebugVmTest {
protected:
    void SetUp() override {
        DebugVmTest::SetUp();
        ASSERT_TRUE(EeMachineReset(false));
    }
};

// The chain built and placed in EE memory; its symbols by name.
std::map<std::string, u32> build_chain(const qor_test::TempDir& dir, std::string& why) {
    const fs::path elf = dir / "chain.elf";
    int code = -1;
    const std::string out = qor_test::run_output(
        "mipsel-linux-gnu-gcc -march=r5900 -mabi=32 -msoft-float -O1 -fno-inline -fno-pic -mno-abicalls -G0 "
        "-nostdlib -ffreestanding -static -no-pie -Wl,-Ttext=0x100000 -Wl,-e,_start -o " + qor_test::quoted(elf) +
            " " + qor_test::quoted(fs::path(QOR_STACK_CHAIN_SOURCE)) + " 2>&1",
        &code);
    if (code != 0) {
        why = "mipsel-linux-gnu-gcc is not usable: " + out.substr(0, 300);
        return {};
    }
    ElfObject object;
    Error error;
    if (!object.OpenFile(elf.string(), false, &error)) {
        why = "the chain's ELF does not open";
        return {};
    }
    for (u32 i = 0; i < object.ProgramHeaderCount(); i++) {
        const auto ph = object.ProgramHeader(i);
        if (ph && ph->p_type == ElfObject::kPtLoad && ph->p_filesz)
            VtlbDebugWriteBytes(ph->p_vaddr, object.SegmentBytes(*ph), ph->p_filesz);
    }
    std::map<std::string, u32> symbols;
    std::istringstream nm(qor_test::run_output("mipsel-linux-gnu-nm " + qor_test::quoted(elf)));
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) symbols[name] = static_cast<u32>(std::stoul(address, nullptr, 16));
    }
    return symbols;
}

// The frame the function allocates with its first instruction, addiu sp, sp, -n: n, or 0 without one.
s32 frame_size(u32 function) {
    const u32 word = r5900DebugInterface.Read32(function);
    return (word & 0xFFFF0000) == 0x27BD0000 ? -static_cast<s16>(word & 0xFFFF) : 0;
}

// Runs the chain until the leaf is entered from the caller given, on the EE interpreter.
bool run_to_leaf(const std::map<std::string, u32>& s, u32 caller_start, u32 caller_end) {
    intSelect();
    cpuRegs.cp0[COP0_Status] = 0x70030C00;
    cpuRegs.gpr[29].UD[0] = 0x01F00000;
    cpuRegs.gpr[31].UD[0] = 0;
    cpuRegs.pc = s.at("_start");
    BreakPointsAdd(DebugCpu::Ee, s.at("leaf"));
    for (int hits = 0; hits < 8; hits++) {
        VMManager::SetState(VMState::Running);
        Cpu->Execute();
        if (VMManager::GetState() != VMState::Paused || cpuRegs.pc != s.at("leaf")) return false;
        const u32 ra = cpuRegs.gpr[31].UL[0];
        if (ra > caller_start && ra < caller_end) return true;
        BreakPointsSetSkipFirst(DebugCpu::Ee, cpuRegs.pc);
    }
    return false;
}

TEST_F(StackWalk, AGccBuiltChainFromItsLeafToTheThreadEntry) {
    qor_test::TempDir dir("qor-stack");
    std::string why;
    const auto s = build_chain(dir, why);
    if (s.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(run_to_leaf(s, s.at("level3"), s.at("level2")));
    const std::vector<CallStackFrame> frames = WalkStack(r5900DebugInterface, cpuRegs.pc, cpuRegs.gpr[31].UL[0],
                                                         cpuRegs.gpr[29].UL[0], s.at("_start"));
    const char* const expected[] = {"leaf", "level3", "level2", "level1", "_start"};
    ASSERT_EQ(frames.size(), std::size(expected));
    u32 sp = cpuRegs.gpr[29].UL[0];
    for (size_t i = 0; i < frames.size(); i++) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(frames[i].entry, s.at(expected[i]));
        EXPECT_EQ(frames[i].stackSize, frame_size(s.at(expected[i])));
        EXPECT_EQ(frames[i].sp, sp);
        sp += static_cast<u32>(frames[i].stackSize);
    }
    EXPECT_EQ(frames[0].stackSize, 0) << "the leaf keeps its return address in ra";
    EXPECT_GT(frames[1].stackSize, 0);

    // The running thread's stack through the debug interface, from the live registers.
    struct Running final : BiosThread {
        u32 entry;
        explicit Running(u32 e) : entry(e) {}
        u32 TID() const override { return 1; }
        u32 PC() const override { return 0; }
        u32 Status() const override { return 1; }
        u32 Wait() const override { return 0; }
        u32 WaitId() const override { return 0; }
        u32 EntryPoint() const override { return entry; }
        u32 Priority() const override { return 0; }
        u32 ContextAddress() const override { return 0; }
    };
    EXPECT_EQ(r5900DebugInterface.GetStackFrames(Running(s.at("_start"))).size(), frames.size());
    EXPECT_TRUE(WalkStack(r5900DebugInterface, s.at("_start"), 0, 0x01F00000, s.at("_start")).empty())
        << "a pc at the thread entry has no stack";
}

// A function's frame, the word before it a jr ra and its delay slot (the function before ends there).
void place_function(u32 entry) {
    const u32 words[] = {0x03E00008, 0, 0x27BDFFF0 /* addiu sp,sp,-16 */, 0xAFBF000C /* sw ra,12(sp) */, 0, 0};
    ASSERT_TRUE(r5900DebugInterface.WriteBytes(entry - 8, words, sizeof(words)));
}

// A function that called itself: its saved return address lies inside it again.
TEST_F(StackWalk, ARecursionStopsAtTheRepeatedEntry) {
    constexpr u32 kA = 0x00200000, kStack = 0x00300000;
    place_function(kA);
    for (u32 i = 0; i < 8; i++) ASSERT_TRUE(r5900DebugInterface.Write32(kStack + 16 * i + 12, kA + 12));
    const std::vector<CallStackFrame> frames = WalkStack(r5900DebugInterface, kA + 12, 0, kStack, 0x00400000);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].entry, kA);
    EXPECT_EQ(frames[1].entry, kA);
    EXPECT_EQ(frames[1].sp, kStack + 16);
}

// Two functions whose frames call each other forever: the walk is cut at 1,024 frames.
TEST_F(StackWalk, AnEndlessChainIsCutAt1024Frames) {
    constexpr u32 kA = 0x00200000, kB = 0x00200100, kStack = 0x00300000;
    place_function(kA);
    place_function(kB);
    for (u32 i = 0; i < 2 * kMaxStackFrames; i++)
        ASSERT_TRUE(r5900DebugInterface.Write32(kStack + 16 * i + 12, (i % 2 == 0 ? kB : kA) + 12));
    const std::vector<CallStackFrame> frames = WalkStack(r5900DebugInterface, kA + 12, 0, kStack, 0x00400000);
    ASSERT_EQ(frames.size(), kMaxStackFrames);
    EXPECT_EQ(frames[0].entry, kA);
    EXPECT_EQ(frames[1].entry, kB);
    EXPECT_EQ(frames[1023].sp, kStack + 16 * 1023);
}

} // namespace
