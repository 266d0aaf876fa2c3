// Upload and read-back rates of the Vulkan device on whatever GPU the loader gives (the CPU driver here),
// by wall time: the GPU works on threads of its own.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/Vulkan/GSDeviceVK.h"
#include "GS/Renderers/Vulkan/GSDownloadTextureVK.h"
#include "GS/Renderers/Vulkan/GSTextureVK.h"
#include "tests/GS/bench/vk_bench_device.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

// Times the Vulkan device's uploads, read-backs, stretches and post-processing, and the texture
// pool of a plain GSDevice. Each Vulkan benchmark takes the shared device from vk_bench_device,
// skips with an error when it is null, and makes its textures before the timed loop, so that only
// the transfers or draws are measured. The device outlives every benchmark here, so settings and
// work textures changed by one must be put back or released before the next runs.
constexpr int kWidth = 640, kHeight = 448;

void BM_VulkanUpload(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, GSTexture::Format::Color, w, h, 1));
    std::vector<u32> px(static_cast<size_t>(w) * h, 0x80402010u);
    for (auto _ : state) {
        t->Update({0, 0, w, h}, px.data(), w * 4);
        // The submit and wait belong inside the loop: without them an iteration would time only
        // the recording of the copy, not the GPU's work.
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    // Four bytes a pixel: 640x448 counts 1,146,880 bytes per iteration. The cast comes first so
    // that the whole product is 64-bit.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

void BM_VulkanReadBack(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::RenderTarget, GSTexture::Format::Color, w, h, 1));
    // Nothing is drawn to the target; this clear colour is the only content it is given.
    t->SetClearColor(0x11223344);
    std::unique_ptr<GSDownloadTextureVK> dl(
        GSDownloadTextureVK::Create(static_cast<u32>(w), static_cast<u32>(h), GSTexture::Format::Color));
    const GSVector4i r{0, 0, w, h};
    u64 sum = 0;
    for (auto _ : state) {
        dl->CopyFromTexture(r, t.get(), r, 0, true);
        // The order matters: the copy is recorded, Flush sees it finished, and only then does Map
        // give the CPU pixels to read.
        dl->Flush();
        dl->Map(r);
        // Reads from the start of the last row, using the map's own pitch because rows may be
        // wider than w * 4 bytes. The sum, handed to DoNotOptimize, keeps the read alive.
        sum += dl->GetMapPointer()[(h - 1) * dl->GetMapPitch()];
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * w * h * 4);
}

// A frame of a game that reads back: an upload submitted on its own, a 64x64 read-back, the present; with
// GPU spinning off (0) or on (1). The spin keeps a real GPU's clocks up; on the CPU driver it only costs.
void BM_VulkanReadBackFrames(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const bool spin = state.range(0) != 0;
    // GSConfig is global, so the old value is kept here and put back once the run is over.
    const bool was = GSConfig.HWSpinGPUForReadbacks;
    GSConfig.HWSpinGPUForReadbacks = spin;
    constexpr int kSide = 64;
    std::unique_ptr<GSTextureVK> t(GSTextureVK::Create(GSTexture::Texture, GSTexture::Format::Color, kSide, kSide, 1));
    std::unique_ptr<GSDownloadTextureVK> dl(GSDownloadTextureVK::Create(kSide, kSide, GSTexture::Format::Color));
    std::vector<u32> px(kSide * kSide, 0x80402010u);
    const GSVector4i r{0, 0, kSide, kSide};
    // The device's count runs on from earlier benchmarks, so the start value is taken off for the
    // spins/frame figure.
    const u32 spins = dev->GetSpinSubmitCount();
    for (auto _ : state) {
        t->Update(r, px.data(), kSide * 4);
        // Submits without waiting, so the upload may still be running when the read-back is
        // recorded; the Flush below is where the CPU waits.
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::None);
        dl->CopyFromTexture(r, t.get(), r, 0, true);
        dl->Flush();
        dl->Map(r);
        dev->SpinFramePresented();
    }
    state.counters["spins/frame"] =
        static_cast<double>(dev->GetSpinSubmitCount() - spins) / static_cast<double>(state.iterations());
    state.counters["cycles/ns"] = dev->GetSpinPredictor().SpinRate();
    // Counts off the frames that follow a read-back while the run's setting still holds, so that
    // the next benchmark does not start inside that span.
    for (u32 i = 0; i < GSDeviceVK::kSpinFramesAfterReadback; ++i) dev->SpinFramePresented();
    GSConfig.HWSpinGPUForReadbacks = was;
}

// A 640x448 frame stretched (filtered copy) to the given size, one submit and wait per iteration.
void BM_VulkanStretch(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::unique_ptr<GSTexture> src(dev->CreateSurface(GSTexture::Texture, kWidth, kHeight, 1, GSTexture::Format::Color));
    std::unique_ptr<GSTexture> dst(dev->CreateSurface(GSTexture::RenderTarget, w, h, 1, GSTexture::Format::Color));
    std::vector<u32> px(static_cast<size_t>(kWidth) * kHeight, 0x80402010u);
    src->Update({0, 0, kWidth, kHeight}, px.data(), kWidth * 4);
    for (auto _ : state) {
        // The source rectangle is in fractions of the texture, the target one in pixels: 0 to 1
        // covers all 640x448 pixels whatever the output size.
        dev->StretchRect(src.get(), GSVector4(0.0f, 0.0f, 1.0f, 1.0f), dst.get(), GSVector4(0, 0, w, h),
                         ShaderConvert::COPY, true);
        // Vulkan does not let a command buffer end inside a render pass, so the pass is closed
        // before the submit.
        dev->EndRenderPass();
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    // Items are pixels written, not read: 1920x1080 gives 2,073,600 per iteration.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * w * h);
}

// Merge, shade boost, FXAA and sharpening of a 640x448 frame, one submit and wait per iteration.
void BM_VulkanPostChain(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    std::unique_ptr<GSTexture> circuit(
        dev->CreateSurface(GSTexture::RenderTarget, kWidth, kHeight, 1, GSTexture::Format::Color));
    std::vector<u32> px(static_cast<size_t>(kWidth) * kHeight);
    // Opaque noise, so that neighbouring pixels differ and the filters have edges to work on: i =
    // 0 gives 0xFF000000, i = 1 gives 0xFF9E3779.
    for (size_t i = 0; i < px.size(); ++i) px[i] = 0xFF000000u | static_cast<u32>(i * 2654435761u >> 8);
    circuit->Update({0, 0, kWidth, kHeight}, px.data(), kWidth * 4);
    GSTexture* sources[3] = {circuit.get(), nullptr, nullptr};
    GSVector4 s[3] = {{0.0f, 0.0f, 1.0f, 1.0f}}, d[3] = {{0, 0, kWidth, kHeight}};
    for (auto _ : state) {
        dev->Merge(sources, s, d, GSVector2i{kWidth, kHeight}, 0x21 | (0xFFu << 8), 0, 0xFF000000u);
        dev->ShadeBoost();
        dev->FXAA();
        // Fetched after the earlier passes so that the sharpening works on their result; rect and
        // uv are made anew so that nothing carries over between iterations.
        GSTexture* out = dev->GetCurrent();
        GSVector4i rect{0, 0, kWidth, kHeight};
        GSVector4 uv(0.0f, 0.0f, 1.0f, 1.0f);
        dev->ApplyCAS(out, rect, uv, GSVector4(0, 0, kWidth, kHeight), true);
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
    }
    dev->ReleaseWorkTextures();
}

// The pool's fetch and recycle of a target, as a renderer does each frame, on the headless device.
void BM_TexturePoolFetchRecycle(benchmark::State& state) {
    GSDevice device;
    std::vector<GSTexture*> held;
    // Each width differs, so the pool fills with targets of which only the first, 16 wide, fits
    // the timed request; an argument of 100 gives widths 16 to 115.
    for (int i = 0; i < state.range(0); ++i) held.push_back(device.CreateRenderTarget(16 + i, 16, GSTexture::Format::Color));
    for (GSTexture* t : held) device.Recycle(t);
    for (auto _ : state) {
        GSTexture* t = device.CreateRenderTarget(16, 16, GSTexture::Format::Color, false, true);
        device.Recycle(t);
    }
}

} // namespace

BENCHMARK(BM_VulkanStretch)->Args({1920, 1080})->Args({kWidth, kHeight})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VulkanPostChain)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The argument is the number of targets in the pool before timing starts. No GPU works here, so
// processor time is enough.
BENCHMARK(BM_TexturePoolFetchRecycle)->Arg(1)->Arg(100)->Arg(299);
BENCHMARK(BM_VulkanUpload)->Args({kWidth, kHeight})->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VulkanReadBack)->Args({kWidth, kHeight})->Args({64, 64})->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_VulkanReadBackFrames)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
