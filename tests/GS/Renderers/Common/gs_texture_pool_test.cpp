// The texture pool of the device layer: exact-match reuse, the same-frame rule, clamping, trimming and
// ageing, on the headless device.
#include "GS/Renderers/Common/GSDevice.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using F = GSTexture::Format;

// The settings are written in the constructor, after the base is built and before a test can ask
// for a texture, so every pool decision in a test sees them. The counters watch real surface
// creation, which a pool hit does not reach.
class PoolDevice : public GSDevice {
public:
    explicit PoolDevice(bool avoid_same_frame_reuse = false, u32 max_size = 8192) {
        m_features.avoid_same_frame_reuse = avoid_same_frame_reuse;
        m_max_texture_size = max_size;
    }
    GSTexture* CreateSurface(u8 type, int w, int h, int levels, F format) override {
        // Counted before the forced failure, so a failed attempt and its retry count as two.
        ++created;
        if (fail_next > 0) {
            --fail_next;
            return nullptr;
        }
        return GSDevice::CreateSurface(type, w, h, levels, format);
    }
    int created = 0;
    int fail_next = 0;
};

TEST(GSTexturePool, SameFrameReuseFollowsTheDeviceAndTheRequest) {
    struct Case {
        const char* name;
        bool avoid;
        bool prefer_reuse;
        bool reused;
    } cases[] = {
        {"device reuses within the frame", false, false, true},
        {"device avoids reuse within the frame", true, false, false},
        {"caller prefers reuse", true, true, true},
    };
    for (const Case& c : cases) {
        PoolDevice d(c.avoid);
        GSTexture* a = d.CreateTexture(64, 32, 1, F::Color, c.prefer_reuse);
        d.Recycle(a);
        GSTexture* b = d.CreateTexture(64, 32, 1, F::Color, c.prefer_reuse);
        // With avoidance on and no preference, a waits in the pool and b is a new surface; in the
        // other two cases b is a itself.
        EXPECT_EQ(b == a, c.reused) << c.name;
        d.Recycle(b);
        // Moves the pool one frame on, after which even the avoiding device may take an entry.
        d.ExpirePoolEntries();
        GSTexture* next_frame = d.CreateTexture(64, 32, 1, F::Color, false);
        EXPECT_NE(next_frame, nullptr);
        // A reused surface was the pool's single entry, so taking it leaves 0. In the avoiding
        // case a and b were both pooled, and taking one leaves 1.
        EXPECT_EQ(d.GetTexturePoolSize(), c.reused ? 0u : 1u) << c.name << ": a surface of an older frame is taken";
        d.Recycle(next_frame);
    }
}

TEST(GSTexturePool, AFullPoolHandsOutASameFrameMatch) {
    PoolDevice d(true);
    std::vector<GSTexture*> other;
    // Widths run from 8 to 307, so no entry here can match the 4 x 4 request below.
    for (int i = 0; i < 300; ++i) other.push_back(d.CreateTexture(8 + i, 8, 1, F::Color));
    GSTexture* match = d.CreateTexture(4, 4, 1, F::Color);
    for (GSTexture* t : other) d.Recycle(t);
    d.Recycle(match);
    ASSERT_EQ(d.GetTexturePoolSize(), 301u) << "all are younger than the age limit";
    // The device avoids same-frame reuse and no frame has passed, so this match comes back because
    // of the 301 entries waiting in the pool.
    EXPECT_EQ(d.CreateTexture(4, 4, 1, F::Color), match);
    // Being handed out took the surface from the pool, so the test owns it; the other 300 still
    // belong to the pool.
    delete match;
}

TEST(GSTexturePool, OnlyAnExactMatchIsReused) {
    PoolDevice d;
    GSTexture* t = d.CreateRenderTarget(64, 64, F::Color);
    d.Recycle(t);
    // The four requests differ from t in height, in format and, for the last two, in surface type.
    // The list is built before the loop body runs, so t is in the pool during all of them.
    for (GSTexture* other : {d.CreateRenderTarget(64, 32, F::Color), d.CreateRenderTarget(64, 64, F::UNorm8),
                             d.CreateAuxTarget(64, 64, F::Color), d.CreateTexture(64, 64, 1, F::Color)}) {
        EXPECT_NE(other, t);
        // Deleted, not recycled, so t stays the single pool entry for the exact request that
        // follows.
        delete other;
    }
    EXPECT_EQ(d.CreateRenderTarget(64, 64, F::Color, true, true), t);
    delete t;
}

TEST(GSTexturePool, SizesAreClampedToTheDevice) {
    PoolDevice d(false, 4096);
    // The width 0 is raised to 1 and the height 5000 is cut to the device's 4096.
    std::unique_ptr<GSTexture> t(d.CreateTexture(0, 5000, 1, F::Color));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->GetWidth(), 1);
    EXPECT_EQ(t->GetHeight(), 4096);
    // A level count of -1 asks for a full chain. The longer side decides: 300 halves down to 1 in
    // nine levels, which the limit cuts to seven.
    std::unique_ptr<GSTexture> chain(d.CreateTexture(300, 20, -1, F::Color));
    EXPECT_EQ(chain->GetMipmapLevels(), 7) << "at most seven levels";
    // 8, 4, 2, 1 makes four levels, although the shorter side reaches 1 after two.
    std::unique_ptr<GSTexture> small(d.CreateTexture(8, 2, -1, F::Color));
    EXPECT_EQ(small->GetMipmapLevels(), 4);
}

TEST(GSTexturePool, ClearAndInvalidateStates) {
    PoolDevice d;
    std::unique_ptr<GSTexture> cleared(d.CreateRenderTarget(16, 16, F::Color, true));
    EXPECT_EQ(cleared->GetState(), GSTexture::State::Cleared);
    EXPECT_EQ(cleared->GetClearColor(), 0u);
    std::unique_ptr<GSTexture> kept(d.CreateRenderTarget(16, 16, F::Color, false));
    EXPECT_EQ(kept->GetState(), GSTexture::State::Invalidated);
    std::unique_ptr<GSTexture> depth(d.CreateDepthStencil(16, 16, false));
    EXPECT_EQ(depth->GetState(), GSTexture::State::Invalidated);
    EXPECT_EQ(depth->GetType(), GSTexture::DepthStencilTarget);
    GSTexture* plain = d.CreateTexture(16, 16, 1, F::Color);
    // Dirty is set by hand so that a reset on reuse would show.
    plain->SetState(GSTexture::State::Dirty);
    d.Recycle(plain);
    GSTexture* again = d.CreateTexture(16, 16, 1, F::Color);
    ASSERT_EQ(again, plain);
    EXPECT_EQ(again->GetState(), GSTexture::State::Dirty) << "a plain texture keeps its state";
    delete again;

    // A reused target fetched with a clear has its old pixels cleared on the headless device.
    auto* rt = static_cast<GSTextureCPU*>(d.CreateRenderTarget(4, 4, F::Color, false));
    rt->Fill(0xFF00FF00u);
    d.Recycle(rt);
    ASSERT_EQ(d.CreateRenderTarget(4, 4, F::Color, true, true), rt);
    // Reads the last pixel of the last row, so the clear must have reached the end of the surface.
    EXPECT_EQ(rt->Row32(3)[3], 0u);
    delete rt;
}

TEST(GSTexturePool, MemoryEstimate) {
    PoolDevice d;
    // One byte a pixel gives 100 x 100 = 10000; the Color texture below adds four bytes a pixel,
    // 40000.
    d.Recycle(d.CreateTexture(100, 100, 1, F::UNorm8));
    EXPECT_EQ(d.GetPoolMemoryUsage(), 10000u);
    d.Recycle(d.CreateTexture(100, 100, 1, F::Color));
    EXPECT_EQ(d.GetPoolMemoryUsage(), 50000u);
    // The request takes the pooled UNorm8 surface out, which lowers the estimate by 10000; a fresh
    // surface would have left it at 50000.
    delete d.CreateTexture(100, 100, 1, F::UNorm8);
    EXPECT_EQ(d.GetPoolMemoryUsage(), 40000u);
    d.PurgePool();
    EXPECT_EQ(d.GetPoolMemoryUsage(), 0u);
    EXPECT_EQ(d.GetTexturePoolSize(), 0u);
}

TEST(GSTexturePool, TrimmingKeepsYoungEntries) {
    PoolDevice d;
    std::vector<GSTexture*> held;
    for (int i = 0; i < 301; ++i) held.push_back(d.CreateTexture(4 + i, 4, 1, F::Color));
    // The last texture is held back, so that its return five frames later is what brings the pool
    // to 301 entries.
    for (int i = 0; i < 300; ++i) d.Recycle(held[static_cast<size_t>(i)]);
    for (int i = 0; i < 5; ++i) d.ExpirePoolEntries();
    d.Recycle(held.back());
    EXPECT_EQ(d.GetTexturePoolSize(), 301u) << "the oldest entry is 5 frames old";
    // The first 300 entries reach ten frames and go, while the late one is five frames old and
    // stays.
    for (int i = 0; i < 5; ++i) d.ExpirePoolEntries();
    EXPECT_EQ(d.GetTexturePoolSize(), 1u) << "ten frames without use expire plain textures";
}

TEST(GSTexturePool, PlainTexturesExpireAfterTenFramesTargetsAfterTwenty) {
    PoolDevice d;
    d.Recycle(d.CreateTexture(8, 8, 1, F::Color));
    d.Recycle(d.CreateRenderTarget(8, 8, F::Color));
    for (int i = 1; i <= 20; ++i) {
        d.ExpirePoolEntries();
        EXPECT_EQ(d.GetTexturePoolSize(), i < 10 ? 1u : 0u) << "frame " << i;
        EXPECT_EQ(d.GetTargetPoolSize(), i < 20 ? 1u : 0u) << "frame " << i;
    }
}

TEST(GSTexturePool, AFailedAllocationPurgesThePoolAndRetriesOnce) {
    PoolDevice d;
    d.Recycle(d.CreateRenderTarget(8, 8, F::Color));
    d.fail_next = 1;
    // Restarts the count after the setup surface. The 16 x 16 request cannot match the pooled 8 x
    // 8 target, so it has to allocate: one failure, the purge, one success.
    d.created = 0;
    std::unique_ptr<GSTexture> t(d.CreateRenderTarget(16, 16, F::Color));
    EXPECT_TRUE(t);
    EXPECT_EQ(d.created, 2);
    EXPECT_EQ(d.GetTargetPoolSize(), 0u);
    // Two failures use up the first attempt and its single retry, so the caller gets null.
    d.fail_next = 2;
    EXPECT_EQ(d.CreateRenderTarget(16, 16, F::Color), nullptr);
}

} // namespace
