// A transform-and-kick loop through VIF1 (unpack the packet, start the program), with VU1 run inline on the
// EE's thread and queued to the VU1 thread, both in the same run: the EE side's time for the loop in each,
// and their ratio; the thread's total (its drain included) beside it. VU1 runs on the interpreter or the VU
// recompiler (`rec`); a second benchmark sets the two back ends inline side by side.
#include <benchmark/benchmark.h>

#include "common/Config.h"
#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/MTGS/MTGS.h"
#include "core/ee/gif/EeGif.h"
#include "core/vu1_thread/VU1Thread.h"
#include "tests/core/core_test_machine.h"
#include "tests/core/vu1_thread/vu1_programs.h"

#include <chrono>

namespace {
using namespace vu1_test;
using Clock = std::chrono::steady_clock;

struct Timing {
    double ee = 0, total = 0;
};

bool boot(bool thread, bool rec) {
    EmuConfig.Cpu.Recompiler.EnableVU1 = true;
    EmuConfig.Speedhacks.vuThread = thread;
    if (!qor::vu::VuSelectBackEnds(false, rec)) return false;
    if (!EeMachineReset(false)) return false;
    EeGifReset();
    std::memset(GSPrivRegs::Page(), 0, 8192);
    if (!core_test::start_gs_thread(EeGifUnit())) return false;
    VtlbWrite32(DmacReg::D_CTRL, 1);
    return true;
}

Timing loop(bool thread, bool rec, u32 spin, int rounds) {
    Timing t;
    if (!boot(thread, rec)) return t;
    feed(1, load_and_start(transform_and_kick(spin), packet(1, 1, false)).w, 1 << 20);
    qor::vu::vu1WaitFinish(true);
    MTGS::WaitGS(false);
    // Each round's block is read where it lies, as a VIF1 DMA reads guest memory, with room behind it for
    // what an unpack reads ahead.
    std::vector<u32> block = feed_and_start(packet(1, 1, false)).w;
    const u32 words = static_cast<u32>(block.size());
    block.resize(words + 4, 0);
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; i++) {
        VifTransfer(1, block.data(), words, false);
        qor::vu::VuExecuteBoth();
    }
    const auto t1 = Clock::now();
    qor::vu::vu1WaitFinish(true);
    MTGS::WaitGS(false);
    const auto t2 = Clock::now();
    MTGS::ShutdownThread();
    t.ee = std::chrono::duration<double>(t1 - t0).count();
    t.total = std::chrono::duration<double>(t2 - t0).count();
    return t;
}

void BM_TransformAndKick(benchmark::State& state) {
    const u32 spin = static_cast<u32>(state.range(0));
    const bool rec = state.range(1) != 0;
    constexpr int kRounds = 2000;
    double inline_ee = 0, thread_ee = 0, thread_total = 0;
    for (auto _ : state) {
        inline_ee += loop(false, rec, spin, kRounds).ee;
        const Timing t = loop(true, rec, spin, kRounds);
        thread_ee += t.ee;
        thread_total += t.total;
    }
    EmuConfig.Speedhacks = ZamrixConfig::SpeedhackOptions();
    const double n = static_cast<double>(state.iterations()) * kRounds;
    state.counters["inline_us"] = 1e6 * inline_ee / n;
    state.counters["thread_ee_us"] = 1e6 * thread_ee / n;
    state.counters["thread_total_us"] = 1e6 * thread_total / n;
    state.counters["ee_ratio"] = thread_ee / inline_ee;
}
BENCHMARK(BM_TransformAndKick)
    ->ArgsProduct({{1, 300, 3000}, {0, 1}})
    ->ArgNames({"spin", "rec"})
    ->Unit(benchmark::kMillisecond);

// The same loop inline on each back end in one run: the recompiler's time over the interpreter's.
void BM_InlineBackEnds(benchmark::State& state) {
    const u32 spin = static_cast<u32>(state.range(0));
    constexpr int kRounds = 2000;
    double interp = 0, rec = 0;
    for (auto _ : state) {
        interp += loop(false, false, spin, kRounds).ee;
        rec += loop(false, true, spin, kRounds).ee;
    }
    qor::vu::VuSelectBackEnds(false, false);
    const double n = static_cast<double>(state.iterations()) * kRounds;
    state.counters["interp_us"] = 1e6 * interp / n;
    state.counters["rec_us"] = 1e6 * rec / n;
    state.counters["rec_ratio"] = rec / interp;
}
BENCHMARK(BM_InlineBackEnds)->Arg(1)->Arg(300)->ArgNames({"spin"})->Unit(benchmark::kMillisecond);

} // namespace
