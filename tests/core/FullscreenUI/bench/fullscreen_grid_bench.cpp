// A frame of the game-list grid with 5,000 entries against one with 50: only the rows in view are laid
// out and the list is not sorted again, so the two should cost about the same.
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTextures.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The game list filled with count copies of one executable.
bool fill_game_list(const fs::path& dir, int count) {
    static MemorySettingsInterface base;
    if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
    game_list_test::use_game_folders(dir);
    GameList::ClearEntries();
    const std::string elf = game_list_test::make_elf(dir, "game.elf");
    if (elf.empty()) return false;
    for (int i = 0; i < count; ++i) {
        const fs::path copy = dir / "games" / ("game" + std::to_string(i) + ".elf");
        fs::create_directories(copy.parent_path());
        fs::copy_file(elf, copy, fs::copy_options::overwrite_existing);
        GameList::RescanPath(copy.string());
    }
    return true;
}

void BM_GameGridFrame(benchmark::State& state) {
    qor_test::TempDir tmp("fsui-grid-bench");
    if (!fill_game_list(tmp.path(), static_cast<int>(state.range(0)))) {
        state.SkipWithError("the MIPS cross compiler is not installed");
        return;
    }
    imgui_test::OverlayContext overlay;
    for (auto _ : state) {
        ImGuiManager::SkipFrame();
        auto lock = GameList::GetLock();
        FullscreenUI::RefreshSortedGameList(false);
        FullscreenUI::DrawGameGridView(ImGuiFullscreen::LayoutScale(48.0f));
    }
    GameList::CloseCacheFile();
    GameList::ClearEntries();
}
BENCHMARK(BM_GameGridFrame)->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

