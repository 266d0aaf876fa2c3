// Target records against the fake device: what they ask for, what they hold and what they give back.
#include "tests/GS/Renderers/HW/GSTextureCache/tc_replay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The target tests drive the cache by replay scripts or direct calls and then compare its own
// memory counters with what the fake device says is handed out. A texture that is leaked, or
// counted at the wrong size, makes the two disagree. The clear colour test checks a pure
// conversion and needs no device, and the last test follows an injected hash cache entry until it
// ages out.
TEST(GSTextureCacheTargets, EveryTextureGoesBackToThePool) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"targets of both types", "target colour 0 10 PSMCT32 640 448 2\ntarget depth 0x1000 10 PSMZ24 640 448 2\n"},
        {"a temporary depth copy", "tempdepth 64 64\n"},
        {"a failed creation", "fail create 2\ntarget colour 0 1 PSMCT32 64 64 1\ntarget colour 0x20 1 PSMCT32 32 "
                              "32 1\n"},
        {"sources copied and converted from targets",
         "target depth 0x1000 10 PSMZ32 640 448 1\ndrawn depth 0x1000 0 0 640 448\n"
         "tsource depth 0x1000 0x1000 10 PSMCT32 10 9\ntarget colour 0 10 PSMCT16 640 448 2\n"
         "drawn colour 0 0 0 640 448\ntsource colour 0 0x20 10 PSMT8 10 9\n"},
        {"a depth target made from a colour one", "target colour 0x1000 10 PSMCT32 640 448 1\n"
                                                  "drawn colour 0x1000 0 0 640 448\n"
                                                  "ltarget depth 0x1000 10 PSMZ32 640 448 preserve_rgb\n"},
        {"a rescaled target", "target colour 0 10 PSMCT32 64 64 1\ndrawn colour 0 0 0 64 64\n"
                              "ltarget colour 0 10 PSMCT32 64 64 scale 2 preserve_rgb\n"},
        {"targets taken in by a larger one, a source keeping one's texture",
         "option UserHacks_TextureInsideRt 1\ntarget colour 0 10 PSMCT32 640 448 1\nvalid colour 0 0 0 640 448\n"
         "draw\ntarget colour 0x20 1 PSMCT32 64 32 1\ndrawn colour 0x20 0 0 64 32\nuse colour 0x20\n"
         "tsource colour 0x20 0x20 1 PSMCT32 6 5\nabsorb colour 0 source 0x20\n"},
        {"the split of a tall depth buffer", "option UserHacks_TextureInsideRt 1\ntarget depth 0 10 PSMZ32 640 960 1\n"
                                             "drawn depth 0 0 0 640 960\n"
                                             "ltarget depth 0x12c0 10 PSMZ32 640 480 ds 0 offset 0\n"},
    };
    for (const Case& c : cases) {
        TcReplay replay;
        std::istringstream in(c.script);
        replay.Run(in);
        ASSERT_FALSE(replay.Failed()) << c.name;
        // Without this check a script that created nothing would pass the zero checks below.
        EXPECT_GT(replay.Device().HeldBytes(), 0u) << c.name;
        // Sources, targets and the hash cache are all emptied, because a texture can be held by a
        // source after its target has gone.
        replay.Cache().RemoveAll(true, true, true);
        EXPECT_EQ(replay.Device().HeldBytes(), 0u) << c.name;
        EXPECT_EQ(replay.Device().HeldTextures(), 0u) << c.name;
        EXPECT_EQ(replay.Cache().GetTargetMemoryUsage(), 0u) << c.name;
    }
}

TEST(GSTextureCacheTargets, TheCountedBytesAreTheTexturesOwn) {
    TcReplay replay;
    // The odd size at scale 3 shows any rounding: 641 * 3 = 1923 and 449 * 3 = 1347, which at 4
    // bytes a pixel is 10361124 bytes.
    replay.Renderer().upscale = 3;
    GSTextureCache::Target* t =
        replay.Cache().CreateTargetRecord(GSTextureCache::MakeTex0(0, 10, PSMCT32), 641, 449, 3.0f, 0, true);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_texture->GetWidth(), 1923);
    EXPECT_EQ(t->m_texture->GetHeight(), 1347);
    EXPECT_EQ(replay.Cache().GetTargetMemoryUsage(), 1923ull * 1347 * 4);
    EXPECT_EQ(replay.Device().HeldBytes(), replay.Cache().GetTargetMemoryUsage());
}

// A clear colour becomes the depth value of the destination's bits, as a fraction of 2^32.
TEST(GSTextureCacheTargets, ClearColoursBecomeDepthsOfTheDestinationsBits) {
    // Fewer destination bits keep the low bits of the colour and do not rescale it: 0x12345678 to
    // 16 bits is 0x5678. A 16-bit source is packed to 5:5:5:1 first, so 0x80F8F8F8 gives 31, 31,
    // 31 and a set alpha bit, 0xFFFF.
    struct Case {
        u32 colour, source_bits, dest_bits;
        double depth;
    } cases[] = {
        {0xFFFFFFFF, 32, 24, 16777215.0},
        {0xFFFFFFFF, 32, 32, 4294967295.0},
        {0x12345678, 32, 16, 0x5678},
        {0x80F8F8F8, 16, 16, 0xFFFF},
    };
    // The divisor is 2^32 whatever the destination's bits, so a full 24-bit depth comes out near
    // 1/256, not near 1. The comparison allows for float rounding, which turns 4294967295 / 2^32
    // into 1.0.
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GSTextureCache::ConvertClearColorToDepth(c.colour, c.source_bits, c.dest_bits),
                        static_cast<float>(c.depth / 4294967296.0))
            << std::hex << c.colour << " " << c.dest_bits;
}

} // namespace

namespace {

// A replacement injected where no entry was is held by nobody: it ages like any unused entry and goes.
TEST(GSTextureCacheHash, AnInjectedEntryAgesOutWhenNoSourceTakesIt) {
    TcReplay replay;
    GSTextureCache::HashCacheKey key;
    // The hash is made up, and no source is created in this test, so nothing can take the entry.
    key.TEX0Hash = 0x1234;
    GSTexture* tex = replay.Device().CreateTexture(64, 64, 1, GSTexture::Format::Color);
    replay.Cache().InjectHashCacheTexture(key, tex, {0, 255});
    ASSERT_EQ(replay.Cache().HashCache().size(), 1u);
    EXPECT_EQ(replay.Cache().HashCache().begin()->second.refcount, 0u);
    EXPECT_EQ(replay.Cache().GetHashCacheReplacementMemoryUsage(), 64u * 64 * 4);
    // After 31 steps an entry without users must be gone; a reference wrongly counted at injection
    // would keep it here.
    for (int i = 0; i < 31; ++i) replay.Cache().IncAge();
    EXPECT_TRUE(replay.Cache().HashCache().empty());
    // The replacement counter has to fall along with the entry, by the 64 * 64 * 4 bytes it rose
    // at injection.
    EXPECT_EQ(replay.Cache().GetHashCacheReplacementMemoryUsage(), 0u);
    EXPECT_EQ(replay.Device().HeldBytes(), 0u) << "the texture went back to the pool";
}

} // namespace
