// Presenting a 640x448 picture from host memory into an X window through the Vulkan device, 1:1 and scaled
// to 1920x1080 (linear filter), by wall time: the GPU and the presentation engine work on threads of their
// own. Needs an X display (run it under xvfb-run) and a Vulkan GPU.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "common/EmuFolders.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <memory>

namespace {

constexpr int kSourceW = 640, kSourceH = 448;

// A device on a window of that size, made per benchmark and destroyed with it.
struct WindowDevice {
    Display* display = XOpenDisplay(nullptr);
    Window window = 0;
    qor_test::TempDir cache{"qor-vk-present-bench"};

    WindowDevice(int w, int h) {
        if (!display) return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, unsigned(w), unsigned(h), 0, 0, 0);
        XMapWindow(display, window);
        XSync(display, False);
        RenderWindowInfo wi;
        wi.type = RenderWindowInfo::Type::X11;
        wi.display_connection = display;
        wi.window_handle = reinterpret_cast<void*>(window);
        wi.surface_width = u32(w);
        wi.surface_height = u32(h);
        Host::StoreRenderWindow(wi);
        GSConfig.UseDebugDevice = false;
        EmuFolders::Resources = QOR_VK_SHADER_RESOURCES;
        EmuFolders::Cache = cache.path().string();
        g_gs_device = std::make_unique<GSDeviceVK>();
        if (!g_gs_device->Create(0, false)) {
            g_gs_device->Destroy();
            g_gs_device.reset();
        }
    }
    ~WindowDevice() {
        if (g_gs_device) g_gs_device->Destroy();
        g_gs_device.reset();
        Host::StoreRenderWindow(std::nullopt);
        if (window) XDestroyWindow(display, window);
        if (display) XCloseDisplay(display);
    }
};

void BM_VulkanPresent(benchmark::State& state) {
    const int w = int(state.range(0)), h = int(state.range(1));
    WindowDevice wd(w, h);
    GSDeviceVK* dev = GSDeviceVK::GetInstance();
    if (!wd.display || !dev || !dev->HasSurface()) {
        state.SkipWithError("no X display or no Vulkan GPU that presents to it");
        return;
    }
    GSTextureCPU picture(GSTexture::Texture, kSourceW, kSourceH, 1, GSTexture::Format::Color);
    for (int y = 0; y < kSourceH; ++y)
        for (int x = 0; x < kSourceW; ++x) picture.Row32(y)[x] = 0xFF000000u | u32(x) | u32(y) << 8;
    const GSVector4 dst(0.0f, 0.0f, float(w), float(h));
    for (auto _ : state) {
        if (dev->BeginPresent(false) != GSDevice::PresentResult::OK) {
            state.SkipWithError("a frame was skipped");
            break;
        }
        dev->PresentRect(&picture, GSVector4(0.0f, 0.0f, 1.0f, 1.0f), nullptr, dst, 0, 0.0f, w != kSourceW);
        dev->EndPresent();
    }
    dev->WaitForDeviceIdle();
    state.counters["frames_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_VulkanPresent)->Args({kSourceW, kSourceH})->Args({1920, 1080})->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
