// Emitter throughput, saving a frame as PNG, and BC1 decoding speed.

#include "common/TextureDecompress.h"
#include "common/emitter/Emitter.h"
#include "common/emitter/EmitterSimd.h"
#include "common/image/Image.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace x86;

// A mix like a recompiled block's: loads and stores through a base, ALU, SIMD and a jump.
static void BM_EmitterInstructions(benchmark::State& state) {
    std::vector<u8> buffer(1 << 20);
    // Must equal the number of Emit calls in the loop body, because the reported rate is
    // iterations * 1000 * 8.
    constexpr int kPerRound = 8;
    constexpr int kRounds = 1000;
    for (auto _ : state) {
        // Rewinding on each iteration keeps the output inside the buffer: 8000 instructions of at
        // most 15 bytes, the x86 limit, take 120000 bytes of the 1 MiB.
        SetWritePointer(buffer.data());
        for (int i = 0; i < kRounds; i++) {
            // i * 4 reaches 128 at i = 32, beyond what a signed 8-bit displacement can hold, so
            // the run covers small and large operands.
            EmitMovLoad(EAX, MakeMemory(MakeRegDispOperand(RSI, i * 4), 4));
            EmitAluRegImm(ADD, EAX, i);
            EmitMovStore(MakeMemory(MakeIndirectOperand(RDI, RCX, 4, 16), 4), EAX);
            EmitShiftRegImm(SHL, RDX, 3);
            EmitLea(R8, MakeIndirectOperand(R9, R10, 2, 8), true);
            EmitSimdOp3(PADDD, XMM1, XMM2, XMM3);
            EmitSimdLoad(MOVDQU, XMM4, MakeMemory(MakeRegDispOperand(RAX, 32), 16));
            EmitJccTo(CondNE, buffer.data());
        }
        benchmark::DoNotOptimize(GetWritePointer());
    }
    state.SetItemsProcessed(state.iterations() * kRounds * kPerRound);
}
BENCHMARK(BM_EmitterInstructions);

static void BM_SavePngFrame(benchmark::State& state) {
    constexpr u32 kWidth = 640, kHeight = 448;
    std::vector<u32> pixels(kWidth * kHeight);
    for (u32 y = 0; y < kHeight; y++)
        for (u32 x = 0; x < kWidth; x++) pixels[y * kWidth + x] = (x * 3) | (y * 5) << 8 | ((x ^ y) & 0xFF) << 16 | 0xFFu << 24;
    const RGBA8Image frame(kWidth, kHeight, pixels);
    std::vector<u8> out;
    for (auto _ : state) {
        // clear() keeps the vector's capacity, so later iterations need not pay for growing the
        // buffer again.
        out.clear();
        ImageSaveToBuffer(frame, "frame.png", &out, static_cast<u8>(state.range(0)));
        benchmark::DoNotOptimize(out.data());
    }
    // Size of the last encoded file, to weigh the time for a quality argument against its output.
    state.counters["bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_SavePngFrame)->Arg(0)->Arg(50)->Arg(85)->Unit(benchmark::kMillisecond);

static void BM_DecodeBC1(benchmark::State& state) {
    constexpr u32 kBlocksWide = 256, kBlocksHigh = 256;
    std::vector<u8> blocks(kBlocksWide * kBlocksHigh * 8);
    std::mt19937 rng(7);
    for (u8& b : blocks) b = static_cast<u8>(rng());
    std::vector<u32> image(kBlocksWide * 4 * kBlocksHigh * 4);
    for (auto _ : state) {
        // Block (2, 1) is read from byte (256 + 2) * 8 = 2064 and lands at texel (8, 4). The pitch
        // of 256 * 16 = 4096 bytes is one row of 1024 four-byte texels.
        for (u32 by = 0; by < kBlocksHigh; by++)
            for (u32 bx = 0; bx < kBlocksWide; bx++)
                DecodeBC1Block(bx * 4, by * 4, kBlocksWide * 16, &blocks[(by * kBlocksWide + bx) * 8],
                               reinterpret_cast<u8*>(image.data()));
        benchmark::DoNotOptimize(image.data());
    }
    // Megabytes of decoded texels.
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(image.size() * 4));
}
BENCHMARK(BM_DecodeBC1);

static void BM_DecodeBC7(benchmark::State& state) {
    std::vector<u8> blocks(4096 * 16);
    std::mt19937 rng(9);
    for (size_t i = 0; i < blocks.size(); i++) blocks[i] = static_cast<u8>(rng());
    // A BC7 block's mode is the position of the lowest set bit in its first byte, and a zero byte
    // is no valid mode. Setting bit k rules out zero and bounds the mode at k; random lower bits
    // can still choose a smaller one.
    for (size_t i = 0; i < blocks.size(); i += 16) blocks[i] |= 1u << ((i / 16) % 8);
    u32 texels[16];
    for (auto _ : state) {
        for (size_t i = 0; i < blocks.size(); i += 16) DecodeBC7Block(&blocks[i], texels);
        benchmark::DoNotOptimize(texels);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<s64>(blocks.size() / 16 * 64));
}
BENCHMARK(BM_DecodeBC7);
