// Replacement images read back as the files were made: PNGs of every colour type, depth and interlacing
// written through libpng, and DDS files of the uncompressed layouts and BC1/BC3 with their levels; files
// whose declared sizes do not hold are refused.
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacementImage.h"
#include "tests/GS/Renderers/HW/GSTextureCache/tc_pack_files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace {

namespace img = GSTextureReplacementImages;

// Each test writes a file into a temporary directory, loads it by name and compares the resulting
// ReplacementImage with values worked out from the pixels that went in. PNG and uncompressed DDS
// files are compared as RGBA texels, compressed DDS files by their block sizes, levels and alpha
// range. Files that are broken or contradict their own header must give no image. With both format
// flags set, as here, no file is turned down for lack of device support.
constexpr ReplacementFormats kAllFormats{true, true};

// Texels differ in every channel, alpha included, so swapped channels or rows show up: the first
// is 0x10203040, the second 0x20406080 ^ 0x01000000 = 0x21406080.
std::vector<u32> pattern(u32 w, u32 h) {
    std::vector<u32> p(w * h);
    for (u32 i = 0; i < p.size(); ++i) p[i] = 0x10203040u * (i + 1) ^ (i << 24);
    return p;
}

// Rows are copied one by one because the image's pitch may be wider than its texels. It assumes 4
// bytes a texel, so it does not suit block compressed images.
std::vector<u32> texels(const ReplacementImage& image) {
    std::vector<u32> out(image.width * image.height);
    for (u32 y = 0; y < image.height; ++y)
        std::memcpy(&out[y * image.width], image.pixels.data() + size_t{y} * image.pitch, image.width * 4);
    return out;
}

TEST(ReplacementImages, PngOfEveryColourTypeComesOutAsItsRgba) {
    qor_test::TempDir dir("qor-tr-png");
    // A width of whole groups of four: the alpha scan leaves a last partial group out.
    const u32 w = 8, h = 3;
    const std::vector<u32> src = pattern(w, h);
    auto with_alpha = [&](auto f) {
        std::vector<u32> out;
        for (u32 p : src) out.push_back(f(p));
        return out;
    };
    // The expected grey is the low byte of the source texel, repeated in the three colour
    // channels.
    const auto grey = [](u32 p, u32 a) { const u32 g = p & 0xFF; return g | g << 8 | g << 16 | a << 24; };
    struct Case {
        const char* name;
        int colour_type, depth;
        bool interlaced;
        std::vector<u32> expect;
    };
    // The numbers are PNG's own colour types: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    // Files without alpha are expected to get 0x80, which the GS treats as fully opaque, and not
    // 0xFF.
    const Case cases[] = {
        {"rgba", 6, 8, false, src},
        {"rgb", 2, 8, false, with_alpha([](u32 p) { return (p & 0xFFFFFF) | 0x80000000u; })},
        {"grey", 0, 8, false, with_alpha([&](u32 p) { return grey(p, 0x80); })},
        {"grey_alpha", 4, 8, false, with_alpha([&](u32 p) { return grey(p, p >> 24); })},
        {"palette", 3, 8, false, src},
        {"rgba16", 6, 16, false, src},
        {"rgb16", 2, 16, false, with_alpha([](u32 p) { return (p & 0xFFFFFF) | 0x80000000u; })},
        {"interlaced", 6, 8, true, src},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".png");
        ASSERT_TRUE(tc_pack::write_png(path, w, h, src, c.colour_type, c.depth, c.interlaced));
        const std::optional<ReplacementImage> image = img::LoadReplacementTexture(path, true, kAllFormats);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, GSTexture::Format::Color);
        EXPECT_EQ(image->width, w);
        EXPECT_EQ(image->height, h);
        EXPECT_TRUE(image->mips.empty());
        EXPECT_EQ(texels(*image), c.expect);
        // The range is worked out from the expected texels, so for the types without alpha both
        // ends are 0x80.
        u8 lo = 255, hi = 0;
        for (u32 p : c.expect) {
            lo = std::min<u8>(lo, static_cast<u8>(p >> 24));
            hi = std::max<u8>(hi, static_cast<u8>(p >> 24));
        }
        EXPECT_EQ(image->alpha_min, lo);
        EXPECT_EQ(image->alpha_max, hi);
    }
}

TEST(ReplacementImages, ReadersGoByACaseBlindExtension) {
    qor_test::TempDir dir("qor-tr-ext");
    ASSERT_TRUE(tc_pack::write_png(dir.file("x.PNG"), 1, 1, {0xFF112233u}, 2));
    EXPECT_TRUE(img::LoadReplacementTexture(dir.file("x.PNG"), true, kAllFormats));
    // These lookups go by the name alone; none of the files exists. An unknown extension and a
    // missing one both give no loader.
    EXPECT_EQ(img::GetReplacementLoader("a.tga"), nullptr);
    EXPECT_EQ(img::GetReplacementLoader("noextension"), nullptr);
    EXPECT_NE(img::GetReplacementLoader("a.Dd"), nullptr);
    // A broken file is a failed load, not an image; so is one wider than any texture.
    std::ofstream(dir.file("bad.png")) << "not a png at all";
    EXPECT_FALSE(img::LoadReplacementTexture(dir.file("bad.png"), true, kAllFormats));
    // This is a well-formed PNG just one pixel over the limit, so the refusal tests the size check
    // and not the decoder.
    ASSERT_TRUE(tc_pack::write_png(dir.file("wide.png"), img::kMaxDimension + 1, 1,
                                   std::vector<u32>(img::kMaxDimension + 1, 0xFF000000u), 6));
    EXPECT_FALSE(img::LoadReplacementTexture(dir.file("wide.png"), true, kAllFormats));
}

TEST(ReplacementImages, SavedPngReadsBackAsWritten) {
    qor_test::TempDir dir("qor-tr-save");
    const std::vector<u32> src = pattern(7, 4);
    // Rows at a pitch wider than the image: only the image's part is written.
    std::vector<u32> padded(9 * 4, 0xDEADBEEFu);
    // Two filler words stay at the end of each row of nine. If the pitch were ignored, the second
    // saved row would start at word 7, which is 0xDEADBEEF, and the comparison would fail.
    for (u32 y = 0; y < 4; ++y) std::memcpy(&padded[y * 9], &src[y * 7], 7 * 4);
    ASSERT_TRUE(img::SavePNGImage(dir.file("out.png"), 7, 4, reinterpret_cast<const u8*>(padded.data()), 9 * 4, 1));
    const std::optional<ReplacementImage> image = img::LoadReplacementTexture(dir.file("out.png"), true, kAllFormats);
    ASSERT_TRUE(image);
    EXPECT_EQ(texels(*image), src);
    // The directory does not exist; saving must report failure and not create it.
    EXPECT_FALSE(img::SavePNGImage(dir.file("missing/out.png"), 7, 4, reinterpret_cast<const u8*>(padded.data()),
                                   9 * 4, 1));
}

// Writes the low bytes of each word first, and the second argument is how many are kept:
// 0x11223344 gives 44 33 22 11 with 4, and 44 33 22 with 3.
std::vector<u8> bytes_of(const std::vector<u32>& texels, int drop_alpha_to_bytes = 4) {
    std::vector<u8> out;
    for (u32 t : texels)
        for (int b = 0; b < drop_alpha_to_bytes; ++b) out.push_back(static_cast<u8>(t >> (8 * b)));
    return out;
}

TEST(ReplacementImages, UncompressedDdsLayoutsBecomeRgba) {
    qor_test::TempDir dir("qor-tr-dds");
    const u32 w = 4, h = 2;
    const std::vector<u32> stored = pattern(w, h); // as the file holds them, little-endian words
    // Alpha and green stay, red and blue change places: 0xAABBCCDD becomes 0xAADDCCBB.
    const auto swap_rb = [](u32 p) { return (p & 0xFF00FF00u) | (p >> 16 & 0xFF) | (p & 0xFF) << 16; };
    struct Case {
        const char* name;
        u32 pf_flags, bits, masks[4];
        std::vector<u32> expect;
    };
    std::vector<u32> bgra, bgrx, rgbx, bgr, rgba;
    // The alpha filled in for a layout without one depends on the layout: 0xFF for bgrx and bgr,
    // 0x80 for rgbx. Whatever the file holds in the unused byte must not come through.
    for (u32 p : stored) {
        bgra.push_back(swap_rb(p));
        bgrx.push_back(swap_rb(p) | 0xFF000000u);
        rgbx.push_back((p & 0xFFFFFF) | 0x80000000u);
        bgr.push_back(swap_rb(p & 0xFFFFFF) | 0xFF000000u);
        rgba.push_back(p);
    }
    // The masks say which bits of a stored word are red, green, blue and alpha, in that order.
    // Flag 0x40 marks uncompressed RGB, and 0x41 adds that the alpha mask counts.
    const Case cases[] = {
        {"bgra", 0x41, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, bgra},
        {"bgrx", 0x40, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, bgrx},
        {"rgbx", 0x40, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0}, rgbx},
        {"bgr", 0x40, 24, {0x00FF0000, 0x0000FF00, 0x000000FF, 0}, bgr},
        {"rgba", 0x41, 32, {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}, rgba},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tc_pack::Dds d;
        d.width = w;
        d.height = h;
        d.pf_flags = c.pf_flags;
        d.bits = c.bits;
        std::memcpy(d.masks, c.masks, sizeof d.masks);
        // The 24-bit case drops the top byte of each word, so its rows are 12 bytes in the file.
        d.data = bytes_of(stored, static_cast<int>(c.bits / 8));
        const std::string path = dir.file(std::string(c.name) + ".dds");
        ASSERT_TRUE(tc_pack::write_dds(path, d));
        const std::optional<ReplacementImage> image = img::LoadReplacementTexture(path, false, kAllFormats);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format, GSTexture::Format::Color);
        // The pitch is that of the converted image, so the 24-bit rows also come out at 16 bytes.
        EXPECT_EQ(image->pitch, w * 4);
        EXPECT_EQ(texels(*image), c.expect);
    }
}

TEST(ReplacementImages, CompressedDdsKeepsItsBlocksLevelsAndAlpha) {
    qor_test::TempDir dir("qor-tr-bc");
    // DXT1 16x8 with a full chain asked by a zero count: levels 8x4, 4x2, 2x1, 1x1 of one block each.
    tc_pack::Dds d;
    d.width = 16;
    d.height = 8;
    d.flags = 0x1007 | 0x20000;
    d.pf_flags = 0x4;
    d.fourcc = 0x31545844;
    // The base level has 4x2 = 8 blocks, 8x4 has 2, and the three smaller levels take one block
    // each: 13 blocks of 8 bytes.
    for (int i = 0; i < 8 + 2 + 1 + 1 + 1; ++i) {
        const std::vector<u8> b = tc_pack::bc1_block(0xF800);
        d.data.insert(d.data.end(), b.begin(), b.end());
    }
    ASSERT_TRUE(tc_pack::write_dds(dir.file("dxt1.dds"), d));
    std::optional<ReplacementImage> image = img::LoadReplacementTexture(dir.file("dxt1.dds"), false, kAllFormats);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, GSTexture::Format::BC1);
    // For compressed formats the pitch is one row of blocks, here 4 blocks of 8 bytes, and the
    // base level has two such rows.
    EXPECT_EQ(image->pitch, 4u * 8);
    EXPECT_EQ(image->pixels.size(), 8u * 8);
    // mips leaves out the base level, so mips[0] is 8x4 with two blocks and mips[3] is 1x1, which
    // still takes a whole block.
    ASSERT_EQ(image->mips.size(), 4u);
    EXPECT_EQ(image->mips[0].width, 8u);
    EXPECT_EQ(image->mips[0].pixels.size(), 16u);
    EXPECT_EQ(image->mips[3].width, 1u);
    EXPECT_EQ(image->mips[3].pixels.size(), 8u);
    EXPECT_EQ(image->alpha_min, 255);
    EXPECT_EQ(image->alpha_max, 255);
    // Only the base level when asked.
    image = img::LoadReplacementTexture(dir.file("dxt1.dds"), true, kAllFormats);
    ASSERT_TRUE(image);
    EXPECT_TRUE(image->mips.empty());
    // The file ends before its last level: the levels read so far stand.
    d.data.resize(d.data.size() - 8);
    ASSERT_TRUE(tc_pack::write_dds(dir.file("short.dds"), d));
    image = img::LoadReplacementTexture(dir.file("short.dds"), false, kAllFormats);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->mips.size(), 3u);

    tc_pack::Dds d5;
    d5.width = d5.height = 8;
    d5.pf_flags = 0x4;
    d5.fourcc = 0x35545844;
    // An 8x8 image is four BC3 blocks. All carry alpha 0x40, so both ends of the range must be
    // 0x40 and not the 255 of the BC1 file.
    for (int i = 0; i < 4; ++i) {
        const std::vector<u8> b = tc_pack::bc3_block(0x07E0, 0x40);
        d5.data.insert(d5.data.end(), b.begin(), b.end());
    }
    ASSERT_TRUE(tc_pack::write_dds(dir.file("dxt5.dds"), d5));
    image = img::LoadReplacementTexture(dir.file("dxt5.dds"), false, kAllFormats);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->format, GSTexture::Format::BC3);
    EXPECT_EQ(image->alpha_min, 0x40);
    EXPECT_EQ(image->alpha_max, 0x40);
    // A device without block compression takes none of it.
    EXPECT_FALSE(img::LoadReplacementTexture(dir.file("dxt5.dds"), false, ReplacementFormats{}));
}

TEST(ReplacementImages, DdsWhoseSizesDoNotHoldIsRefused) {
    qor_test::TempDir dir("qor-tr-bad");
    // The number of blocks is given apart from the size, so a case can hold more or less data than
    // its header asks for.
    const auto bc1 = [](u32 w, u32 h, size_t blocks) {
        tc_pack::Dds d;
        d.width = w;
        d.height = h;
        d.pf_flags = 0x4;
        d.fourcc = 0x31545844;
        for (size_t i = 0; i < blocks; ++i) {
            const std::vector<u8> b = tc_pack::bc1_block(0x001F);
            d.data.insert(d.data.end(), b.begin(), b.end());
        }
        return d;
    };
    struct Case {
        const char* name;
        tc_pack::Dds dds;
        bool loads;
    };
    tc_pack::Dds narrow_pitch = bc1(16, 4, 4);
    narrow_pitch.flags |= 0x8 | 0x80000;
    narrow_pitch.pitch_or_linear = 8; // one block, where a row holds four
    // Eight blocks for a row of four: the pitch of 64 bytes is 32 of texels and 32 of padding,
    // which a reader has to accept and skip.
    tc_pack::Dds wide_pitch = bc1(16, 4, 8);
    wide_pitch.flags |= 0x8 | 0x80000;
    wide_pitch.pitch_or_linear = 64;
    tc_pack::Dds huge;
    huge.width = huge.height = 32767; // 4 GiB of texels behind a few bytes
    huge.data.assign(64, 0);
    // The three blocks are exactly the real chain of 4x4, 2x2 and 1x1, so the data is complete and
    // only the count is too high.
    tc_pack::Dds endless_chain = bc1(4, 4, 3);
    endless_chain.flags |= 0x20000;
    endless_chain.mip_count = 40; // more levels than a 4x4 image has
    tc_pack::Dds depth = bc1(4, 4, 1);
    depth.flags |= 0x800000;
    // The header is valid but nothing follows it, so the texels would begin right at the end of
    // the file.
    tc_pack::Dds no_data = bc1(4, 4, 0);
    tc_pack::Dds bc7;
    bc7.width = bc7.height = 4;
    bc7.pf_flags = 0x4;
    bc7.fourcc = 0x12345678;
    bc7.data.assign(16, 0);
    // The 30x30 case has all the data its rounded up size needs, 8 * 8 = 64 blocks, so it is
    // refused for its dimensions and not for being short.
    const Case cases[] = {
        {"not_multiple_of_blocks", bc1(30, 30, 64), false},
        {"pitch_below_row", narrow_pitch, false},
        {"pitch_above_row", wide_pitch, true},
        {"huge", huge, false},
        {"mip_count_past_chain", endless_chain, true},
        {"depth", depth, false},
        {"offset_at_end", no_data, false},
        {"unknown_fourcc", bc7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".dds");
        ASSERT_TRUE(tc_pack::write_dds(path, c.dds));
        const std::optional<ReplacementImage> image = img::LoadReplacementTexture(path, false, kAllFormats);
        EXPECT_EQ(image.has_value(), c.loads);
        // The count of 40 picks out the chain case: 2x2 and 1x1 below the base are kept, and the
        // other 37 or so claimed levels are not made up.
        if (image && c.dds.mip_count == 40) {
            EXPECT_EQ(image->mips.size(), 2u);
        }
    }
}

} // namespace
