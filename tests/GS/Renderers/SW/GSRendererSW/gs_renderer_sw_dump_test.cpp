// The software renderer's debug dumps: a draw's texture, frame and depth before and after it is drawn,
// and the register, transfer and statistics files of each field, read back from their folder.
#include "GS/Renderers/SW/GSRendererSW/GSRendererSW.h"
#include "GS/GSState/GSConfig.h"
#include "common/image/Image.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>

namespace {

using namespace gif_test;
namespace fs = std::filesystem;

// PRIM for the draws below: 6 is a sprite, bit 4 turns texturing on and bit 8 takes UV coordinates
// instead of ST.
constexpr u64 kTexturedSprite = 6 | 1 << 4 | 1 << 8;

// Each test gets its own dump folder, device and renderer. Dumping is driven by the global
// GSConfig, so a test flips the Save switches, calls draw() or VSync(), and then reads what landed
// in the folder.
class RendererSWDumps : public ::testing::Test {
protected:
    // The options start from their defaults, so with DumpGSData alone no kind of picture is
    // selected yet. The renderer keeps the address given to SetRegsMem, which is why a test can
    // still write display registers into regs later. The texture goes to block 0x1000, where
    // draw() looks for it by default.
    void SetUp() override {
        GSConfig = ZamrixConfig::GSOptions();
        GSConfig.DumpGSData = true;
        GSConfig.SWDumpDirectory = dir.path().string();
        g_gs_device = std::make_unique<GSDevice>();
        g_gs_device->Create(0, false);
        r.emplace(0);
        r->SetRegsMem(regs.data());
        Gif up;
        upload(up, 0x1000, 1, PSMCT32, 0, 0, 32, 32, texels);
        gs_test::send(*r, up);
    }
    // The renderer is destroyed while the global device still exists. Resetting GSConfig keeps
    // later tests in the process from dumping into this folder.
    void TearDown() override {
        r->Destroy();
        r.reset();
        g_gs_device.reset();
        GSConfig = ZamrixConfig::GSOptions();
    }
    // A 32x32 decal sprite of the texture at the frame's origin, flushed.
    void draw(u64 texture = tex0(0x1000, 1, PSMCT32, 5, 5, 1, 1)) {
        // Depth sits at page 0x100 with its write mask (bit 32) set, so the draw leaves depth
        // memory alone. UV counts sixteenths of a texel, hence 32 * 16 for the far corner, which
        // maps texels to pixels one to one. Decal mode passes the texel colour through unchanged.
        Gif g;
        g.regs({{0x4C, frame(0, 10, 0)}, {0x4E, 0x100ull | 1ull << 32}, {0x40, scissor(0, 639, 0, 447)},
                {0x18, 0}, {0x47, 0}, {0x42, 0}, {0x14, 0}, {0x08, 0}, {0x1A, 1},
                {0x06, texture}, {0x00, kTexturedSprite}, {0x01, rgbaq(128, 128, 128, 128)},
                {0x03, uv(0, 0)}, {0x05, xyz(0, 0)}, {0x03, uv(32 * 16, 32 * 16)}, {0x05, xyz(32, 32)}});
        gs_test::send(*r, g);
        // The sprite stays buffered in the renderer until a flush, so without this line there
        // would be no draw to dump.
        r->Flush(GSFlushUnknown);
    }
    // The files of the folder without their draw and frame numbers, and those numbers' prefixes.
    std::set<std::string> names(std::set<std::string>* prefixes = nullptr) const {
        // A set folds files that differ only in their numbers into one entry, so two fields'
        // statistics files count as one name here.
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            // The search starts at the 'f' of the first "_f" and stops at the underscore after the
            // frame number: "12_f3_rt0_x.png" is cut at 5, giving "rt0_x.png" and the prefix
            // "12_f3". Without "_f", npos + 1 wraps to 0 and the cut falls at the first
            // underscore.
            const size_t cut = n.find('_', n.find("_f") + 1);
            out.insert(cut == std::string::npos ? n : n.substr(cut + 1));
            if (prefixes && cut != std::string::npos) prefixes->insert(n.substr(0, cut));
        }
        return out;
    }
    // Returns whichever match the directory yields first, in no fixed order, so the suffix should
    // be unique or its matches interchangeable. With no match the path is empty and the caller's
    // image load or text check fails.
    fs::path find(const std::string& suffix) const {
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename().string().ends_with(suffix)) return e.path();
        return {};
    }
    // A file that can't be opened reads as an empty string, which then fails the caller's
    // comparison.
    static std::string text_of(const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    qor_test::TempDir dir{"sw-dumps"};
    std::vector<u8> regs = std::vector<u8>(0x2000);
    std::vector<u8> texels = gs_test::pattern(32 * 32 * 4, 9);
    // Optional because the renderer is built in SetUp, after the options and the device. Being
    // declared last, it is also destroyed before the register memory it points to.
    std::optional<GSRendererSW> r;
};

TEST_F(RendererSWDumps, ADrawLeavesTheSwitchedOnPictures) {
    const std::string c32 = GSPsmName(PSMCT32), z32 = GSPsmName(0x30);
    struct Case {
        bool texture, rt, depth;
        std::set<std::string> files;
    };
    // The number in each name is the buffer's base block in hexadecimal: depth page 0x100 times 32
    // blocks a page is 0x2000. The frame case has to stay first, since its "before" picture is
    // black only while nothing has been drawn yet.
    const Case cases[] = {
        {false, true, false, {"rt0_00000_" + c32 + ".png", "rt1_00000_" + c32 + ".png"}},
        {true, false, false, {"itexraw_01000_" + c32 + ".png", "itex0_01000_" + c32 + ".png"}},
        {false, false, true, {"rz0_02000_" + z32 + ".png", "rz1_02000_" + z32 + ".png"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        // The comparison below is for equality, so files left by the previous case would fail it.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        GSConfig.SaveTexture = c.texture;
        GSConfig.SaveRT = c.rt;
        GSConfig.SaveDepth = c.depth;
        draw();
        EXPECT_EQ(names(), c.files) << c.texture << c.rt << c.depth;
        if (!c.rt) continue;
        // The first draw, from the origin to its box (one past its last pixel): black, then the texels.
        RGBA8Image before, after;
        ASSERT_TRUE(ImageLoadFromFile(&before, find("rt0_00000_" + c32 + ".png").c_str()));
        ASSERT_TRUE(ImageLoadFromFile(&after, find("rt1_00000_" + c32 + ".png").c_str()));
        ASSERT_EQ(after.GetWidth(), 33u);
        ASSERT_EQ(after.GetHeight(), 33u);
        ASSERT_EQ(before.GetWidth(), 33u);
        ASSERT_EQ(before.GetHeight(), 33u);
        const std::vector<u32> p0 = before.GetPixels();
        const std::vector<u32> p1 = after.GetPixels();
        size_t differing = 0;
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x) {
                // Row 32 and column 32 lie outside the sprite, so black is expected there in both
                // pictures.
                u32 texel = 0;
                if (x < 32 && y < 32) std::memcpy(&texel, texels.data() + (y * 32 + x) * 4, 4);
                // Only the 24 colour bits are compared. The picture has 33 pixels a row and the
                // texture 32, hence the two strides.
                differing += (p1[y * 33 + x] & 0xFFFFFFu) != (texel & 0xFFFFFFu);
                differing += (p0[y * 33 + x] & 0xFFFFFFu) != 0;
            }
        EXPECT_EQ(differing, 0u);
    }
}

TEST_F(RendererSWDumps, AnIndexedTextureLeavesItsPaletteToo) {
    Gif up;
    const std::vector<u8> palette = gs_test::pattern(16 * 16 * 4, 5);
    upload(up, 0x3000, 1, PSMCT32, 0, 0, 16, 16, palette);
    // This replaces the fixture's 32-bit texels at 0x1000 with one-byte indices.
    upload(up, 0x1000, 1, PSMT8, 0, 0, 32, 32, gs_test::pattern(32 * 32, 7));
    gs_test::send(*r, up);
    GSConfig.SaveTexture = true;
    // The trailing arguments name the palette at 0x3000 and, with the final 1, ask for it to be
    // loaded when TEX0 is written. The palette therefore has to be uploaded before this draw.
    draw(tex0(0x1000, 1, PSMT8, 5, 5, 1, 1, 0x3000, PSMCT32, 0, 0, 1));
    const std::string t8 = GSPsmName(PSMT8), c32 = GSPsmName(PSMCT32);
    EXPECT_EQ(names(), (std::set<std::string>{"itexraw_01000_" + t8 + ".png", "itex0_01000_" + t8 + ".png",
                                              "itexp_03000_" + c32 + ".png"}));
    RGBA8Image p;
    ASSERT_TRUE(ImageLoadFromFile(&p, find("itexp_03000_" + c32 + ".png").c_str()));
    // The palette is dumped as a single row with one pixel per entry, not in the 16x16 shape it
    // was uploaded in.
    ASSERT_EQ(p.GetWidth(), 256u);
    ASSERT_EQ(p.GetHeight(), 1u);
    u32 first;
    // Entry 0 is the first texel in storage, so it can be compared directly. Later entries are
    // reordered: entry 8, for example, starts the second uploaded row.
    std::memcpy(&first, palette.data(), 4);
    EXPECT_EQ(p.GetPixels()[0] & 0xFFFFFFu, first & 0xFFFFFFu) << "entry 0 is the first texel of the upload";
}

TEST_F(RendererSWDumps, EachFieldLeavesItsRegistersTransfersAndStatistics) {
    GSConfig.SaveInfo = true;
    GSConfig.SaveFrameStats = true;
    auto put = [&](u32 offset, u64 v) { std::memcpy(regs.data() + offset, &v, 8); };
    put(0x00, 1 | 1 << 2 | 0x80 << 8);                   // PMODE: circuit 1, CRTMD 1, ALP 0x80
    put(0x70, 10 << 9);                                  // DISPFB1: FBW 10
    // DX 642, DY 25, MAGH 3, DW 1279 and DH 223. Sizes and magnification are stored minus one, so
    // this shows 1280 / 4 = 320 pixels by 224 lines, while the file is expected to list the raw
    // values.
    put(0x80, 642 | 25 << 12 | 3ull << 23 | 1279ull << 32 | 223ull << 44);
    // Red is the low byte, so 0x102030 reads back as R 48, G 32, B 16.
    put(0xE0, 0x102030);                                 // BGCOLOR
    draw();
    r->VSync(0, true, false);
    draw();
    r->VSync(1, true, false);

    std::set<std::string> prefixes;
    const std::set<std::string> files = names(&prefixes);
    EXPECT_TRUE(files.count("vsync_gs_reg.txt") && files.count("frame_stats.txt")) << files.size();
    // Both fields leave a file with this ending. Either will do, because the test doesn't change
    // the registers between them. The file counts circuits from 0, so DISPFB0 is circuit 1.
    const std::string reg = text_of(find("vsync_gs_reg.txt"));
    EXPECT_NE(reg.find("DISPFB0: { BP: 0x00000, BW: 10, PSM: 0, DBX: 0, DBY: 0 }\n"
                       "DISPLAY0: { DX: 642, DY: 25, DW: 1279, DH: 223, MAGH: 3, MAGV: 0 }\n"
                       "PMODE: { EN1: 1, EN2: 0, CRTMD: 1, MMOD: 0, AMOD: 0, SLBG: 0, ALP: 128 }\n"),
              std::string::npos)
        << reg;
    EXPECT_NE(reg.find("BGCOLOR: { B: 16, G: 32, R: 48 }\n"), std::string::npos) << reg;
    EXPECT_EQ(reg.find("DISPFB1"), std::string::npos) << "circuit 2 is off";

    // One statistics file per field, each counting its own draw; the texture is converted only once.
    std::vector<std::string> stats;
    for (const auto& e : fs::directory_iterator(dir.path()))
        if (e.path().filename().string().ends_with("_frame_stats.txt")) stats.push_back(e.path().string());
    // Directory order is unspecified. The paths share one folder, so sorting puts the numbers at
    // the front of the names in charge and the first field comes first.
    std::sort(stats.begin(), stats.end());
    ASSERT_EQ(stats.size(), 2u);
    const std::string first = text_of(stats[0]), second = text_of(stats[1]);
    // 4096 is the converted texture in bytes: 32 * 32 texels of 4 bytes.
    EXPECT_EQ(first, "Prim: 1\nDraw: 1\nDrawCalls: 0\nReadbacks: 0\nSwizzle: 0\nUnswizzle: 4096\nFillrate: 0\nSyncPoint: 0\n");
    EXPECT_NE(second.find("Draw: 1\n"), std::string::npos) << second;
    EXPECT_NE(second.find("Unswizzle: 0\n"), std::string::npos) << second;
}

} // namespace
