// Guest instructions per second of the core IOP interpreter beside the host IOP's interpreter (iop/cpu), on
// the console's ALU and branch modules run from their entry to its return, with their imports left unlinked
// (a stub returns at once, so neither side prints), and of the recompiler beside the interpreter on those
// and on a workload of its own shape. Each module is run whole per iteration; the interpreter
// also with the debugger armed away from the running code.
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "iop/cpu/iop_interpreter.h"
#include "iop/emulator/irx_loader.h"
#include "tests/core/iop/iop_core_fixture.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

namespace {
constexpr u32 kReturn = 0x1000, kStack = 0x1FFF00, kCursor = 0x10000;

std::vector<uint8_t> read_module(const char* name) {
    std::ifstream f(std::string(QOR_IOP_BENCH_MODULES) + "/" + name + ".irx", std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The module placed by the host IOP's loader and copied into the core IOP's RAM after a reset.
bool place_in_core(benchmark::State& state, const char* name, kiro::iop::IrxImagePlacement& where) {
    const std::vector<uint8_t> image = read_module(name);
    kiro::iop::IopMemory placed;
    where = kiro::iop::load_irx_image(image, placed, kCursor);
    if (image.empty() || where.status != kiro::iop::kIrxLoaded || !IopCoreReset(kIopRamSize)) {
        state.SkipWithError("the console modules are absent");
        return false;
    }
    std::vector<u8> bytes(where.size);
    placed.readBlock(where.base, bytes.data(), bytes.size());
    IopMemWriteBytes(where.base, bytes.data(), static_cast<u32>(bytes.size()));
    return true;
}

// The registers of a run from the module's entry towards the return address.
void start_at_entry(const kiro::iop::IrxImagePlacement& where) {
    iopRegs.pc = where.entry;
    iopRegs.gpr[28] = where.gp;
    iopRegs.gpr[29] = kStack;
    iopRegs.gpr[31] = kReturn;
    iopRegs.cop0[IopCop0Status] = 0;
}

void core_run(benchmark::State& state, const char* name, bool recompiler = false) {
    kiro::iop::IrxImagePlacement where;
    if (!place_in_core(state, name, where)) return;
    IopMemWrite32(kReturn, 0x08000000 | (kReturn >> 2));
    if (recompiler) {
        iopCpu = &IopRecompilerCpu;
        iopCpu->Reset();
    }
    u64 instructions = 0;
    for (auto _ : state) {
        start_at_entry(where);
        const u64 start = iopRegs.cycle;
        // Small slices, so that little time goes in the loop at the return address.
        while (iopRegs.pc != kReturn) iopCpu->ExecuteBlock(8 * 256);
        instructions += iopRegs.cycle - start;
    }
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void host_run(benchmark::State& state, const char* name) {
    const std::vector<uint8_t> image = read_module(name);
    kiro::iop::IopMemory memory;
    const kiro::iop::IrxImagePlacement where = kiro::iop::load_irx_image(image, memory, kCursor);
    if (image.empty() || where.status != kiro::iop::kIrxLoaded) {
        state.SkipWithError("the console modules are absent");
        return;
    }
    u64 instructions = 0;
    for (auto _ : state) {
        kiro::iop::IopContext ctx{};
        ctx.pc = where.entry;
        ctx.gpr[28] = where.gp;
        ctx.gpr[29] = kStack;
        ctx.gpr[31] = kReturn;
        while (ctx.pc != kReturn && !ctx.stopped) {
            kiro::iop::IopDecodedInstruction* insn = memory.decodeAt(ctx.pc);
            if (!insn || !kiro::iop::iop_execute_instruction(memory, ctx, *insn)) break;
            ++instructions;
        }
    }
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

void BM_CoreInterpreterAlu(benchmark::State& state) {
    core_run(state, "alu");
}
void BM_HostInterpreterAlu(benchmark::State& state) {
    host_run(state, "alu");
}
void BM_CoreInterpreterBranch(benchmark::State& state) {
    core_run(state, "branch");
}
void BM_HostInterpreterBranch(benchmark::State& state) {
    host_run(state, "branch");
}
void BM_CoreRecompilerAlu(benchmark::State& state) {
    core_run(state, "alu", true);
}
void BM_CoreRecompilerBranch(benchmark::State& state) {
    core_run(state, "branch", true);
}
// The compile cost: every block of the module compiled afresh each iteration.
void BM_CoreRecompilerCompileAlu(benchmark::State& state) {
    kiro::iop::IrxImagePlacement where;
    if (!place_in_core(state, "alu", where)) return;
    iopCpu = &IopRecompilerCpu;
    u64 compiled = 0;
    for (auto _ : state) {
        iopCpu->Reset();
        const u64 before = IopRecGetStats().instructionsCompiled;
        for (u32 a = where.base; a < where.base + where.size; a += 4) {
            iopRegs.pc = a;
            iopRegs.gpr[31] = kReturn;
            IopRecCompileOnly();
        }
        compiled += IopRecGetStats().instructionsCompiled - before;
    }
    state.counters["guest instructions compiled/s"] =
        benchmark::Counter(static_cast<double>(compiled), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CoreRecompilerAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreRecompilerBranch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreRecompilerCompileAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreInterpreterAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostInterpreterAlu)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreInterpreterBranch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostInterpreterBranch)->Unit(benchmark::kMillisecond);

// A workload of another shape than the console modules: an insertion sort of 128 words in RAM (loads,
// stores, branches in nested loops), a recursive Fibonacci number (calls and returns four levels and more
// deep, the stack in RAM) and a checksum through a leaf function called for every word. Assembled by the
// MIPS cross assembler at kWorkCode; it ends in the loop at kWorkEnd.
constexpr u32 kWorkCode = 0x20000, kWorkEnd = kWorkCode + 0x1000;
constexpr const char* kWorkload = R"(
    li $29, 0x1FFF00
    lui $16, 0x4
    li $8, 128
    move $9, $16
    li $10, 12345
fill:
    sll $11, $10, 5
    addu $10, $10, $11
    addiu $10, $10, 4321
    sw $10, 0($9)
    addiu $8, $8, -1
    bne $8, $0, fill
    addiu $9, $9, 4
    li $17, 1
outer:
    sll $8, $17, 2
    addu $8, $8, $16
    lw $9, 0($8)
    addiu $10, $17, -1
inner:
    bltz $10, put
    sll $11, $10, 2
    addu $11, $11, $16
    lw $12, 0($11)
    slt $13, $9, $12
    beq $13, $0, put
    nop
    sw $12, 4($11)
    b inner
    addiu $10, $10, -1
put:
    sll $11, $10, 2
    addu $11, $11, $16
    sw $9, 4($11)
    addiu $17, $17, 1
    slti $13, $17, 128
    bne $13, $0, outer
    nop
    jal fib
    li $4, 15
    move $18, $2
    li $17, 0
    move $19, $16
sum:
    lw $5, 0($19)
    jal mix
    move $4, $18
    move $18, $2
    addiu $17, $17, 1
    slti $13, $17, 128
    bne $13, $0, sum
    addiu $19, $19, 4
    j end
    nop
mix:
    sll $2, $4, 3
    xor $2, $2, $5
    srl $8, $4, 7
    jr $31
    addu $2, $2, $8
fib:
    slti $8, $4, 2
    bne $8, $0, fib_leaf
    nop
    addiu $29, $29, -12
    sw $31, 0($29)
    sw $4, 4($29)
    jal fib
    addiu $4, $4, -1
    sw $2, 8($29)
    lw $4, 4($29)
    jal fib
    addiu $4, $4, -2
    lw $8, 8($29)
    addu $2, $2, $8
    lw $31, 0($29)
    jr $31
    addiu $29, $29, 12
fib_leaf:
    jr $31
    move $2, $4
.org 0x1000
end:
    j end
    nop
)";

void workload_run(benchmark::State& state, bool recompiler) {
    std::string why;
    const std::vector<u32> words = iop_test::assemble(kWorkload, kWorkCode, why);
    if (words.empty() || !IopCoreReset(kIopRamSize)) {
        state.SkipWithError(why.empty() ? "no machine" : why.c_str());
        return;
    }
    iop_test::place(kWorkCode, words);
    iopCpu = recompiler ? &IopRecompilerCpu : &IopInterpreterCpu;
    iopCpu->Reset();
    u64 instructions = 0;
    for (auto _ : state) {
        iopRegs.pc = kWorkCode;
        iopRegs.cop0[IopCop0Status] = 0;
        const u64 start = iopRegs.cycle;
        while (iopRegs.pc != kWorkEnd) iopCpu->ExecuteBlock(8 * 256);
        instructions += iopRegs.cycle - start;
    }
    state.counters["instructions/s"] = benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}
void BM_CoreInterpreterSortAndCalls(benchmark::State& state) {
    workload_run(state, false);
}
void BM_CoreRecompilerSortAndCalls(benchmark::State& state) {
    workload_run(state, true);
}
BENCHMARK(BM_CoreRecompilerSortAndCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoreInterpreterSortAndCalls)->Unit(benchmark::kMillisecond);

// The interpreter with the debugger armed: 1,000 breakpoints and 1,000 memory checks set where the module
// never runs or reaches, against none, alternating in each iteration so that both halves see the same load.
// The counter armed_over_empty is the ratio of the two rates (target: at least 0.97).
void BM_CoreInterpreterAluDebuggerArmed(benchmark::State& state) {
    kiro::iop::IrxImagePlacement where;
    if (!place_in_core(state, "alu", where)) return;
    IopMemWrite32(kReturn, 0x08000000 | (kReturn >> 2));
    const auto arm = [](bool armed) {
        BreakPointsClear();
        if (!armed) return;
        for (u32 i = 0; i < 1000; i++) {
            BreakPointsAdd(DebugCpu::Iop, 0x180000 + 16 * i);
            MemCheck check;
            check.start = 0x1C0000 + 16 * i;
            check.end = check.start + 4;
            check.access = MemCheckBits::Read | MemCheckBits::Write;
            check.action = MemCheckBits::Log | MemCheckBits::Break;
            check.cpu = DebugCpu::Iop;
            BreakPointsAddMemCheck(check);
        }
    };
    // The thread's processor time, which a loaded machine disturbs far less than the wall clock, over the
    // module run several times, so that each figure is long beside the clock's step and the first run's
    // cold caches.
    const auto thread_seconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const auto run = [&] {
        u64 instructions = 0;
        const double t0 = thread_seconds();
        for (int pass = 0; pass < 16; pass++) {
            start_at_entry(where);
            const u64 start = iopRegs.cycle;
            while (iopRegs.pc != kReturn) iopCpu->ExecuteBlock(8 * 256);
            instructions += iopRegs.cycle - start;
        }
        return std::pair{static_cast<double>(instructions), thread_seconds() - t0};
    };
    double empty_n = 0, empty_s = 0, armed_n = 0, armed_s = 0;
    for (auto _ : state) {
        arm(false);
        auto [n0, s0] = run();
        arm(true);
        auto [n1, s1] = run();
        empty_n += n0, empty_s += s0, armed_n += n1, armed_s += s1;
    }
    BreakPointsClear();
    state.counters["empty instructions/s"] = empty_n / empty_s;
    state.counters["armed instructions/s"] = armed_n / armed_s;
    state.counters["armed_over_empty"] = (armed_n / armed_s) / (empty_n / empty_s);
}
BENCHMARK(BM_CoreInterpreterAluDebuggerArmed)->Unit(benchmark::kMillisecond);

} // namespace
