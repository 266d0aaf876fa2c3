// Texture bases: the format table's pitch and size arithmetic, the mipmap rule and debug images.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/GSState/GSConfig.h"

#include <gtest/gtest.h>

namespace {

using F = GSTexture::Format;

TEST(GSTextureBase, PitchAndSizeArithmetic) {
    GSDevice device;
    std::unique_ptr<GSTexture> bc2(device.CreateTexture(10, 10, 1, F::BC2));
    std::unique_ptr<GSTexture> colour(device.CreateTexture(10, 10, 1, F::Color));
    EXPECT_EQ(bc2->GetUploadPitch(10), 48u);
    EXPECT_EQ(colour->GetUploadPitch(10), 40u);
    EXPECT_EQ(bc2->GetUploadSize(10, 48), 3u * 48);
    EXPECT_EQ(GSTexture::GetRowLengthForPitchOfFormat(F::BC1, 16), 8u);
    EXPECT_EQ(GSTexture::GetRowLengthForPitchOfFormat(F::Color, 41), 11u);
    EXPECT_EQ(GSDownloadTexture::GetBufferSize(100, 50, F::Color, 256), 25600u);

    GSDownloadTextureCPU bc1(16, 16, F::BC1);
    ASSERT_TRUE(bc1.Map({0, 0, 16, 16}));
    const u32 pitch = bc1.GetMapPitch();
    EXPECT_EQ(pitch, 32u) << "four blocks of 8 bytes, aligned to 32";
    u32 offset = 0, size = 0, rows = 0;
    bc1.GetTransferSize({4, 4, 12, 8}, &offset, &size, &rows);
    EXPECT_EQ(offset, pitch + 8u);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(rows, 1u);
}

TEST(GSTextureBase, MipmapsAreBuiltOnceAndOnlyWhereThereAreLevels) {
    struct Case {
        int levels;
        F format;
        bool still_pending;
    };
    for (const Case c : {Case{1, F::Color, true}, Case{4, F::BC1, true}, Case{4, F::Color, false}}) {
        GSTextureCPU t(GSTexture::Texture, 8, 8, c.levels, c.format);
        t.GenerateMipmapsIfNeeded();
        EXPECT_EQ(t.NeedsMipmaps(), c.still_pending) << c.levels;
        t.GenerateMipmapsIfNeeded();
        EXPECT_EQ(t.NeedsMipmaps(), c.still_pending);
    }
}

TEST(GSTextureBase, FormatsWithoutAnImageKindAreNotSaved) {
    g_gs_device = std::make_unique<GSDevice>();
    GSTextureCPU t(GSTexture::Texture, 4, 4, 1, F::ColorHDR);
    EXPECT_FALSE(t.Save(::testing::TempDir() + "never-written.png"));
    g_gs_device.reset();
}

} // namespace
