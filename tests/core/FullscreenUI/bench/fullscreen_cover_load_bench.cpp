// Frames of the game-list grid at 1280 x 720 on the headless device while the covers of its 128 games load
// in the background, against the same grid with every cover already uploaded: the frame as the interface
// renders it (the frame's uploads, the layout, the grid's visible rows, the footer and dialogs, the draw
// data), each timed with what the thread did in it.
#include "tests/core/FullscreenUI/bench/cover_grid.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <benchmark/benchmark.h>

namespace {

// One frame on the headless device: the draw data is made and not drawn.
cover_grid::FrameWork grid_frame() {
    const cover_grid::FrameWork work = cover_grid::build_grid_frame();
    ImGuiManager::RenderDrawData();
    return work;
}

void grid_frames(benchmark::State& state, bool load, int min_frames, int pause_us, int cover_side = 512) {
    static cover_grid::Games games;
    if (!games.use_covers_of(cover_side)) return state.SkipWithError("needs the MIPS cross compiler and ImageMagick");
    imgui_test::OverlayContext overlay;
    cover_grid::run_frames(state, games, {load, min_frames, pause_us}, grid_frame);
}

// The quiet grid runs about as many frames as a load takes.
void BM_GridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 5000, 0); }
void BM_GridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 0); }
void BM_PacedGridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 1000, 1000); }
void BM_PacedGridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 1000); }
// Covers of 1024 x 1024, four times a frame's upload share each.
void BM_GridWithLargeCoversUploaded(benchmark::State& state) { grid_frames(state, false, 5000, 0, 1024); }
void BM_GridWhile128LargeCoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 0, 1024); }
BENCHMARK(BM_GridWithCoversUploaded)->Iterations(5);
BENCHMARK(BM_GridWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_PacedGridWithCoversUploaded)->Iterations(5);
BENCHMARK(BM_PacedGridWhile128CoversLoad)->Iterations(5);
BENCHMARK(BM_GridWithLargeCoversUploaded)->Iterations(5);
BENCHMARK(BM_GridWhile128LargeCoversLoad)->Iterations(5);

} // namespace
