// Fields of game-like traffic (many triangles a draw, depth, two textures, blended sprites) leave the same
// frame and depth buffers whatever the number of rasterizer workers.
#include "GS/GSState/GSConfig.h"
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/Renderers/SW/Rasterizer/GSRasterizerList.h"
#include "tests/GS/Renderers/SW/mixed_frame_traffic.h"
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Local memory after every field was drawn with the given workers (0: on the calling thread).
std::vector<u8> draw_fields(const MixedFrameTraffic& t, int workers) {
    GSConfig = ZamrixConfig::GSOptions();
    std::vector<u8> priv = t.privileged;
    GSRendererSW r(GSRasterizerList::Create(workers));
    r.SetRegsMem(priv.data());
    gs_test::send(r, t.uploads.data(), static_cast<u32>(t.uploads.size()));
    for (const auto& field : t.fields) {
        gs_test::send(r, field.data(), static_cast<u32>(field.size()));
        r.Flush(GSFlushVSync);
        r.Sync(0);
    }
    const u8* vm = r.m_mem.vm8();
    return std::vector<u8>(vm, vm + 0x400000);
}

TEST(RendererSWWorkers, EveryWorkerCountLeavesTheSameFrameAndDepth) {
    const MixedFrameTraffic t = mixed_frame_traffic();
    const std::vector<u8> alone = draw_fields(t, 0);
    // The frame and depth pages differ from a cleared memory: the draws happened.
    const size_t target_bytes = (MixedFrameTraffic::kZbp + 140) * 8192;
    EXPECT_NE(std::vector<u8>(alone.begin(), alone.begin() + target_bytes), std::vector<u8>(target_bytes, 0));
    for (int workers : {1, 3, 8}) {
        const std::vector<u8> banded = draw_fields(t, workers);
        size_t first = 0;
        while (first < alone.size() && alone[first] == banded[first]) ++first;
        EXPECT_EQ(first, alone.size()) << workers << " workers: the first different byte is at " << first;
    }
}

} // namespace
