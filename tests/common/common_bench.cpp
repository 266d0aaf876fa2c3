/*
 * Times small helpers: a translation look-up, logging calls, string appends, an integer setting
 * read, an MD5 digest and a hand-over between threads. Setup stays outside the timed loops, except
 * where building the object is part of the cost, as for the string and the digest. The two Host
 * functions are defined here, and the translation one hands a message back unchanged.
 */
#include "common/Console.h"
#include "common/Host.h"
#include "common/MD5Digest.h"
#include "common/MemorySettingsInterface.h"
#include "common/SmallString.h"
#include "common/Threading.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

// Returns the length without writing a terminator, or -1 when the buffer is too small; a message
// that exactly fills it is accepted.
s32 Host::TranslateText(std::string_view context, std::string_view message, char* buffer, size_t size) {
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}

void Host::ReportErrorAsync(std::string_view, std::string_view) {}

static void BM_TranslationHit(benchmark::State& state) {
    // The first look-up is done before timing, so the loop measures only repeats.
    Host::TranslateCStr("FullscreenUI", "Resume Game");
    for (auto _ : state)
        benchmark::DoNotOptimize(Host::TranslateCStr("FullscreenUI", "Resume Game"));
}
BENCHMARK(BM_TranslationHit);

static void BM_LogWithNoSink(benchmark::State& state) {
    for (auto _ : state)
        LogDev("value %d", 42);
}
BENCHMARK(BM_LogWithNoSink);

static void BM_LogFmtFiltered(benchmark::State& state) {
    for (auto _ : state)
        LogFmt(LogLevel::Trace, LogColour::Default, "value {} {}", 42, "text");
}
BENCHMARK(BM_LogFmtFiltered);

static void BM_SmallStringShortAppend(benchmark::State& state) {
    for (auto _ : state) {
        SmallString256 s;
        s.append("VizIroz/GS");
        s.append('/');
        s.append("upscale_multiplier");
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_SmallStringShortAppend);

static void BM_MemorySettingsGetInt(benchmark::State& state) {
    MemorySettingsInterface si;
    si.SetIntValue("VizIroz/GS", "VsyncQueueSize", 2);
    s32 value = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(si.GetIntValue("VizIroz/GS", "VsyncQueueSize", &value));
}
BENCHMARK(BM_MemorySettingsGetInt);

static void BM_MD5(benchmark::State& state) {
    std::vector<u8> data(1 << 20, 0x5A);
    for (auto _ : state) {
        MD5Digest md5;
        md5.Update(data.data(), static_cast<u32>(data.size()));
        u8 digest[16];
        md5.Final(digest);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}
BENCHMARK(BM_MD5);

// One producer hands work to a spinning worker and waits until it is idle again, as the GS thread's
// producer does per packet.
static void BM_WorkSemaphoreHandOver(benchmark::State& state) {
    Threading::WorkSemaphore sema;
    std::atomic<bool> stop{false};
    std::atomic<u64> done{0};
    std::thread worker([&] {
        while (!stop.load()) {
            sema.WaitForWorkWithSpin();
            done.fetch_add(1);
        }
    });
    for (auto _ : state) {
        sema.NotifyOfWork();
        sema.WaitUntilIdleWithSpin();
    }
    // stop must be set before the last notify. The other way round, the worker could wake, still
    // read false and wait again, and join() would never return.
    stop.store(true);
    sema.NotifyOfWork();
    worker.join();
}
// Wall time is used because part of the work runs on the worker, which the benchmark thread's own
// CPU time leaves out.
BENCHMARK(BM_WorkSemaphoreHandOver)->UseRealTime();
