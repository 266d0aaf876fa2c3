// A GIF chain of 1 MiB of image uploads through the DMAC's channel 2 and the GIF unit to a running GS
// thread, against the same packets handed to the GIF unit directly; bytes per second of each.
#include <benchmark/benchmark.h>

#include "core/Gif/GifUnit.h"
#include "core/MTGS/MTGS.h"
#include "core/ee/dmac/Dmac.h"
#include "core/ee/gif/EeGif.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "tests/GS/gs_test_support.h"
#include "tests/core/core_test_machine.h"

#include <cstring>
#include <vector>

namespace {
using namespace gs_test;

constexpr u32 kChain = 0x100000;
constexpr u32 kPackets = 64; // 64 uploads of 64x64 32-bit pixels: 1 MiB of image data

std::vector<gif_test::Gif> packets() {
    std::vector<gif_test::Gif> out;
    for (u32 i = 0; i < kPackets; i++) {
        gif_test::Gif g = upload(0, 1, PSMCT32, 0, 0, 64, 64, pattern(64 * 64 * 4, i + 1));
        g.w[2 * 5] |= 1ull << 15; // EOP on the IMAGE tag
        out.push_back(g);
    }
    return out;
}

bool start(benchmark::State& state) {
    if (!EeMachineReset(false)) {
        state.SkipWithError("no host memory");
        return false;
    }
    EeGifReset();
    std::memset(GSPrivRegs::Page(), 0, 8192);
    if (!core_test::start_gs_thread(EeGifUnit())) {
        state.SkipWithError("no GS thread");
        return false;
    }
    return true;
}

void BM_GifChainThroughTheDmac(benchmark::State& state) {
    if (!start(state)) return;
    // One cnt tag before each packet, the last one an end tag.
    u32 at = kChain;
    size_t bytes = 0;
    const std::vector<gif_test::Gif> ps = packets();
    for (u32 i = 0; i < kPackets; i++) {
        const u32 qwc = ps[i].size() / 16;
        const u32 tag[4] = {qwc | ((i + 1 == kPackets ? 7u : 1u) << 28), 0, 0, 0};
        VtlbDebugWriteBytes(at, tag, 16);
        VtlbDebugWriteBytes(at + 16, ps[i].data(), ps[i].size());
        at += 16 + ps[i].size();
        bytes += ps[i].size();
    }
    VtlbWrite32(DmacReg::D_CTRL, 1);
    u64 tests = 0;
    for (auto _ : state) {
        VtlbWrite32(0x1000A030, kChain);
        VtlbWrite32(0x1000A000, 0x104);
        while (DmacChannel(2).chcr & 0x100) {
            cpuRegs.cycle = cpuRegs.nextEventCycle;
            EeCpuEventTest();
            tests++;
        }
        MTGS::WaitGS(false);
        if (DmacChannel(2).madr != at) state.SkipWithError("the chain did not reach its end");
    }
    state.counters["event_tests"] = benchmark::Counter(static_cast<double>(tests), benchmark::Counter::kAvgIterations);
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    MTGS::ShutdownThread();
}

void BM_GifPacketsToTheUnitDirectly(benchmark::State& state) {
    if (!start(state)) return;
    const std::vector<gif_test::Gif> ps = packets();
    size_t bytes = 0;
    for (const auto& p : ps) bytes += p.size();
    Gif::GifUnit& unit = EeGifUnit();
    u64 taken = 0;
    for (auto _ : state) {
        for (const auto& p : ps) taken += unit.TransferPacketData(Gif::kPath3Dma, p.data(), p.size());
        MTGS::WaitGS(false);
    }
    if (taken != bytes * state.iterations()) state.SkipWithError("the unit did not take every packet");
    state.SetBytesProcessed(static_cast<int64_t>(bytes) * state.iterations());
    MTGS::ShutdownThread();
}

BENCHMARK(BM_GifChainThroughTheDmac)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GifPacketsToTheUnitDirectly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
