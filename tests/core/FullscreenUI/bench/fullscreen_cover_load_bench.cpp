// Frames of the game-list grid at 1280 x 720 on the headless device while the covers of its 128 games load
// in the background, against the same grid with every cover already uploaded: the frame as the interface
// renders it (the frame's uploads, the layout, the grid's visible rows, the footer and dialogs, the draw
// data), each timed with what the thread did in it.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenTheme.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/core/ImGui/bench/bench_covers.h"
#include "tests/core/ImGui/bench/frame_stats.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
constexpr int kGames = 128;

// 128 games, each an executable with a cover of its own name.
struct Games {
    qor_test::TempDir dir{"qor-cover-grid-bench"};
    std::string placeholder;
    bool ok = false;
    Games() {
        static MemorySettingsInterface base;
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
        game_list_test::use_game_folders(dir.path());
        placeholder = dir.file("placeholder.png");
        const std::string elf = game_list_test::make_elf(dir.path(), "game.elf");
        std::vector<std::string> covers;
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
};

// One frame of the interface showing the grid; answers how many covers it uploaded.
size_t grid_frame() {
    using namespace ImGuiFullscreen;
    ImGuiManager::SkipFrame();
    const size_t uploaded = UploadAsyncTextures();
    BeginLayout();
    {
        auto lock = GameList::GetLock();
        FullscreenUI::RefreshSortedGameList(false);
        FullscreenUI::DrawGameGridView(LayoutScale(48.0f));
    }
    EndLayout();
    ImGuiManager::RenderDrawData();
    return uploaded;
}

// Every game's cover asked for, as a scroll through the list does; with `uploaded`, frames run until all are
// on the device.
void request_covers(bool uploaded) {
    auto lock = GameList::GetLock();
    for (u32 i = 0; i < GameList::GetEntryCount(); ++i)
        ImGuiFullscreen::GetCachedTexture(FullscreenUI::LookupEntryCoverPath(*GameList::GetEntryByIndex(i)));
    lock.unlock();
    while (uploaded && ImGuiFullscreen::HasPendingTextures()) grid_frame();
}

// pause_us: the thread sleeps that long between frames, as a GS thread does until vertical sync; 0 runs the
// frames back to back.
void grid_frames(benchmark::State& state, bool load, int min_frames, int pause_us) {
    static Games games;
    if (!games.ok) return state.SkipWithError("needs the MIPS cross compiler and ImageMagick");
    imgui_test::OverlayContext overlay;
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    imgui_bench::FrameStats stats;
    for (auto _ : state) {
        state.PauseTiming();
        ImGuiFullscreen::Initialize(games.placeholder.c_str());
        FullscreenUI::ClearCoverImageCache();
        request_covers(!load);
        state.ResumeTiming();
        imgui_bench::ThreadClock clock;
        for (int f = 0; f < min_frames || ImGuiFullscreen::HasPendingTextures(); ++f) {
            if (pause_us) {
                std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
                clock.lap();
            }
            const size_t uploaded = grid_frame();
            stats.add(clock.lap(), uploaded != 0);
        }
        state.PauseTiming();
        ImGuiFullscreen::Shutdown(true);
        state.ResumeTiming();
    }
    stats.report(state);
}

// The quiet grid runs about as many frames as a load takes.
void BM_GridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 5000, 0); }
void BM_GridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 0); }
void BM_PacedGridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 1000, 1000); }
void BM_PacedGridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 1000); }
BENCHMARK(BM_GridWithCoversUploaded)->Iterations(5);
BENCHMARK(BM_GridWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_PacedGridWithCoversUploaded)->Iterations(5);
BENCHMARK(BM_PacedGridWhile128CoversLoad)->Iterations(5);

} // namespace
