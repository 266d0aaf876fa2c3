// The usage file is read once per process, so each case runs in a child of its own.
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"
#include "GS/Renderers/SW/Scanline/GSScanlineUsage.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using qor_test::TempDir;

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// EXPECT_EXIT runs its block in a child process, so the environment change and the usage state
// loaded there end with it. A failed EXPECT in the child would not reach the parent, so the result
// travels as the exit code, 0 for success.
TEST(GSScanlineUsageDeathTest, WithoutTheVariableNothingIsTouched) {
    EXPECT_EXIT(
        {
            unsetenv("USE_C_DRAW_SCANLINE");
            std::exit(UsePortableScanline(0x1234) || UsePortableScanline(0) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The variable has to be set before the child's first UsePortableScanline call, since the file is
// read once. The path is made in the parent so that the parent can read what the child wrote.
TEST(GSScanlineUsageDeathTest, AMissingFileIsCreatedWithTheFirstKey) {
    TempDir dir;
    const std::string path = dir.file("usage.txt");
    EXPECT_EXIT(
        {
            setenv("USE_C_DRAW_SCANLINE", path.c_str(), 1);
            std::exit(UsePortableScanline(0x3FC0404Full) ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    // Sixteen upper-case hex digits, the mark, then the readable form of the key; a key added this
    // way starts as N.
    EXPECT_EQ(read_file(path), "000000003FC0404F N " + FormatScanlineKey(0x3FC0404Full) + "\n");
}

TEST(GSScanlineUsageDeathTest, LinesMarkKeysAndBadLinesAreReported) {
    TempDir dir;
    const std::string path = dir.file("usage.txt");
    {
        std::ofstream out(path);
        // One case per line: a lower-case y marks its key, x and N leave theirs unmarked, and a
        // line without a mark is dropped.
        out << "0000000000000000 y\n00000000000000FF x\n0000000000000ABC\n0000000000000005 N\n";
    }
    EXPECT_EXIT(
        {
            setenv("USE_C_DRAW_SCANLINE", path.c_str(), 1);
            const bool ok = UsePortableScanline(0) && !UsePortableScanline(0xFF) && !UsePortableScanline(5) &&
                            !UsePortableScanline(3);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // The new key 3 made the file be rewritten in ascending key order.
    const std::string text = read_file(path);
    // npos is the largest size_t, so a missing k5 fails the k5 < kff comparison and needs no check
    // of its own.
    const size_t k0 = text.find("0000000000000000 Y"), k3 = text.find("0000000000000003 N"),
                 k5 = text.find("0000000000000005 N"), kff = text.find("00000000000000FF N");
    ASSERT_NE(k0, std::string::npos);
    ASSERT_NE(k3, std::string::npos);
    ASSERT_NE(kff, std::string::npos);
    EXPECT_LT(k0, k3);
    EXPECT_LT(k3, k5);
    EXPECT_LT(k5, kff);
    EXPECT_EQ(text.find("ABC"), std::string::npos);
}

TEST(GSScanlineKeyText, NamesEveryField) {
    GSScanlineKey k = GSScanlineKey::From(GSScanlineKey::kInitial);
    k.prim = 2;
    k.zw = 1;
    const std::string text = FormatScanlineKey(k.key());
    EXPECT_EQ(text.rfind("fpsm:3 zpsm:3 ztst:0 ztest:0 atst:1 afail:0 iip:0 rfb:0 fb:0 zb:1 zw:1 tfx:4", 0), 0u) << text;
    EXPECT_NE(text.find("prim:2 abe:0 3333 fge:0"), std::string::npos) << text;
    EXPECT_NE(text.find("edge:0"), std::string::npos);
}

// The usage file stores keys as plain hex, so moving a field would change what saved lines select.
TEST(GSScanlineKey, FieldsLieAtTheirBits) {
    const GSScanlineKey initial = GSScanlineKey::From(GSScanlineKey::kInitial);
    EXPECT_EQ(initial.fpsm, 3u);
    EXPECT_EQ(initial.zpsm, 3u);
    EXPECT_EQ(initial.atst, 1u);
    EXPECT_EQ(initial.tfx, 4u);
    // 3 + 3 + 3 + 3, the 3333 that FormatScanlineKey prints for the same starting key.
    EXPECT_EQ(initial.aba + initial.abb + initial.abc + initial.abd, 12u);
    struct Case {
        void (*set)(GSScanlineKey&);
        u64 bits;
    } cases[] = {
        {[](GSScanlineKey& k) { k.ztst = 3; }, u64{3} << 4},      {[](GSScanlineKey& k) { k.afail = 3; }, u64{3} << 9},
        {[](GSScanlineKey& k) { k.pabe = 1; }, u64{1} << 30},     {[](GSScanlineKey& k) { k.fwrite = 1; }, u64{1} << 32},
        {[](GSScanlineKey& k) { k.zclamp = 1; }, u64{1} << 38},   {[](GSScanlineKey& k) { k.wmt = 3; }, u64{3} << 41},
        {[](GSScanlineKey& k) { k.dthe = 1; }, u64{1} << 46},     {[](GSScanlineKey& k) { k.prim = 3; }, u64{3} << 47},
        {[](GSScanlineKey& k) { k.tw = 7; }, u64{7} << 50},       {[](GSScanlineKey& k) { k.mmin = 3; }, u64{3} << 54},
        {[](GSScanlineKey& k) { k.zequal = 1; }, u64{1} << 57},   {[](GSScanlineKey& k) { k.trap = 1; }, u64{1} << 58},
    };
    for (const auto& c : cases) {
        // Starting from 0 rather than kInitial leaves just the field under test in the key: ztst =
        // 3 at bit 4 must give 0x30, with no other bit set.
        GSScanlineKey k = GSScanlineKey::From(0);
        c.set(k);
        EXPECT_EQ(k.key(), c.bits);
    }
}

TEST(GSScanlineKey, DerivedKeys) {
    GSScanlineKey k = GSScanlineKey::From(GSScanlineKey::kInitial);
    k.aa1 = 1;
    k.zw = 1;
    k.ztest = 1;
    k.abe = 1;
    // XOR keeps the bits that differ, so the edge key must change exactly bits 35 and 49 of its
    // parent.
    EXPECT_EQ(k.EdgeKey().key() ^ k.key(), (u64{1} << 35) | (u64{1} << 49));
    GSScanlineKey other = k;
    other.abe = 0;
    other.fpsm = 1;
    other.wms = 2;
    // abe, fpsm and wms play no part in the set-up key, so draws that differ just there share one
    // set-up function.
    EXPECT_EQ(other.SetupKey().key(), k.SetupKey().key());
}

TEST(GSDrawScanlineMaps, KeysShareFunctionsAndEdgeSlotsFollowAa1) {
    GSDrawScanline drawer;
    GSRasterizerData a, b;
    a.params.selector.aa1 = 0;
    b.params.selector.aa1 = 1;
    b.params.selector.abe = 1; // outside the setup mask
    ASSERT_TRUE(drawer.PrepareDrawFunctions(a));
    ASSERT_TRUE(drawer.PrepareDrawFunctions(b));
    EXPECT_EQ(a.edge_fn, nullptr);
    EXPECT_NE(b.edge_fn, nullptr);
    EXPECT_EQ(a.setup_fn, b.setup_fn);
    EXPECT_EQ(drawer.setup_map().table().size(), 1u);
    // Three entries: a's span, b's span and b's edge function. One setup entry serves both draws,
    // as neither aa1 nor abe reaches its key.
    EXPECT_EQ(drawer.scanline_map().table().size(), 3u);
    drawer.DiscardGeneratedCode();
    EXPECT_EQ(drawer.scanline_map().code_count(), 0u);
    EXPECT_EQ(drawer.scanline_map().table().size(), 3u); // entries and their counters stay
    ASSERT_TRUE(drawer.PrepareDrawFunctions(b));
    EXPECT_EQ(b.scanline_fn, &GSDrawScanline::PortableScanline);
}

TEST(GSDrawScanlineMaps, StatsOfAnEmptyMapAreTheHeaderOnly) {
    GSDrawScanline drawer;
    char buf[4096] = {};
    std::FILE* f = fmemopen(buf, sizeof buf, "w");
    drawer.PrintStats(f);
    // Closing flushes the stream into buf, so it must come before the read; the zeroed buffer
    // supplies the terminator.
    std::fclose(f);
    EXPECT_EQ(std::string(buf),
              "GS stats\n"
              "       key       | frames | prims |       runtime       |          pixels\n"
              "                 |        |  #/f  |   pct   ms/f  ns/px |    #/f   #/prim overdraw\n");
}

TEST(GSDrawScanlineMaps, StatsRowsOnlyForKeysThatDrew) {
    // B has 0 frames and C has 0 pixels; either zero is enough to leave a row out, so only A is
    // printed.
    std::vector<GSFunctionMapStatsRow> rows = {{0xA, 2, 0, 1000, 100, 200}, {0xB, 0, 5, 10, 10, 10}, {0xC, 3, 3, 10, 0, 5}};
    char buf[4096] = {};
    std::FILE* f = fmemopen(buf, sizeof buf, "w");
    GSFunctionMapDumpStats(f, rows, 1e6);
    std::fclose(f);
    const std::string text(buf);
    EXPECT_NE(text.find("000000000000000a |      2 |     0 |"), std::string::npos) << text;
    // 100 pixels over 2 frames is 50, over 1 primitive it is 100, and 100 against 200 gives
    // 50.00%.
    EXPECT_NE(text.find("|       50    100 50.00%"), std::string::npos) << text; // prims 0 divides by 1
    EXPECT_EQ(text.find("000000000000000b"), std::string::npos);
    EXPECT_EQ(text.find("000000000000000c"), std::string::npos);
}

} // namespace
