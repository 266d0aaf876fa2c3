// Texture bases: the format table's pitch and size arithmetic, the mipmap rule and debug images.
#include "GS/Renderers/Common/GSDevice.h"
#include "GS/GSState/GSConfig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using F = GSTexture::Format;

TEST(GSTextureBase, PitchAndSizeArithmetic) {
    GSDevice device;
    // BC2 stores 4 x 4 pixel blocks of 16 bytes. Ten pixels round up to 3 blocks, so a row of
    // blocks takes 48 bytes and ten pixel rows take 3 such rows.
    std::unique_ptr<GSTexture> bc2(device.CreateTexture(10, 10, 1, F::BC2));
    std::unique_ptr<GSTexture> colour(device.CreateTexture(10, 10, 1, F::Color));
    EXPECT_EQ(bc2->GetUploadPitch(10), 48u);
    EXPECT_EQ(colour->GetUploadPitch(10), 40u);
    EXPECT_EQ(bc2->GetUploadSize(10, 48), 3u * 48);
    // 16 bytes hold two 8-byte BC1 blocks, 8 pixels. Below, 41 bytes of 4-byte pixels round up to
    // 11.
    EXPECT_EQ(GSTexture::GetRowLengthForPitchOfFormat(F::BC1, 16), 8u);
    EXPECT_EQ(GSTexture::GetRowLengthForPitchOfFormat(F::Color, 41), 11u);
    // A row of 100 x 4 = 400 bytes is aligned to 512, and 50 rows give 25600.
    EXPECT_EQ(GSDownloadTexture::GetBufferSize(100, 50, F::Color, 256), 25600u);

    GSDownloadTextureCPU bc1(16, 16, F::BC1);
    ASSERT_TRUE(bc1.Map({0, 0, 16, 16}));
    const u32 pitch = bc1.GetMapPitch();
    EXPECT_EQ(pitch, 32u) << "four blocks of 8 bytes, aligned to 32";
    u32 offset = 0, size = 0, rows = 0;
    // The rectangle starts one block across and one block row down, hence pitch + 8. It is two
    // blocks wide, 16 bytes, and one block row high.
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
    // The flag stays set with a single level and with a block-compressed format, as nothing is
    // built for them; the second call checks that the outcome is stable.
    for (const Case c : {Case{1, F::Color, true}, Case{4, F::BC1, true}, Case{4, F::Color, false}}) {
        GSTextureCPU t(GSTexture::Texture, 8, 8, c.levels, c.format);
        t.GenerateMipmapsIfNeeded();
        EXPECT_EQ(t.NeedsMipmaps(), c.still_pending) << c.levels;
        t.GenerateMipmapsIfNeeded();
        EXPECT_EQ(t.NeedsMipmaps(), c.still_pending);
    }
}

// A new texture reads as zero, whether its memory is fresh from the system or was another texture's, small
// or large, until its first upload writes it.
TEST(GSTextureBase, ANewTextureReadsAsZeroWhereverItsMemoryCameFrom) {
    // The sides give allocations from 64 bytes to 4 MiB.
    for (const int side : {4, 64, 512, 1024}) {
        for (int round = 0; round < 2; ++round) {
            auto old = std::make_unique<GSTextureCPU>(GSTexture::Texture, side, side, 1, F::Color);
            // A non-zero pattern, so that memory passed on without zeroing would be counted below.
            old->Fill(0xDEADBEEFu);
            old.reset(); // its memory is there for the next one of its size
            GSTextureCPU t(GSTexture::Texture, side, side, 1, F::Color);
            u64 nonzero = 0;
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x) nonzero += t.Row32(y)[x] != 0;
            EXPECT_EQ(nonzero, 0u) << side << " x " << side << ", round " << round;
            const std::vector<u32> row(static_cast<size_t>(side), 0x11223344u);
            // Uploads the last row alone; row 0 must still read as zero afterwards.
            ASSERT_TRUE(t.Update({0, side - 1, side, side}, row.data(), side * 4));
            EXPECT_EQ(t.Row32(side - 1)[side - 1], 0x11223344u);
            EXPECT_EQ(t.Row32(0)[0], 0u);
        }
    }
    GSTextureCPU unorm(GSTexture::Texture, 3, 5, 1, F::UNorm8);
    // Rows are found through Pitch(), since a row may take more bytes than its three pixels.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(unorm.Data()[y * unorm.Pitch() + x], 0u);
}

TEST(GSTextureBase, FormatsWithoutAnImageKindAreNotSaved) {
    g_gs_device = std::make_unique<GSDevice>();
    GSTextureCPU t(GSTexture::Texture, 4, 4, 1, F::ColorHDR);
    EXPECT_FALSE(t.Save(::testing::TempDir() + "never-written.png"));
    g_gs_device.reset();
}

} // namespace
