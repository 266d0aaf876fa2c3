// The hardware renderer's CPU draws against the GPU path on the Vulkan device (lavapipe here): a frame of
// small textured sprites drawn into local memory by the software rasterizer, against the same sprites drawn
// on the GPU and read back into local memory, as a game that reads them would need; and a channel copy of a
// 512x448 32-bit target (1024 columns in its 16-bit view) as the sprite list the game sends, which the renderer draws as one primitive, against
// the same sprite list drawn as it came into a 32-bit frame. Each pair is compared by its times.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "tests/GS/bench/vk_bench_device.h"
#include "tests/support/gif_builder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

using gif_test::Gif;

void send(GSState& s, const Gif& g) {
    GSAlignedBytes buf = GSAllocateAligned(g.size());
    std::memcpy(buf.get(), g.data(), g.size());
    s.Transfer(buf.get(), static_cast<u32>(g.size() / 16));
}

u64 tex0(u32 tbp, u32 tbw, u32 psm, u32 tw, u32 th) {
    return tbp | u64{tbw} << 14 | u64{psm} << 20 | u64{tw} << 26 | u64{th} << 30 | u64{1} << 34 | u64{1} << 35;
}

// 64 separate 32x32 sprites, each reading a 32x32 texture 1:1, into a frame at block 9856 (FBW 2).
std::vector<Gif> sprite_frame() {
    std::vector<Gif> out;
    Gif setup;
    setup.regs({{0x4C, gif_test::frame(308, 2, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, gif_test::scissor(0, 127, 0, 255)},
                {0x18, 0}, {0x47, 0}, {0x42, 0}, {0x06, tex0(0, 1, 0, 5, 5)}, {0x14, 0}, {0x08, 0}, {0x1A, 1}});
    out.push_back(setup);
    for (int i = 0; i < 64; ++i) {
        Gif g;
        const u32 x = static_cast<u32>(i % 4) * 32, y = static_cast<u32>(i / 4 % 8) * 32;
        // The alpha test toggles (always passing) so that every sprite is its own draw.
        g.regs({{0x47, static_cast<u64>(i & 1) | 1u << 1}, {0x00, 6 | 1 << 4 | 1 << 8},
                {0x01, gif_test::rgbaq(0x80, 0x80, 0x80, 0x80)}, {0x03, gif_test::uv(0, 0)}, {0x05, gif_test::xyz(x, y)},
                {0x03, gif_test::uv(32 * 16, 32 * 16)}, {0x05, gif_test::xyz(x + 32, y + 32)}});
        out.push_back(g);
    }
    return out;
}

// The CPU path: the fix that sends draws at these bases to the CPU. The GPU path: drawn on the device, then
// the frame read back into local memory.
void BM_SmallSprites(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const bool cpu = state.range(0) != 0;
    GSConfig.GetSkipCountFunctionId = cpu ? 3 : -1;
    std::vector<u8> regs(0x2000);
    GSRendererHW r;
    r.SetRegsMem(regs.data());
    r.ApplyRenderFixes();
    const std::vector<Gif> frame = sprite_frame();
    const u64 before = r.SubmittedDraws();
    u64 frames = 0;
    for (auto _ : state) {
        ++frames;
        for (const Gif& g : frame) send(r, g);
        r.Flush(GSFlushUnknown);
        if (!cpu) {
            r.ReadbackTextureCache();
            dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        }
    }
    state.counters["device draws/frame"] = static_cast<double>(r.SubmittedDraws() - before) / static_cast<double>(frames);
    state.counters["sprites/frame"] = 64;
    r.Destroy();
    GSConfig.GetSkipCountFunctionId = -1;
}

// A channel copy of 512x448 32-bit pixels as the game sends it: 16-pixel columns of 16-bit pixels (1024 of
// them across) reading 8 texels to the right, one sprite a column.
std::vector<Gif> copy_frame(bool copy_pattern) {
    std::vector<Gif> out;
    Gif setup;
    const u32 psm = copy_pattern ? 2 : 0;
    setup.regs({{0x4C, gif_test::frame(0, 10, psm)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, gif_test::scissor(0, 1023, 0, 447)},
                {0x18, 0}, {0x47, 0}, {0x42, 0}, {0x06, tex0(0x2000, 10, psm, 10, 9)}, {0x14, 0}, {0x08, 0}, {0x1A, 1}});
    out.push_back(setup);
    Gif g;
    g.regs({{0x00, 6 | 1 << 4 | 1 << 8}, {0x01, gif_test::rgbaq(0x80, 0x80, 0x80, 0x80)}});
    for (u32 x = 0; x < 1024; x += 16)
        g.regs({{0x03, gif_test::uv((x + 8) * 16, 0)}, {0x05, gif_test::xyz(x, 0)}, {0x03, gif_test::uv((x + 24) * 16, 448 * 16)},
                {0x05, gif_test::xyz(x + 16, 448)}});
    out.push_back(g);
    return out;
}

void BM_ChannelCopy(benchmark::State& state) {
    GSDeviceVK* dev = vk_bench_device();
    if (!dev) {
        state.SkipWithError("no Vulkan GPU");
        return;
    }
    const bool pattern = state.range(0) != 0;
    std::vector<u8> regs(0x2000);
    GSRendererHW r;
    r.SetRegsMem(regs.data());
    // The picture the copy reads, and the frame it writes, as 32-bit targets with alpha.
    for (u32 fbp : {0x2000u / 32, 0u}) {
        Gif g;
        g.regs({{0x4C, gif_test::frame(fbp, 10, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, gif_test::scissor(0, 639, 0, 447)},
                {0x00, 6 | 1 << 3}, {0x01, gif_test::rgbaq(0x40, 0x80, 0x20, 0x80)}, {0x05, gif_test::xyz(0, 0)},
                {0x01, gif_test::rgbaq(0x20, 0x10, 0x80, 0x40)}, {0x05, gif_test::xyz(640, 448)}});
        send(r, g);
        r.Flush(GSFlushUnknown);
    }
    const std::vector<Gif> frame = copy_frame(pattern);
    const u64 before = r.SubmittedDraws();
    u64 copies = 0;
    for (auto _ : state) {
        for (const Gif& g : frame) send(r, g);
        r.Flush(GSFlushUnknown);
        dev->ExecuteCommandBuffer(GSDeviceVK::WaitType::Sleep);
        ++copies;
    }
    state.counters["device draws/copy"] = static_cast<double>(r.SubmittedDraws() - before) / static_cast<double>(copies);
    state.counters["sprites/copy"] = 64;
    r.Destroy();
}

} // namespace

BENCHMARK(BM_SmallSprites)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ChannelCopy)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
