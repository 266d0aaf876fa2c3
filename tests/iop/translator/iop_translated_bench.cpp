// The translated loop-heavy module against the interpreter on the same code, in one run: instructions per
// second of each and their ratio.
#include "iop/cpu/iop_interpreter_inline.h"
#include "iop/emulator/iop_native_module.h"
#include "iop/translator/iop_module_image.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>

extern "C" const IopNativeDescriptor* kiro_iop_native_module();

namespace {

using namespace kiro::iop;

constexpr uint32_t kBase = 0x6E000;
constexpr uint32_t kReturn = kThreadExitSentinel;

struct Loaded {
    IopMemory memory;
    IopContext ctx{};
};

bool load(Loaded& m) {
    std::ifstream file(QOR_IOP_GUEST_DIR "/busy_loop.irx", std::ios::binary);
    const std::vector<uint8_t> module((std::istreambuf_iterator<char>(file)), {});
    if (module.empty()) return false;
    const std::vector<uint8_t> image = read_iop_module_image(module, kBase);
    m.memory.writeBlock(kBase, image.data(), image.size());
    m.ctx.gpr[31] = kReturn;
    m.ctx.gpr[29] = 0x1F0000;
    m.ctx.pc = kBase; // _start is the first function of the module
    return true;
}

uint64_t interpret(Loaded& m) {
    uint64_t steps = 0;
    while (m.ctx.pc != kReturn) {
        const IopDecodedInstruction* insn = m.memory.decodeAt(m.ctx.pc);
        if (!insn) break;
        detail::execute_decoded(m.memory, m.ctx, *insn);
        ++steps;
    }
    return steps;
}

// As the emulator runs it: translated blocks, and the interpreter for each instruction they hand back.
uint64_t run_translated(Loaded& m, const IopNativeDescriptor& code) {
    uint64_t steps = 0;
    while (m.ctx.pc != kReturn) {
        const uint32_t n = run_module_iop_code(code, m.ctx, m.memory, 0xFFFFFFFFu);
        if (n) {
            steps += n;
            continue;
        }
        const IopDecodedInstruction* insn = m.memory.decodeAt(m.ctx.pc);
        if (!insn) break;
        detail::execute_decoded(m.memory, m.ctx, *insn);
        ++steps;
    }
    return steps;
}

void BM_TranslatedAgainstInterpreter(benchmark::State& state) {
    const IopNativeDescriptor* code = kiro_iop_native_module();
    if (!code) {
        state.SkipWithError("busy_loop translated to nothing");
        return;
    }
    using Clock = std::chrono::steady_clock;
    double interpreterSeconds = 0, nativeSeconds = 0;
    uint64_t interpreterSteps = 0, nativeSteps = 0;
    for (auto _ : state) {
        Loaded a, b;
        if (!load(a) || !load(b)) {
            state.SkipWithError("busy_loop.irx is not built");
            return;
        }
        auto t0 = Clock::now();
        interpreterSteps += interpret(a);
        auto t1 = Clock::now();
        nativeSteps += run_translated(b, *code);
        auto t2 = Clock::now();
        interpreterSeconds += std::chrono::duration<double>(t1 - t0).count();
        nativeSeconds += std::chrono::duration<double>(t2 - t1).count();
        if (a.ctx.gpr[2] != b.ctx.gpr[2] || std::memcmp(a.memory.ram(), b.memory.ram(), kIopRamSize) != 0) {
            state.SkipWithError("the translated run ended in another state");
            return;
        }
    }
    state.counters["interpreter instructions/s"] = double(interpreterSteps) / interpreterSeconds;
    state.counters["translated instructions/s"] = double(nativeSteps) / nativeSeconds;
    state.counters["ratio"] = (double(nativeSteps) / nativeSeconds) / (double(interpreterSteps) / interpreterSeconds);
}
BENCHMARK(BM_TranslatedAgainstInterpreter)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
