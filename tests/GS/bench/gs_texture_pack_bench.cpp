// Texture packs on the headless device: the scan of a pack of 10,000 files, and the GS thread's frame of 200
// new textures (each looked up, hashed, converted and given up; the hand-over of what the last frame queued)
// with a replacement for each loading on the worker, and with each read on the GS thread itself; and the
// steady state, where the same textures are looked up again frame after frame; and a game's run in which a
// pack's 200 replacements load once while it draws. The frames run on the fake device and on the Vulkan
// device; on both the worker also makes and fills the replacements' textures, unless a case says otherwise.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_fixture.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"
#include "tests/GS/bench/vk_bench_device.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kTextures = 200;

u64 tex0_at(int i) {
    return GSTextureCache::MakeTex0(static_cast<u32>(0x100 + i * 64), 1, PSMCT32) | (u64{6} << 26) | (u64{6} << 30);
}

// The calling thread's CPU time: unlike the wall clock, it leaves out the time other processes took the core.
double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

void fill_memory(TcReplay& replay) {
    std::mt19937 rng(7);
    GSLocalMemory& mem = replay.Renderer().Memory();
    for (u32 i = 0; i < GSLocalMemory::kSize / 4; ++i) mem.vm32()[i] = rng();
}

// The replayer on the Vulkan device when there is one, else on its own fake device, over filled memory.
std::unique_ptr<TcReplay> replay_on(GSDeviceVK* vk) {
    std::unique_ptr<TcReplay> replay = vk ? std::make_unique<TcReplay>(*vk) : std::make_unique<TcReplay>();
    fill_memory(*replay);
    return replay;
}

// What the frame benches share: the gap between frames (range 1), the replacements' size (range 2), the
// pack's folder and the replayer on its device.
struct FrameRig {
    FrameRig(benchmark::State& state, GSDeviceVK* vk)
        : gap(static_cast<double>(state.range(1))), size(static_cast<int>(state.range(2))), replay(replay_on(vk)),
          device(vk ? static_cast<GSDevice&>(*vk) : replay->Device()) {}
    std::chrono::duration<double, std::milli> gap;
    int size;
    TcPackFolder pack;
    std::unique_ptr<TcReplay> replay;
    GSDevice& device;
};

// A replacement for each of the frame's textures, named for its memory.
void write_pack_of_the_frame(const TcPackFolder& pack, GSTextureCache& cache, int size = 64) {
    const std::vector<u32> picture(static_cast<size_t>(size) * size, 0xFF336699u);
    for (int i = 0; i < kTextures; ++i)
        tc_pack::write_png(pack.Replacements() + "/" + DumpFileName(TextureNameFromKey(tc_key_of(cache, tex0_at(i)))),
                           size, size, picture, 6);
}

void BM_PackScan10000(benchmark::State& state) {
    TcPackFolder pack;
    for (int i = 0; i < 10000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%02d/%016llx-00001980.png", i % 50, 0x1234567800000000ull + i);
        fs::create_directories(pack.Replacements() + "/" + std::string(name + 1, 2));
        std::ofstream(pack.Replacements() + name);
    }
    TcReplay replay;
    tc_switch_on(replay.Cache(), {.load = true});
    for (auto _ : state) {
        replay.Cache().Replacements().ReloadReplacementMap();
        if (replay.Cache().Replacements().ReplacementFiles().size() != 10000) state.SkipWithError("files missed");
    }
}
BENCHMARK(BM_PackScan10000)->Unit(benchmark::kMillisecond);

// Range 0: no pack; 1: a replacement for each texture, read on the worker; 2: read at the look-up; 3: no pack
// with full texture preloading (the options' default), where every texture is hashed as a pack needs; 4: as 1
// with full preloading, the run that 3 is without its pack; 5: a pack of 200 files, all for 128x128 textures,
// which none of the frame's is; 6: as 1 with the worker stopped, its queue emptied between frames: the GS
// thread's own share of 1, with nothing read beside it; 7: as 4 without the renderer's frame signal, so the
// worker reads beside the frame, as it does when frames follow each other without a gap; 8: as 4 with the
// textures of the loads made at the hand-over, on the GS thread, as on a device without the worker's uploads;
// 9: as 4 with the pool destroying every texture it lets go, none given to the uploader to fill again.
// Range 1: the least time in milliseconds from a frame's end to the next one's start, the same for every
// case. With 0 the cases with a pack alone wait, for the worker to finish the last frame's loads, and their
// frames start on caches the others kept warm; a game's frames all come after a frame's worth of other work.
// Frames compare only where their gaps do: the texels have left the caches after some milliseconds on a busy
// machine, and a frame without a pack is then as much slower as one with the worker loading beside it.
// Range 2: the replacements' width and height (packs scale the game's textures up); the gap must cover the
// worker's loads of a frame for the cases to compare.
// The counters split the frame into its look-ups (with the frame's end, also given alone as end_us) and the
// hand-over of what the worker read since the last frame, in microseconds, give the median frame in
// microseconds (wall clock, and the GS thread's CPU time) and the mean gap before a frame in milliseconds;
// "replaced" is the count of textures a hand-over gave.
// Each frame ends as a presented frame does: the texture pool ages (textures unused for some frames leave
// it) and, on the Vulkan device, what the frame recorded is submitted.
void frame_of_200_new_textures(benchmark::State& state, GSDeviceVK* vk) {
    const int mode = static_cast<int>(state.range(0));
    FrameRig rig(state, vk);
    TcReplay& replay = *rig.replay;
    GSDevice& device = rig.device;
    const bool framed = mode != 7;
    if (mode == 1 || mode == 2 || mode == 4 || mode >= 6) write_pack_of_the_frame(rig.pack, replay.Cache(), rig.size);
    for (int i = 0; i < kTextures && mode == 5; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "/%016llx-00001dc0.png", 0x1234567800000000ull + i);
        std::ofstream(rig.pack.Replacements() + name);
    }
    tc_switch_on(replay.Cache(), {.load = mode == 1 || mode == 2 || mode >= 4, .async = mode == 1 || mode >= 4});
    if (mode == 3 || mode == 4 || mode >= 7) GSConfig.texture_preloading = 2;
    GSTextureCache& cache = replay.Cache();
    if (mode == 6) cache.Replacements().Worker().Stop();
    if (mode == 8) cache.Replacements().SetWorkerUploads(false);
    if (mode == 9) device.SetSpareTaker(nullptr);
    double lookups = 0, handover = 0, frame_end = 0, waited = 0, replaced = 0;
    int frames = 0;
    // Each frame's time: their median leaves out the frames another process took the core from.
    std::vector<double> frame_us, frame_cpu_us;
    for (auto _ : state) {
        state.PauseTiming();
        // Waited for without sleeping: a frame that starts after a sleep of this thread (as long as the
        // worker's loads of the last frame take, in the cases with a pack alone) starts on cold caches and a
        // slow clock, which the cases without a pack, never waiting, would not share.
        const auto ended = std::chrono::steady_clock::now();
        while (!cache.Replacements().Worker().Idle() || std::chrono::steady_clock::now() - ended < rig.gap)
            std::this_thread::yield();
        cache.Replacements().Worker().DiscardQueued();
        if (frames > 0)
            waited += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - ended).count();
        state.ResumeTiming();
        // The frame's hand-over takes what the worker read since the last frame: the loads that frame queued.
        // It is timed first, before the images are forgotten for this frame's look-ups.
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_us();
        if (framed) cache.Replacements().BeginFrame();
        cache.Replacements().ProcessAsyncLoadedTextures();
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = thread_cpu_us();
        state.PauseTiming();
        replaced = static_cast<double>(cache.GetHashCacheReplacementMemoryUsage() / (rig.size * rig.size * 4));
        cache.RemoveAll(true, false, true);
        cache.Replacements().ReloadReplacementMap(); // the images read last frame are forgotten
        state.ResumeTiming();
        const auto t2 = std::chrono::steady_clock::now();
        const double c2 = thread_cpu_us();
        for (int i = 0; i < kTextures; ++i) {
            GSTextureCache::Source* s =
                cache.CreateSource(tex0_at(i), 0, 0, nullptr, 0, 0, nullptr, {0, 0, 64, 64}, nullptr, {}, false);
            if (s) {
                s->Update({0, 0, 64, 64});
                cache.RemoveSource(s);
            }
        }
        // In the renderer's order: the picture out (the pool aged, the frame submitted), then the frame closed.
        const auto t_end = std::chrono::steady_clock::now();
        if (vk) vk->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        device.ExpirePoolEntries();
        cache.Replacements().EndFrame();
        const double c3 = thread_cpu_us();
        const auto t3 = std::chrono::steady_clock::now();
        frame_end += std::chrono::duration<double, std::micro>(t3 - t_end).count();
        handover += std::chrono::duration<double, std::micro>(t1 - t0).count();
        lookups += std::chrono::duration<double, std::micro>(t3 - t2).count();
        frame_us.push_back(std::chrono::duration<double, std::micro>((t1 - t0) + (t3 - t2)).count());
        frame_cpu_us.push_back((c1 - c0) + (c3 - c2));
        ++frames;
    }
    state.counters["median_us"] = median(frame_us);
    state.counters["median_cpu_us"] = median(frame_cpu_us);
    state.counters["lookups_us"] = lookups / std::max(frames, 1);
    state.counters["handover_us"] = handover / std::max(frames, 1);
    state.counters["end_us"] = frame_end / std::max(frames, 1);
    state.counters["gap_ms"] = waited / std::max(frames - 1, 1);
    state.counters["replaced"] = replaced;
}

void BM_FrameOf200NewTextures(benchmark::State& state) {
    frame_of_200_new_textures(state, nullptr);
}
void on_vulkan(benchmark::State& state, void (*body)(benchmark::State&, GSDeviceVK*)) {
    GSDeviceVK* vk = vk_bench_device();
    if (!vk) {
        state.SkipWithError("no Vulkan device");
        return;
    }
    body(state, vk);
}
// Cases 3, 4, 7, 8 and 9 at equal gaps: the worker's uploads (4, 7, 9) against the hand-over's (8) and no
// pack (3).
void BM_FrameOf200NewTexturesOnVulkan(benchmark::State& state) {
    on_vulkan(state, frame_of_200_new_textures);
}
BENCHMARK(BM_FrameOf200NewTextures)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7}, {0}, {64}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOf200NewTextures)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {10}, {64}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOf200NewTextures)
    ->ArgsProduct({{3, 4, 6, 7, 8, 9}, {150}, {256}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOf200NewTexturesOnVulkan)
    ->ArgsProduct({{3, 4, 7, 8, 9}, {10}, {64}})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOf200NewTexturesOnVulkan)
    ->ArgsProduct({{3, 4, 7, 8, 9}, {150}, {256}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

// A game's run while its pack loads: the game draws the same 200 textures frame after frame, the cache
// kept, and the pack's replacement for each is read once in the background, handed over at the frame's end
// as the worker finishes it, and drawn from the hash cache from then on. Each iteration starts cold (no
// source, an empty hash cache, the images forgotten) and runs with the pack until every replacement has been
// drawn from the cache for a frame and the game's textures they replaced have aged out of the pool (and were
// destroyed); and as many frames without a pack (texture replacement off, the options' default), the two runs
// in turn first. Frames run in the renderer's order: the draws, the cache aged and the hand-over (VSync), the
// frame submitted and the pool aged, the frame closed; between frames the GS thread waits out the gap without
// sleeping, and never for the worker.
// Range 0: 0 the game's textures stay in memory; 1 the game writes each texture's memory again before it is
// drawn (with the same bytes), as games that stream their textures every frame, so that each draw hashes it.
// Range 1: the gap between frames in milliseconds (16: a 60 Hz frame). Range 2: the replacements' size.
// Range 3: 1 the worker makes the replacements' textures (both devices have an uploader); 0 the hand-over
// makes them on the GS thread, as on a device without one.
// Counters: the run's GS-thread time with the pack against without (wall clock, and CPU time), medians over
// the iterations; the frames of a run; the first frame's ratio (it queues the 200 loads) and the worst
// frame's ratio of a run (frame by frame); the hand-overs that gave some replacement; and where the pack's
// run spent its extra time, step by step over the run against the run without (extra_<step>_us: the draws,
// the cache aged, the hand-over, the submission, the pool aged, the frame closed), and in its first frame
// (extra_first_us).
void run_of_200_replacements_loaded_once(benchmark::State& state, GSDeviceVK* vk) {
    const bool rewrite = state.range(0) != 0;
    const bool worker_uploads = state.range(3) != 0;
    FrameRig rig(state, vk);
    TcReplay& replay = *rig.replay;
    GSDevice& device = rig.device;
    write_pack_of_the_frame(rig.pack, replay.Cache(), rig.size);
    GSTextureCache& cache = replay.Cache();
    tc_switch_on(cache, {});
    GSConfig.texture_preloading = 2;
    const auto switch_pack = [&](bool on) {
        const ZamrixConfig::GSOptions previous = GSConfig;
        GSConfig.LoadTextureReplacements = on;
        GSConfig.LoadTextureReplacementsAsync = on;
        cache.Replacements().UpdateConfig(previous);
    };
    const u64 all_replaced = u64{kTextures} * static_cast<u64>(rig.size) * static_cast<u64>(rig.size) * 4;
    const GSVector4i area{0, 0, 64, 64};
    // The frame's steps, each timed: the draws, the cache aged, the hand-over, the submission, the pool aged.
    static constexpr int kSteps = 6;
    static constexpr const char* kStepNames[kSteps] = {"draws", "age", "handover", "submit", "pool", "end"};
    struct Frame {
        double us, cpu_us;
        std::array<double, kSteps> step_us;
    };
    const auto frame = [&]() -> Frame {
        Frame f{};
        const auto t0 = std::chrono::steady_clock::now();
        const double c0 = thread_cpu_us();
        auto mark = t0;
        const auto step = [&](int i) {
            const auto now = std::chrono::steady_clock::now();
            f.step_us[i] = std::chrono::duration<double, std::micro>(now - mark).count();
            mark = now;
        };
        cache.Replacements().BeginFrame();
        for (int i = 0; i < kTextures; ++i) {
            if (rewrite) cache.InvalidateVideoMem(static_cast<u32>(0x100 + i * 64), 1, PSMCT32, area, true);
            GSTextureCache::Source* s =
                cache.LookupSource(false, tex0_at(i), 0, 0, area, nullptr, false, false, 0, true, true);
            if (s) s->Update(area);
        }
        step(0);
        cache.IncAge();
        step(1);
        cache.Replacements().ProcessAsyncLoadedTextures();
        step(2);
        if (vk) vk->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        step(3);
        device.ExpirePoolEntries();
        step(4);
        cache.Replacements().EndFrame();
        step(5);
        f.cpu_us = thread_cpu_us() - c0;
        f.us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
        return f;
    };
    // Frames of one run; with frames 0 it runs until every replacement was drawn from the cache for a whole
    // frame and the pool let go of what they replaced.
    int handovers = 0;
    const auto run = [&](bool with_pack, size_t frames) {
        cache.RemoveAll(true, false, true);
        // Neither run pays for destroying what the other let go.
        device.PurgePool();
        if (vk) vk->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        // Off first: the images read in the last run are forgotten. Then on (the worker started, the pack
        // scanned) before either run, and off again for the run without: a switch stirs the caches, and a
        // first frame after none (a run without after another) was ~10% faster than one after a switch.
        switch_pack(false);
        switch_pack(true);
        if (!with_pack) switch_pack(false);
        cache.Replacements().SetWorkerUploads(worker_uploads);
        std::vector<Frame> out;
        bool done = false;
        while (frames ? out.size() < frames : !done) {
            const auto ended = std::chrono::steady_clock::now();
            while (std::chrono::steady_clock::now() - ended < rig.gap) std::this_thread::yield();
            const u64 before = cache.GetHashCacheReplacementMemoryUsage();
            const bool drawn_replaced = before == all_replaced;
            out.push_back(frame());
            if (with_pack && cache.GetHashCacheReplacementMemoryUsage() != before) ++handovers;
            // The game's textures that the replacements took the place of have left the pool (and the
            // uploader's spares) too: the run holds every cost of the pack.
            const GSTextureUploader* spares = device.GetSpareTaker();
            done = drawn_replaced && device.GetTexturePoolSize() == 0 && (!spares || spares->SpareCount() == 0);
            if (out.size() > 10000) break;
        }
        if (!with_pack && cache.GetHashCacheReplacementMemoryUsage() != 0)
            state.SkipWithError("replaced without a pack");
        return out;
    };
    const auto total = [](const std::vector<Frame>& f, double Frame::*m) {
        double t = 0;
        for (const Frame& x : f) t += x.*m;
        return t;
    };
    std::vector<double> ratio, cpu_ratio, pack_us, plain_us, frames, first_ratio, worst_ratio;
    std::array<std::vector<double>, kSteps> extra_us;
    std::vector<double> first_extra_us;
    // A run first, untimed, for the length of the runs without a pack that come first: their first frames
    // are compared with the pack's.
    size_t longest = run(true, 0).size();
    handovers = 0;
    bool pack_first = true;
    for (auto _ : state) {
        std::vector<Frame> with, without;
        if (pack_first) {
            with = run(true, 0);
            without = run(false, with.size());
        } else {
            without = run(false, longest + 4);
            with = run(true, 0);
            if (with.size() > without.size()) without = run(false, with.size());
            without.resize(with.size());
        }
        pack_first = !pack_first;
        longest = std::max(longest, with.size());
        pack_us.push_back(total(with, &Frame::us));
        plain_us.push_back(total(without, &Frame::us));
        ratio.push_back(pack_us.back() / plain_us.back());
        cpu_ratio.push_back(total(with, &Frame::cpu_us) / total(without, &Frame::cpu_us));
        frames.push_back(static_cast<double>(with.size()));
        first_ratio.push_back(with[0].us / without[0].us);
        first_extra_us.push_back(with[0].us - without[0].us);
        double worst = 0;
        for (size_t i = 0; i < with.size(); ++i) worst = std::max(worst, with[i].us / without[i].us);
        worst_ratio.push_back(worst);
        for (int k = 0; k < kSteps; ++k) {
            double extra = 0;
            for (size_t i = 0; i < with.size(); ++i) extra += with[i].step_us[k] - without[i].step_us[k];
            extra_us[k].push_back(extra);
        }
        state.SetIterationTime(pack_us.back() / 1e6);
    }
    switch_pack(false);
    state.counters["ratio"] = median(ratio);
    state.counters["cpu_ratio"] = median(cpu_ratio);
    state.counters["pack_us"] = median(pack_us);
    state.counters["plain_us"] = median(plain_us);
    state.counters["frames"] = median(frames);
    state.counters["first_ratio"] = median(first_ratio);
    state.counters["worst_ratio"] = median(worst_ratio);
    state.counters["extra_first_us"] = median(first_extra_us);
    for (int k = 0; k < kSteps; ++k) state.counters[std::string("extra_") + kStepNames[k] + "_us"] = median(extra_us[k]);
    state.counters["handovers"] = handovers / static_cast<double>(std::max<size_t>(ratio.size(), 1));
}

void BM_RunOf200ReplacementsLoadedOnce(benchmark::State& state) {
    run_of_200_replacements_loaded_once(state, nullptr);
}
void BM_RunOf200ReplacementsLoadedOnceOnVulkan(benchmark::State& state) {
    on_vulkan(state, run_of_200_replacements_loaded_once);
}
BENCHMARK(BM_RunOf200ReplacementsLoadedOnce)
    ->ArgsProduct({{0, 1}, {16}, {64, 256}, {1, 0}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunOf200ReplacementsLoadedOnceOnVulkan)
    ->ArgsProduct({{0, 1}, {16}, {64, 256}, {1, 0}})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The probe that every texture a pack may replace makes before it is hashed: whether a file of the pack is
// named for its format, size and region. The pack names 200 64x64 PSMCT32 textures and 200 regions of them;
// range 0: the 200 textures are of that shape (1) or 32 texels high (0).
void BM_ShapeProbeOf200Textures(benchmark::State& state) {
    const bool named = state.range(0) != 0;
    TcPackFolder pack;
    for (int i = 0; i < 2 * kTextures; ++i) {
        char name[80];
        if (i < kTextures) std::snprintf(name, sizeof name, "/%016llx-00001980.png", 0x1234567800000000ull + i);
        else std::snprintf(name, sizeof name, "/%016llx-r%dx16-00001980.png", 0x1234567800000000ull + i, i - kTextures + 1);
        std::ofstream(pack.Replacements() + name);
    }
    TcReplay replay;
    tc_switch_on(replay.Cache(), {.load = true});
    const GSTextureReplacements& rep = replay.Cache().Replacements();
    const u64 th = named ? 0 : u64{1} << 30; // TH 6 or 5
    int held = 0;
    for (auto _ : state)
        for (int i = 0; i < kTextures; ++i) held += rep.MayHoldTexture(tex0_at(i) ^ th, {});
    benchmark::DoNotOptimize(held);
    state.SetItemsProcessed(state.iterations() * kTextures);
}
BENCHMARK(BM_ShapeProbeOf200Textures)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The hand-over of a frame's 200 finished loads beside other sources the cache holds, as a game's cache
// holds hundreds to thousands: each of the 200 was looked up while its load was pending, so a source uses
// the hash-cache entry the replacement goes into. Range 0: the other sources (the 200 addresses drawn in
// other sizes), none with a replacement. Only the hand-over is timed.
void BM_HandOverOf200Loads(benchmark::State& state) {
    const int others = static_cast<int>(state.range(0));
    TcPackFolder pack;
    TcReplay replay;
    fill_memory(replay);
    write_pack_of_the_frame(pack, replay.Cache());
    tc_switch_on(replay.Cache(), {.load = true, .async = true});
    GSConfig.texture_preloading = 2;
    GSTextureCache& cache = replay.Cache();
    const auto create = [&](u64 tex0, int w, int h) {
        if (GSTextureCache::Source* s =
                cache.CreateSource(tex0, 0, 0, nullptr, 0, 0, nullptr, {0, 0, w, h}, nullptr, {}, false))
            s->Update({0, 0, w, h});
    };
    for (auto _ : state) {
        state.PauseTiming();
        cache.Replacements().Worker().WaitUntilIdle();
        cache.RemoveAll(true, false, true);
        cache.Replacements().ReloadReplacementMap();
        // TW and TH of 3 to 5 (8 to 32 texels): other shapes than the pack's 64x64 at the same addresses.
        for (int i = 0; i < others; ++i) {
            const int tw = 3 + i / kTextures % 3, th = 3 + i / (kTextures * 3) % 3;
            const u64 tex0 = (tex0_at(i % kTextures) & ~(u64{0xFF} << 26)) | (u64(tw) << 26) | (u64(th) << 30);
            create(tex0, 1 << tw, 1 << th);
        }
        for (int i = 0; i < kTextures; ++i) create(tex0_at(i), 64, 64);
        cache.Replacements().Worker().WaitUntilIdle();
        state.ResumeTiming();
        cache.Replacements().ProcessAsyncLoadedTextures();
    }
    state.counters["replaced"] = static_cast<double>(cache.GetHashCacheReplacementMemoryUsage() / (64 * 64 * 4));
    state.counters["sources"] = static_cast<double>(cache.Sources().size());
}
BENCHMARK(BM_HandOverOf200Loads)->Arg(0)->Arg(1800)->Unit(benchmark::kMicrosecond);

// Steady state: the same 200 textures frame after frame through the source look-up, the cache kept, as a game
// draws them. Range 0: no pack, preloading off; 1: with a replacement for each, read on the worker; 2: no pack,
// full preloading; 3: as 1 with full preloading. Range 1: 0 the memory stays as it is; 1 each texture's memory
// is written again (with the same bytes) before the frame, as a game that uploads its textures every frame.
// Two frames before the timing take the replacements in, each four times the game's size as packs make them.
void BM_FrameOf200KeptTextures(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    const bool rewrite = state.range(1) != 0;
    const bool with_pack = mode == 1 || mode == 3;
    TcPackFolder pack;
    TcReplay replay;
    fill_memory(replay);
    if (with_pack) write_pack_of_the_frame(pack, replay.Cache(), 256);
    tc_switch_on(replay.Cache(), {.load = with_pack, .async = with_pack});
    if (mode >= 2) GSConfig.texture_preloading = 2;
    GSTextureCache& cache = replay.Cache();
    const GSVector4i area{0, 0, 64, 64};
    const auto frame = [&] {
        for (int i = 0; i < kTextures; ++i) {
            if (rewrite) {
                const u32 tbp = static_cast<u32>(0x100 + i * 64);
                cache.InvalidateVideoMem(tbp, 1, PSMCT32, area, true);
            }
            GSTextureCache::Source* s =
                cache.LookupSource(false, tex0_at(i), 0, 0, area, nullptr, false, false, 0, true, true);
            if (s) s->Update(area);
        }
        cache.Replacements().ProcessAsyncLoadedTextures();
        cache.IncAge();
    };
    for (int warm = 0; warm < 2; ++warm) {
        frame();
        while (!cache.Replacements().Worker().Idle()) std::this_thread::yield();
    }
    for (auto _ : state) frame();
    state.counters["replaced"] = static_cast<double>(cache.GetHashCacheReplacementMemoryUsage() / (64 * 64 * 4));
    state.counters["sources"] = static_cast<double>(cache.Sources().size());
}
BENCHMARK(BM_FrameOf200KeptTextures)->ArgsProduct({{0, 1, 2, 3}, {0, 1}})->Unit(benchmark::kMicrosecond);

} // namespace
