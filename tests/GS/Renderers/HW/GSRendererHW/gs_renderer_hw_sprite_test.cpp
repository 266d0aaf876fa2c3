// Sprite batches made fewer sprites, and the half-texel shift of upscaled target reads.
#include "tests/GS/Renderers/HW/GSRendererHW/hw_renderer_fixture.h"

namespace {

using namespace hw_fixture;

// A target at FBP 0x80 drawn first, then sprites reading it into FBP 0.
class TargetReads : public RendererHW {
protected:
    void picture() {
        base_with({{0x4C, frame(0x80, 10, PSMCT32)}});
        ASSERT_NE(sprite(0x80402010u, kSprite | kGouraud), nullptr);
    }
    // Sprites x0, y0, x1, y1 whose texels are the pixels plus du, through the given CLAMP and TEX1.
    const HwRecordingDevice::Draw* read(const std::vector<std::array<u32, 4>>& sprites, u64 clamp, u32 du = 0) {
        base_with({{0x06, tex0_reg(0x80 * 32, 10, PSMCT32, 10, 10)}, {0x08, clamp}});
        Gif g;
        g.regs({{0x00, kSprite | kTextured | kUV}, {0x01, rgbaq(0x80, 0x80, 0x80, 0x80)}});
        for (const auto& q : sprites)
            g.regs({{0x03, uv(q[0] * 16 + du, q[1] * 16)}, {0x05, xyz(q[0], q[1])}, {0x03, uv(q[2] * 16 + du, q[3] * 16)},
                    {0x05, xyz(q[2], q[3])}});
        return flush_batch(g);
    }
};

TEST_F(TargetReads, HalfPageSpritesThroughARegionRepeatBecomeOne) {
    picture();
    // A region repeat over the whole texture; 32x16 is half a PSMCT32 page.
    const u64 repeat = 3 | 3 << 2 | u64{1023} << 4 | u64{1023} << 14;
    const std::vector<std::array<u32, 4>> halves = {{0, 0, 32, 16}, {32, 0, 64, 16}, {0, 16, 32, 32}, {32, 16, 64, 32}};
    const HwRecordingDevice::Draw* d = read(halves, repeat);
    ASSERT_NE(d, nullptr);
    const u32 per_sprite = 6; // two triangles a sprite on this device
    EXPECT_EQ(d->config.nindices, per_sprite) << "one sprite";
    EXPECT_EQ(r->DrawRect(), GSVector4i(0, 0, 64, 32));
    // Quarter pages are left as they are, and so is a plain clamp.
    const std::vector<std::array<u32, 4>> quarters = {{0, 0, 16, 8}, {16, 0, 32, 8}};
    d = read(quarters, repeat);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.nindices, 2 * per_sprite);
    d = read(halves, 1 | 1 << 2);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->config.nindices, 4 * per_sprite);
}

TEST_F(TargetReads, TheHalfPixelOptionShiftsUpscaledTargetReads) {
    GSConfig.upscale_multiplier = 2.0f;
    r.reset();
    r.emplace(dev);
    r->SetRegsMem(regs.data());
    picture();
    struct Case {
        u8 option;
        float sixteenths; // the shift of a read starting at U = 8
    } cases[] = {{0, 0}, {1, 0}, {2, 4}, {3, 8}};
    float plain = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.option));
        GSConfig.UserHacks_HalfPixelOffset = c.option;
        const HwRecordingDevice::Draw* d = read({{0, 0, 64, 64}}, 0, 8);
        ASSERT_NE(d, nullptr);
        const float scale = d->config.cb_vs.texture_scale[0];
        ASSERT_GT(scale, 0.0f);
        if (c.option == 0) plain = d->config.cb_vs.texture_offset[0];
        EXPECT_FLOAT_EQ((d->config.cb_vs.texture_offset[0] - plain) / scale, c.sixteenths);
    }
}

} // namespace
