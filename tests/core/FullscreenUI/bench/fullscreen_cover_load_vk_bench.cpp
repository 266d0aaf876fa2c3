// The cover benchmarks' grid drawn and presented through a Vulkan device into an X window at 1280 x 720
// (lavapipe where there is no GPU): the covers go up through the device's upload path, and each frame ends
// with the present that draws the overlay. Run under an X server (xvfb-run); without one it skips.
#include "tests/core/FullscreenUI/bench/cover_grid.h"

#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "common/EmuFolders.h"
#include "common/RenderWindow.h"
#include "tests/GS/Renderers/Vulkan/vk_x_window.h"
#include "tests/GS/gs_overlay_fonts.h"
#undef None // Xlib's

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr unsigned kW = 1280, kH = 720;

// One frame presented: the interface's part, then the present that uploads the overlay's textures and draws it.
template <typename Build>
auto presented_frame(Build build) {
    const auto work = build();
    if (g_gs_device->BeginPresent(false) == GSDevice::PresentResult::OK) g_gs_device->EndPresent();
    else ImGuiManager::RenderDrawData();
    return work;
}

// An X window, a Vulkan device presenting into it without vertical sync, and the overlay on that device.
class VulkanWindow {
public:
    VulkanWindow() {
        if (!std::getenv("DISPLAY")) return;
        x_ = std::make_unique<VkTestXWindow>(kW, kH);
        if (!x_->display) return;
        Host::StoreRenderWindow(x_->Info(kW, kH));
        GSConfig = {};
        EmuConfig.GS = GSConfig;
        fonts_ = gs_test::use_overlay_fonts(); // also the shaders' resources folder
        EmuFolders::Cache = cache_.path().string();
        g_gs_device = std::make_unique<GSDeviceVK>();
        ok_ = g_gs_device->Create(0, false) && ImGuiManager::Initialize();
        // The window shows a frame before any list does: its first present uploads the font atlas, which is
        // no cover's work and would otherwise fall in the first timed frame of whichever run comes first.
        if (ok_) presented_frame([] { return ImGuiManager::SkipFrame(), 0; });
    }
    ~VulkanWindow() {
        ImGuiManager::Shutdown(true);
        if (g_gs_device) g_gs_device->Destroy();
        g_gs_device.reset();
        Host::StoreRenderWindow(std::nullopt);
    }
    bool ok() const { return ok_; }

private:
    qor_test::TempDir cache_{"qor-cover-vk-bench"};
    std::unique_ptr<VkTestXWindow> x_;
    std::vector<u8> fonts_;
    bool ok_ = false;
};

void grid_frames(benchmark::State& state, bool load, int min_frames, int pause_us, int cover_side = 512) {
    static cover_grid::Games games;
    if (!games.use_covers_of(cover_side)) return state.SkipWithError("needs the MIPS cross compiler and ImageMagick");
    VulkanWindow window;
    if (!window.ok()) return state.SkipWithError("needs an X server (DISPLAY) and a Vulkan device that presents to it");
    cover_grid::run_frames(state, games, {load, min_frames, pause_us}, [] { return presented_frame(cover_grid::build_grid_frame); });
}

void BM_PresentedGridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 1000, 0); }
void BM_PresentedGridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 0); }
// Paced as a GS thread waits for vertical sync: 12 ms between frames of about 4-5 ms, so the device is idle
// when each frame starts, as at 60 Hz.
void BM_PacedPresentedGridWithCoversUploaded(benchmark::State& state) { grid_frames(state, false, 300, 12000); }
void BM_PacedPresentedGridWhile128CoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 12000); }
// Covers of 1024 x 1024, four times a frame's upload share each.
void BM_PresentedGridWithLargeCoversUploaded(benchmark::State& state) { grid_frames(state, false, 1000, 0, 1024); }
void BM_PresentedGridWhile128LargeCoversLoad(benchmark::State& state) { grid_frames(state, true, 60, 0, 1024); }
BENCHMARK(BM_PresentedGridWithCoversUploaded)->Iterations(3);
BENCHMARK(BM_PresentedGridWhile128CoversLoad)->Iterations(3);
BENCHMARK(BM_PacedPresentedGridWithCoversUploaded)->Iterations(3);
BENCHMARK(BM_PacedPresentedGridWhile128CoversLoad)->Iterations(3);
BENCHMARK(BM_PresentedGridWithLargeCoversUploaded)->Iterations(3);
BENCHMARK(BM_PresentedGridWhile128LargeCoversLoad)->Iterations(3);

} // namespace
