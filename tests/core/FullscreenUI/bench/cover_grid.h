#pragma once
// The game-list grid of the cover benchmarks: 128 games, each an executable with a 512 x 512 cover of its
// own name, the interface's frame that shows them, and the timed run of such frames.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/core/ImGui/bench/bench_covers.h"
#include "tests/core/ImGui/bench/frame_stats.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace cover_grid {

namespace fs = std::filesystem;
constexpr int kGames = 128;

// 128 games, each an executable with a cover of its own name.
struct Games {
    qor_test::TempDir dir{"qor-cover-grid-bench"};
    std::string placeholder;
    std::vector<std::string> covers;
    int side = 512;
    bool ok = false;
    Games() {
        static MemorySettingsInterface base;
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
        game_list_test::use_game_folders(dir.path());
        placeholder = dir.file("placeholder.png");
        const std::string elf = game_list_test::make_elf(dir.path(), "game.elf");
        GameList::ClearEntries();
        for (int i = 0; i < kGames && !elf.empty(); ++i) {
            const std::string name = "game" + std::to_string(i);
            const fs::path copy = dir.path() / "games" / (name + ".elf");
            fs::create_directories(copy.parent_path());
            fs::copy_file(elf, copy, fs::copy_options::overwrite_existing);
            GameList::RescanPath(copy.string());
            covers.push_back((fs::path(EmuFolders::Covers) / (name + ".png")).string());
        }
        ok = !elf.empty() && imgui_bench::make_covers(placeholder, covers);
    }
    // Every cover made again, side x side pixels.
    bool use_covers_of(int cover_side) {
        if (ok && cover_side != side) {
            ok = imgui_bench::make_covers(placeholder, covers, cover_side);
            side = cover_side;
        }
        return ok;
    }
};

// What a frame did: how many covers it uploaded, and how long the uploads took of it.
struct FrameWork {
    size_t uploaded = 0;
    double upload_ms = 0.0;
};

// The interface's part of a frame showing the grid, up to its draw data.
inline FrameWork build_grid_frame() {
    using namespace ImGuiFullscreen;
    ImGuiManager::SkipFrame();
    const auto start = std::chrono::steady_clock::now();
    FrameWork work;
    work.uploaded = UploadAsyncTextures();
    work.upload_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    BeginLayout();
    {
        auto lock = GameList::GetLock();
        FullscreenUI::RefreshSortedGameList(false);
        FullscreenUI::DrawGameGridView(LayoutScale(48.0f));
    }
    EndLayout();
    return work;
}

// Every game's cover asked for, as a scroll through the list does; with `uploaded`, frames run until all are
// on the device.
template <typename Frame>
void request_covers(bool uploaded, Frame frame) {
    auto lock = GameList::GetLock();
    for (u32 i = 0; i < GameList::GetEntryCount(); ++i)
        ImGuiFullscreen::GetCachedTexture(FullscreenUI::LookupEntryCoverPath(*GameList::GetEntryByIndex(i)));
    lock.unlock();
    while (uploaded && ImGuiFullscreen::HasPendingTextures()) frame();
}

struct Run {
    bool load = false; // the covers load during the frames; otherwise all are uploaded first
    int min_frames = 60;
    // The thread sleeps this long between frames, as a GS thread does until vertical sync; 0 runs the frames
    // back to back.
    int pause_us = 0;
};

// Frames until every cover is uploaded (at least min_frames), each timed with what the thread did in it.
// frame() runs one frame and answers its FrameWork. After a load, as many frames again with every cover up
// are counted apart ("settled_"): a baseline taken in the same seconds as the load, which a loaded machine
// makes worth more than a run of its own a minute away.
template <typename Frame>
void run_frames(benchmark::State& state, const Games& games, const Run& run, Frame frame) {
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    imgui_bench::FrameStats stats, settled;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiFullscreen::Initialize(games.placeholder.c_str());
        FullscreenUI::ClearCoverImageCache();
        request_covers(!run.load, frame);
        state.ResumeTiming();
        imgui_bench::ThreadClock clock;
        const auto timed_frame = [&](imgui_bench::FrameStats& into) {
            if (run.pause_us) {
                std::this_thread::sleep_for(std::chrono::microseconds(run.pause_us));
                clock.lap();
            }
            const FrameWork work = frame();
            into.add(clock.lap(), work.uploaded != 0, work.upload_ms);
        };
        int frames = 0;
        for (; frames < run.min_frames || ImGuiFullscreen::HasPendingTextures(); ++frames) timed_frame(stats);
        if (run.load)
            for (int f = 0; f < frames; ++f) timed_frame(settled);
        state.PauseTiming();
        ImGuiFullscreen::Shutdown(true);
        state.ResumeTiming();
    }
    stats.report(state);
    if (run.load) settled.report(state, "settled_");
}

} // namespace cover_grid
