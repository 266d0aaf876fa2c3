// The hardware draw record: its selector layouts, the blend check and its text dump.

#include "GS/Renderers/Common/GSHWDrawConfig.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using Config = GSHWDrawConfig;

// A default GSHWDrawConfigDumpSections turns the sections on, as FormatHWDrawConfig(c) prints them
// all, so a test that wants one section starts here and sets its flag back to true. A section flag
// added to the struct must be cleared here too, or its text will show up in the single-section
// tests.
GSHWDrawConfigDumpSections none() {
    GSHWDrawConfigDumpSections s;
    s.ps = s.vs = s.blend = s.depth = s.sampler = s.alpha_second_pass = s.blend_multi_pass = s.cb_vs = s.cb_ps = false;
    return s;
}

// The comparison covers the whole line, leading tabs included, so "\ttfx: 3" does not match
// "\t\ttfx: 3". That is how the cases below tell a top-level section field from one nested a level
// deeper. getline strips the newline, so the expected line is given without one.
bool has_line(const std::string& text, const std::string& line) {
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

// The keys are compared as plain numbers, so moving, widening or reordering a bit field fails here
// even if the code still compiles and reads its fields back correctly.
TEST(GSHWDrawConfig, SelectorFieldsSitAtTheirBits) {
    Config::PSSelector ps;
    ps.tfx = 5;
    ps.wmt = 3;
    ps.blend_c = 2;
    ps.blend_mix = 1;
    ps.sw_aniso = 31;
    ps.rov_color = 1;
    ps.rov_depth = 2;
    // 5 << 24 is 0x05000000 and 3 << 30 is 0xC0000000, so the first word must be 0xC5000000. wmt
    // takes the top two bits of the word.
    EXPECT_EQ(ps.key[0], (5u << 24) | (3u << 30));
    EXPECT_EQ(ps.key[1], (2u << 17) | (1u << 30));
    // The value 31 fills bits 25 to 29 and rov_color sits directly above at bit 30, so a field one
    // bit too wide or too narrow would shift the result.
    EXPECT_EQ(ps.key[2], (31u << 25) | (1u << 30));
    // rov_depth needs two bits for the value 2 and just one is left in the third word, so it
    // starts the fourth word at bit 0.
    EXPECT_EQ(ps.key[3], 2u);
    Config::VSSelector vs;
    vs.tme = 1;
    vs.expand = 5;
    // tme is bit 1 and gives 0x02, expand starts at bit 4 and gives 5 << 4 = 0x50.
    EXPECT_EQ(vs.key, 0x52);
    Config::BlendState b;
    b.enable = 1;
    b.op = 2;
    b.src_factor = 6;
    b.dst_factor = 7;
    b.dst_factor_alpha = 15;
    b.constant = 0x80;
    // From the low end: enable is bit 0 and op starts at bit 2, so 1 + (2 << 2) = 0x09. The source
    // factor 6 is at bit 8, the destination factor 7 at bit 12, the alpha destination factor 15 at
    // bit 20 and the constant 0x80 at bit 24. Bits 16 to 19 stay zero because src_factor_alpha is
    // not set.
    EXPECT_EQ(b.key, 0x80F07609u);
    Config::DepthStencilSelector d;
    d.ztst = 2;
    d.date_one = 1;
    EXPECT_EQ(d.key, 0x12);
    // Nine four-value rows take 144 bytes and three pairs take 24 more, which ends at 168. The
    // matrix starts on the next 16-byte boundary, 176. Its four rows end at 240, and ScaleFactor
    // fills the space up to LineCovScale at 256.
    EXPECT_EQ(offsetof(Config::PSConstantBuffer, DitherMatrix), 176u);
    EXPECT_EQ(offsetof(Config::PSConstantBuffer, LineCovScale), 256u);
    EXPECT_EQ(offsetof(Config::VSConstantBuffer, line_aa1_width), 44u);
}

// Factors 14 and 15 stand for one and zero, a pair that leaves the source colour as it is. The
// colour pair counts only when a colour channel is written and the alpha pair only when alpha is
// written, so the same factors can be effective under one mask and not under another.
TEST(GSHWDrawConfig, BlendIsEffectiveOnlyWhereItCanChangeWrittenChannels) {
    struct Case {
        const char* name;
        bool enable;
        // Colour source and destination factors, then the alpha ones, then the write mask, where
        // bits 0 to 2 are the colour channels and bit 3 is alpha.
        u8 sc, dc, sa, da, mask;
        bool effective;
    } cases[] = {
        {"disabled", false, 6, 7, 6, 7, 0xF, false},
        {"one-zero both, all written", true, 14, 15, 14, 15, 0xF, false},
        {"one-zero both, nothing written", true, 14, 15, 14, 15, 0, false},
        {"alpha factors differ, only alpha written", true, 14, 15, 8, 15, 0x8, true},
        {"alpha factors differ, only colour written", true, 14, 15, 8, 15, 0x7, false},
        {"colour factors differ, only red written", true, 6, 7, 14, 15, 0x1, true},
        {"colour factors differ, mask 0", true, 6, 7, 6, 7, 0, false},
    };
    for (const Case& c : cases) {
        Config::BlendState b;
        b.enable = c.enable;
        b.src_factor = c.sc;
        b.dst_factor = c.dc;
        b.src_factor_alpha = c.sa;
        b.dst_factor_alpha = c.da;
        // With alpha factors 8 and 15 the state is effective for mask 0x8 but not for 0x7, because
        // the differing pair belongs to a channel that is not written there.
        EXPECT_EQ(b.IsEffective(c.mask), c.effective) << c.name;
    }
}

// The whole text is compared, so field order, number format and indentation are all fixed here.
// The values set are scattered over different members and indices so that a swapped row or column
// shows up.
TEST(GSHWDrawConfig, TheCbPsSectionAloneFollowsTheTopLines) {
    Config c;
    c.topology = Config::Topology::Triangle;
    c.require_one_barrier = true;
    c.drawarea = {1, 2, 300, 400};
    c.samplearea = {0, 0, 64, 32};
    c.tex_hazard = Config::TextureHazard::RT;
    c.destination_alpha = Config::DestinationAlphaMode::StencilOne;
    c.datm = 3;
    // The mask is printed in hexadecimal without a prefix, so 0xB appears as "b".
    c.colormask = 0xB;
    c.cb_ps.FogColor_AREF[3] = 0.5f;
    c.cb_ps.WH[0] = 640;
    c.cb_ps.FbMask[1] = -1;
    // 0.1f has no exact binary form; the dump must print the short "0.1" and not the digits of the
    // nearest float.
    c.cb_ps.STScale[0] = 0.1f;
    c.cb_ps.DitherMatrix[3][2] = -4;
    c.cb_ps.LineCovScale = 1.0f;
    GSHWDrawConfigDumpSections s = none();
    s.cb_ps = true;
    // The ten lines before "cb_ps:" are printed whatever sections are chosen. A new top line must
    // be added here and to the line count in SectionsComeInOrderAndOnlyWhenAsked.
    const std::string expected =
        "topology: Triangle (2)\n"
        "require_one_barrier: true\n"
        "require_full_barrier: false\n"
        "drawarea: [1, 2, 300, 400]\n"
        "samplearea: [0, 0, 64, 32]\n"
        "tex_hazard: RT\n"
        "destination_alpha: StencilOne (2)\n"
        "datm: DATM1_RTA_CORRECTION (3)\n"
        "line_expand: false\n"
        "colormask: b\n"
        "cb_ps:\n"
        "\tFogColor_AREF: [0, 0, 0, 0.5]\n"
        "\tWH: [640, 0, 0, 0]\n"
        "\tTA_MaxDepth_Af: [0, 0, 0, 0]\n"
        "\tFbMask: [0, -1, 0, 0]\n"
        "\tHalfTexel: [0, 0, 0, 0]\n"
        "\tMinMax: [0, 0, 0, 0]\n"
        "\tLODParams: [0, 0, 0, 0]\n"
        "\tSTRange: [0, 0, 0, 0]\n"
        "\tChannelShuffle: [0, 0, 0, 0]\n"
        "\tChannelShuffleOffset: [0, 0]\n"
        "\tTCOffsetHack: [0, 0]\n"
        "\tSTScale: [0.1, 0]\n"
        "\tDitherMatrix_0: [0, 0, 0, 0]\n"
        "\tDitherMatrix_1: [0, 0, 0, 0]\n"
        "\tDitherMatrix_2: [0, 0, 0, 0]\n"
        "\tDitherMatrix_3: [0, 0, -4, 0]\n"
        "\tScaleFactor: [0, 0, 0, 0]\n"
        "\tLineCovScale: 1\n";
    EXPECT_EQ(FormatHWDrawConfig(c, s), expected);
}

// Values without a name must still print their number, as in "Unknown (3)". The blend text follows
// (A - B) * C + D, so selectors 1, 0, 2, 2 read "(Cd - Cs) * Af + 0". In the blend section, op 2
// puts the destination term first, while the alpha equation stays an addition whatever op says.
TEST(GSHWDrawConfig, DumpLinesNameEachValue) {
    struct Case {
        const char* name;
        std::function<void(Config&)> set;
        // Write the leading tabs out: one for a field of a section, two for a field of a selector
        // nested inside a section.
        const char* line;
    } cases[] = {
        {"unknown topology", [](Config& c) { c.topology = static_cast<Config::Topology>(3); }, "topology: Unknown (3)"},
        {"dst_fmt beside depth_fmt", [](Config& c) { c.ps.dst_fmt = 2; c.ps.depth_fmt = 1; }, "\tdst_fmt: 16bit (2)"},
        {"depth_fmt", [](Config& c) { c.ps.depth_fmt = 3; }, "\tdepth_fmt: RGBA (3)"},
        {"unknown alpha test", [](Config& c) { c.ps.atst = 6; }, "\tatst: UNKNOWN (6)"},
        {"unknown alpha fail", [](Config& c) { c.ps.afail = 7; }, "\tafail: UNKNOWN (7)"},
        {"date gap", [](Config& c) { c.ps.date = 4; }, "\tdate: Unknown (4)"},
        {"barrier date", [](Config& c) { c.ps.date = 6; }, "\tdate: Barrier DATM=1 (6)"},
        {"blend equation names", [](Config& c) { c.ps.blend_a = 1; c.ps.blend_b = 0; c.ps.blend_c = 2; c.ps.blend_d = 2; },
         "\tblend: (Cd - Cs) * Af + 0"},
        {"blend_hw without mix", [](Config& c) { c.ps.blend_hw = 4; }, "\tblend_hw: SRC_HALF_ONE_DST_FACTOR (4)"},
        {"blend_hw with mix", [](Config& c) { c.ps.blend_hw = 5; c.ps.blend_mix = 2; }, "\tblend_hw: INVALID (Blend Mix) (5)"},
        {"channel", [](Config& c) { c.ps.channel = 6; }, "\tchannel: FetchGXBY (6)"},
        {"scan mask", [](Config& c) { c.ps.scanmsk = 2; }, "\tscanmsk: Even prohibited (2)"},
        {"rov depth", [](Config& c) { c.ps.rov_depth = 2; }, "\trov_depth: READ_ONLY (2)"},
        {"ps ztst", [](Config& c) { c.ps.ztst = 3; }, "\tztst: GREATER (3)"},
        {"depth shuffle", [](Config& c) { c.ps.depth_shuffle_masked_hle = 1; }, "\tdepth_shuffle_masked_hle: 1"},
        {"expand", [](Config& c) { c.vs.expand = 5; }, "\texpand: TriangleAA1 (5)"},
        {"trilinear", [](Config& c) { c.sampler.triln = 3; }, "\ttriln: Nearest_Mipmap_Linear (3)"},
        {"reverse subtract", [](Config& c) { c.blend.op = 2; c.blend.src_factor = 6; c.blend.dst_factor = 9; },
         "\tequation: Cd * (1 - Ad) - Cs * As"},
        {"subtract", [](Config& c) { c.blend.op = 1; c.blend.src_factor = 12; c.blend.dst_factor = 14; },
         "\tequation: Cs * Cf - Cd * 1"},
        {"alpha equation adds", [](Config& c) { c.blend.op = 2; c.blend.src_factor_alpha = 14; c.blend.dst_factor_alpha = 15; },
         "\tequation_alpha: Cs * 1 + Cd * 0"},
        {"depth selector", [](Config& c) { c.depth.ztst = 2; c.depth.zwe = 1; }, "\tztst: GEQUAL (2)"},
        {"second pass ps two tabs", [](Config& c) { c.alpha_second_pass.ps.tfx = 3; }, "\t\ttfx: 3"},
        {"second pass aref", [](Config& c) { c.alpha_second_pass.ps_aref = 127.5f; }, "\tps_aref: 127.5"},
        {"second pass dss", [](Config& c) { c.alpha_second_pass.dss.date_one = 1; }, "\t\tdate_one: 1"},
        {"multi pass blend_hw 0", [](Config& c) { c.blend_multi_pass.blend_hw = 0; }, "\tblend_hw: Unknown (0)"},
        {"multi pass blend_hw 7", [](Config& c) { c.blend_multi_pass.blend_hw = 7; }, "\tblend_hw: Unknown (7)"},
        {"multi pass blend_hw 3", [](Config& c) { c.blend_multi_pass.blend_hw = 3; }, "\tblend_hw: SRC_DOUBLE (3)"},
        {"multi pass blend", [](Config& c) { c.blend_multi_pass.blend.constant = 128; }, "\t\tconstant: 128"},
        {"cb_vs vector", [](Config& c) { c.cb_vs.vertex_scale[0] = 0.125f; c.cb_vs.vertex_scale[1] = -2; },
         "\tvertex_scale: [0.125, -2]"},
        {"cb_vs depth", [](Config& c) { c.cb_vs.max_depth = 0xFFFFFF; }, "\tmax_depth: 16777215"},
        {"colormask hex", [](Config& c) { c.colormask = 0xF; }, "colormask: f"},
    };
    // Each case starts from a fresh config, so a setter cannot lean on an earlier one. The match
    // does not tell which section a line came from; ps and depth both print a ztst line with one
    // tab, so a new case needs a value that the other section does not print.
    for (const Case& k : cases) {
        Config c;
        k.set(c);
        const std::string text = FormatHWDrawConfig(c);
        EXPECT_TRUE(has_line(text, k.line)) << k.name << ": no line \"" << k.line << "\" in\n" << text;
    }
}

TEST(GSHWDrawConfig, SectionsComeInOrderAndOnlyWhenAsked) {
    Config c;
    const std::string all = FormatHWDrawConfig(c);
    // Each search starts after the previous title, so a title that is present but out of order is
    // not found. The newlines around a title keep "ps:" from matching "cb_ps:" or the indented
    // "ps:" of the second pass.
    size_t at = 0;
    for (const char* title : {"\nps:\n", "\nvs:\n", "\nblend:\n", "\nsampler:\n", "\ndepth:\n",
                              "\nalpha_second_pass:\n", "\nblend_multi_pass:\n", "\ncb_vs:\n", "\ncb_ps:\n"}) {
        const size_t found = all.find(title, at);
        // This has to stop the test: npos + 1 wraps to 0, and the next search would start again
        // from the top of the text.
        ASSERT_NE(found, std::string::npos) << title;
        at = found + 1;
    }
    EXPECT_TRUE(has_line(all, "\tps:")) << "second pass selector under its own title";
    EXPECT_TRUE(has_line(all, "\tdss:"));
    GSHWDrawConfigDumpSections s = none();
    s.vs = true;
    const std::string vs_only = FormatHWDrawConfig(c, s);
    // The bare search also rules out "cb_ps:" and the nested selector title, not just the ps
    // section.
    EXPECT_EQ(vs_only.find("ps:"), std::string::npos);
    // Ten top lines, the "vs:" title and five selector fields, each ended by a newline.
    EXPECT_EQ(std::count(vs_only.begin(), vs_only.end(), '\n'), 10 + 1 + 5);
}

TEST(GSHWDrawConfig, DumpWritesTheTextToItsFile) {
    qor_test::TempDir dir("qor-hwconfig");
    Config c;
    c.topology = Config::Topology::Line;
    const std::string path = dir.file("00042_hwconfig.txt");
    DumpHWDrawConfig(path, c);
    // Binary mode keeps the stream from translating line ends, so the comparison sees the bytes
    // that were written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), FormatHWDrawConfig(c));
    // A folder that does not exist: nothing is written and nothing fails.
    DumpHWDrawConfig(dir.file("missing/00043_hwconfig.txt"), c);
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

} // namespace
