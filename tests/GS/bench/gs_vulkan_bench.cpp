// Upload and read-back rates of the Vulkan device on whatever GPU the loader gives (the CPU driver here),
// by wall time: the GPU works on threads of its own.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "common/EmuFolders.h"
#include "tests/support/temp_dir.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kWidth = 640, kHeight = 448;

// One device for the whole run; null when there is no usable GPU.
GSDeviceVK* bench_device() {
    static GSDeviceVK* dev = [] () -> GSDeviceVK* {
        static qor_test::TempDir cache{"qor-vk-bench"};
        GSConfig.UseDebugDevice = false;
        EmuFolders::Resources = QOR_VK_SHADER_RESOURCES;
        EmuFolders::Cache = cache.path().string();
        g_gs_device = std::make_unique<GSDeviceVK>();
        if (g_gs_device->Create(0, false)) return GSDeviceVK::GetInstance();
        g_gs_device->Destroy();
        g_gs_device.reset();
        return nullptr;
    }();
    return dev;
}

void BM_VulkanUpload(benchmark::State& state) {
    GSDeviceVK* dev = bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, GSTexture::Format::Color, w, h, 1));
    std::vector<u32> px(static_cast<size_t>(w) * h, 0x80402010u);
    for (auto _ : state) {
        t->Update({0, 0, w, h}, px.data(), w * 4);
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void BM_VulkanReadBack(benchmark::State& state) {
    GSDeviceVK* dev = bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::RenderTarget, GSTexture::Format::Color, w, h, 1));
    t->SetClearColor(0x11223344);
    std::unique_ptr<GSDownloadTextureVK> dl(
        GSDownloadTextureVK::Create(static_cast<u32>(w), static_cast<u32>(h), GSTexture::Format::Color));
    const GSVector4i r{0, 0, w, h};
    u64 sum = 0;
    for (auto _ : state) {
        dl->CopyFromTexture(r, t.get(), r, 0, true);
        dl->Flush();
        dl->Map(r);
        sum += dl->GetMapPointer()[(h - 1) * dl->GetMapPitch()];
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

} // namespace

BENCHMARK(BM_VulkanUpload)->Args({kWidth, kHeight})->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VulkanReadBack)->Args({kWidth, kHeight})->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
