// The overlays' cost per frame (texts and drawing of the performance block with every line and the graph,
// and of every overlay of a running VM) against an empty frame, and the frame time while 128 covers load in
// the background against none loading: bare frames (begin and upload only), and frames of a game grid that
// draws its 128 covers with their titles at 1280 x 720 on the headless device.
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiOverlays.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

void all_lines_on() {
    GSConfig.OsdShowFPS = GSConfig.OsdShowVPS = GSConfig.OsdShowSpeed = GSConfig.OsdShowVersion = true;
    GSConfig.OsdShowGSStats = GSConfig.OsdShowResolution = GSConfig.OsdShowHardwareInfo = true;
    GSConfig.OsdShowCPU = GSConfig.OsdShowGPU = GSConfig.OsdShowGPUStats = GSConfig.OsdShowFrameTimes = true;
    GSConfig.OsdBoldText = true;
    GSConfig.OsdPerformancePos = 3;
}

void BM_EmptyFrame(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    for (auto _ : state) ImGuiManager::SkipFrame();
}
BENCHMARK(BM_EmptyFrame);

void BM_FrameWithPerformanceOverlay(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    all_lines_on();
    for (auto _ : state) {
        ImGuiManager::SkipFrame();
        ImGuiOverlays::DrawPerformanceOverlay(10.0f);
    }
    GSConfig = {};
}
BENCHMARK(BM_FrameWithPerformanceOverlay);

// Every overlay of a running VM: the performance block, the indicator, the settings codes and the input
// overlay with a pad whose buttons are held.
void BM_FrameWithEveryOverlay(benchmark::State& state) {
    imgui_test::OverlayContext overlay;
    all_lines_on();
    GSConfig.OsdShowIndicators = GSConfig.OsdShowSettings = GSConfig.OsdShowInputs = true;
    VMManager::Internal::SetStateDirectly(VMState::Running);
    Pad::CreatePadDevice(0, 1, 0);
    for (u32 b = 0; b < 8; ++b) Pad::SetPadInput(0, b, 1.0f);
    for (auto _ : state) {
        ImGuiManager::SkipFrame();
        ImGuiOverlays::RenderOverlays();
    }
    Pad::DestroyAllPads();
    VMManager::Internal::SetStateDirectly(VMState::None);
    GSConfig = {};
}
BENCHMARK(BM_FrameWithEveryOverlay);

// What the GS thread spent of one frame: wall time, its own processor time, and the page faults and context
// switches it took; a worst frame whose processor time is small was waiting, not working.
struct ThreadSample {
    double wall_ms = 0.0, cpu_ms = 0.0;
    long faults = 0, waits = 0, preemptions = 0;
};

class ThreadClock {
public:
    ThreadClock() { take(wall_, cpu_, usage_); }
    ThreadSample lap() {
        std::chrono::steady_clock::time_point wall;
        timespec cpu{};
        rusage usage{};
        take(wall, cpu, usage);
        ThreadSample s;
        s.wall_ms = std::chrono::duration<double, std::milli>(wall - wall_).count();
        s.cpu_ms = (static_cast<double>(cpu.tv_sec - cpu_.tv_sec) * 1e3) + static_cast<double>(cpu.tv_nsec - cpu_.tv_nsec) / 1e6;
        s.faults = (usage.ru_minflt - usage_.ru_minflt) + (usage.ru_majflt - usage_.ru_majflt);
        s.waits = usage.ru_nvcsw - usage_.ru_nvcsw;
        s.preemptions = usage.ru_nivcsw - usage_.ru_nivcsw;
        wall_ = wall;
        cpu_ = cpu;
        usage_ = usage;
        return s;
    }

private:
    static void take(std::chrono::steady_clock::time_point& wall, timespec& cpu, rusage& usage) {
        getrusage(RUSAGE_THREAD, &usage);
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
        wall = std::chrono::steady_clock::now();
    }
    std::chrono::steady_clock::time_point wall_;
    timespec cpu_{};
    rusage usage_{};
};

// Frame times in steps of 0.1 us up to 20 ms, for the median of any number of frames without allocating.
class FrameHistogram {
public:
    FrameHistogram() : counts_(kBuckets, 0) {}
    void add(double ms) {
        counts_[std::min(static_cast<size_t>(ms * 1e4), kBuckets - 1)] += 1;
        ++n_;
    }
    // The time that a share q of the frames stays within.
    double quantile_ms(double q) const {
        u64 seen = 0;
        for (size_t i = 0; i < kBuckets; ++i)
            if (static_cast<double>(seen += counts_[i]) > q * static_cast<double>(n_)) return static_cast<double>(i) / 1e4;
        return 0.0;
    }
    u64 over_ms(double ms) const {
        u64 n = 0;
        for (size_t i = static_cast<size_t>(ms * 1e4); i < kBuckets; ++i) n += counts_[i];
        return n;
    }

private:
    static constexpr size_t kBuckets = 200000;
    std::vector<u64> counts_;
    u64 n_ = 0;
};

struct Covers {
    qor_test::TempDir dir{"qor-cover-bench"};
    std::string placeholder = dir.file("p.png");
    std::vector<std::string> paths, titles;
    Covers() {
        std::system(("convert -size 4x4 xc:red PNG32:" + placeholder).c_str());
        for (int i = 0; i < 128; ++i) {
            paths.push_back(dir.file("c" + std::to_string(i) + ".png"));
            titles.push_back("Game Title Number " + std::to_string(i));
        }
        // One 512 x 512 cover, copied: decoding is the work, not the file system.
        std::system(("convert -size 512x512 plasma:fractal PNG32:" + paths[0] + " 2>/dev/null").c_str());
        for (int i = 1; i < 128; ++i) std::system(("cp " + paths[0] + " " + paths[i]).c_str());
    }
};

// A page of the game grid as the full-screen interface draws it: the frame's uploads and layout, every cover
// fitted into its tile with its title below, the frame's footer and dialogs, then the draw data.
// Answers how many covers it uploaded.
size_t draw_grid(const Covers& covers) {
    using namespace ImGuiFullscreen;
    const size_t uploaded = UploadAsyncTextures();
    BeginLayout();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(display);
    ImGui::Begin("game_grid", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    constexpr int kColumns = 16;
    const float tile_w = display.x / kColumns, tile_h = display.y / 8.0f, text_h = LayoutScale(14.0f);
    for (size_t i = 0; i < covers.paths.size(); ++i) {
        const float x = static_cast<float>(i % kColumns) * tile_w, y = static_cast<float>(i / kColumns) * tile_h;
        FullscreenTexture* tex = GetCachedTexture(covers.paths[i]);
        const Rect box{x + 2.0f, y + 2.0f, x + tile_w - 2.0f, y + tile_h - text_h - 2.0f};
        const Rect r = FitRectToAspect(box, static_cast<float>(tex->GetWidth()), static_cast<float>(tex->GetHeight()), false);
        dl->AddImage(tex->GetID(), ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
        const std::string& title = covers.titles[i];
        RenderClippedText(ImVec2(x, box.y1), ImVec2(x + tile_w, y + tile_h), title.c_str(), title.c_str() + title.size(),
                          nullptr, ImVec2(0.5f, 0.0f), nullptr);
    }
    ImGui::End();
    EndLayout();
    ImGuiManager::RenderDrawData();
    return uploaded;
}

struct FrameRun {
    bool load = false;  // the 128 covers load during the frames
    bool grid = false;  // the frame draws the game grid, not just begins and uploads
    int min_frames = 60;
    // The thread sleeps this long between frames, as a GS thread does until vertical sync; 0 runs frames
    // back to back.
    int pause_us = 0;
};

// Frames while the loader decodes: each frame uploads what is ready; the worst frame is reported with what
// the thread did in it.
void frames(benchmark::State& state, const FrameRun& run) {
    const bool load = run.load, grid = run.grid;
    imgui_test::OverlayContext overlay;
    static Covers covers;
    if (grid) {
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::UpdateLayoutScale();
        ImGuiFullscreen::UpdateFontSizes();
    }
    ThreadSample worst;
    double total = 0.0;
    u64 n = 0;
    // Both made before any frame, so that their growth is no frame's page faults.
    std::vector<double> upload_frames;
    upload_frames.reserve(1 << 16);
    FrameHistogram histogram;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiFullscreen::Initialize(covers.placeholder.c_str());
        if (grid && !load) {
            // The quiet grid shows every cover already uploaded.
            for (const std::string& c : covers.paths) ImGuiFullscreen::GetCachedTexture(c);
            while (ImGuiFullscreen::HasPendingTextures()) ImGuiFullscreen::UploadAsyncTextures();
        } else if (load && !grid) {
            for (const std::string& c : covers.paths) ImGuiFullscreen::GetCachedTexture(c);
        }
        state.ResumeTiming();
        // Frames until every cover is uploaded (at least min_frames), each timed.
        ThreadClock clock;
        for (int f = 0; f < run.min_frames || ImGuiFullscreen::HasPendingTextures(); ++f) {
            if (run.pause_us) {
                std::this_thread::sleep_for(std::chrono::microseconds(run.pause_us));
                clock.lap();
            }
            ImGuiManager::SkipFrame();
            const size_t uploaded = grid ? draw_grid(covers) : ImGuiFullscreen::UploadAsyncTextures();
            const ThreadSample t = clock.lap();
            if (t.wall_ms > worst.wall_ms) worst = t;
            if (uploaded && upload_frames.size() < upload_frames.capacity()) upload_frames.push_back(t.wall_ms);
            histogram.add(t.wall_ms);
            total += t.wall_ms;
            ++n;
        }
        state.PauseTiming();
        ImGuiFullscreen::Shutdown(true);
        state.ResumeTiming();
    }
    state.counters["worst_ms"] = worst.wall_ms;
    // Where the worst frame went: its own processor time, page faults, sleeps and preemptions.
    state.counters["worst_cpu_ms"] = worst.cpu_ms;
    state.counters["worst_faults"] = static_cast<double>(worst.faults);
    state.counters["worst_waits"] = static_cast<double>(worst.waits);
    state.counters["worst_preempted"] = static_cast<double>(worst.preemptions);
    // The worst frame over many is mostly the scheduler on a loaded machine; the frames that uploaded show
    // what the uploads cost.
    std::sort(upload_frames.begin(), upload_frames.end());
    state.counters["upload_frames"] = static_cast<double>(upload_frames.size());
    state.counters["upload_median_ms"] = upload_frames.empty() ? 0.0 : upload_frames[upload_frames.size() / 2];
    state.counters["upload_worst_ms"] = upload_frames.empty() ? 0.0 : upload_frames.back();
    state.counters["median_ms"] = histogram.quantile_ms(0.5);
    // Single worst frames are mostly the scheduler; how many frames went long, and the 99.9th percentile,
    // tell a cost that recurs from one that happened once.
    state.counters["p999_ms"] = histogram.quantile_ms(0.999);
    state.counters["over_1ms"] = static_cast<double>(histogram.over_ms(1.0));
    state.counters["mean_ms"] = n ? total / static_cast<double>(n) : 0.0;
    state.counters["frames"] = static_cast<double>(n) / static_cast<double>(state.iterations());
}

void BM_FramesWithoutCovers(benchmark::State& state) { frames(state, {}); }
void BM_FramesWhile128CoversLoad(benchmark::State& state) { frames(state, {.load = true}); }
// As many quiet frames as a load takes: its worst frame shows what the scheduler alone costs over that long.
void BM_AsManyFramesWithoutCovers(benchmark::State& state) { frames(state, {.min_frames = 500000}); }
BENCHMARK(BM_FramesWithoutCovers)->Iterations(5);
BENCHMARK(BM_FramesWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_AsManyFramesWithoutCovers)->Iterations(5);

// The grid with its 128 covers uploaded, against the same grid whose covers load while it is drawn; the
// quiet grid runs about as many frames as a load takes. Back to back, and paced 1 ms apart.
void BM_GridFramesWithCoversLoaded(benchmark::State& state) { frames(state, {.grid = true, .min_frames = 5000}); }
void BM_GridFramesWhile128CoversLoad(benchmark::State& state) { frames(state, {.load = true, .grid = true}); }
void BM_PacedGridFramesWithCoversLoaded(benchmark::State& state) {
    frames(state, {.grid = true, .min_frames = 1000, .pause_us = 1000});
}
void BM_PacedGridFramesWhile128CoversLoad(benchmark::State& state) {
    frames(state, {.load = true, .grid = true, .pause_us = 1000});
}
BENCHMARK(BM_GridFramesWithCoversLoaded)->Iterations(5);
BENCHMARK(BM_GridFramesWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_PacedGridFramesWithCoversLoaded)->Iterations(5);
BENCHMARK(BM_PacedGridFramesWhile128CoversLoad)->Iterations(5);

} // namespace
