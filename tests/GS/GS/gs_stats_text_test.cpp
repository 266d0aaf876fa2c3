/*
 * Checks the statistics line, from the scaling of single figures to the whole text for three
 * renderer codes. The averages are written straight into the open renderer, and each one is closed
 * before the next opens.
 */
#include "GS/GS/GSStatsText.h"

#include "GS/GS/GS.h"

#include <gtest/gtest.h>

namespace {

// Units are powers of 1024: 35000000 / 1048576 gives 33.38. The unit may change before its value
// reaches 1, as 0.16 G shows.
TEST(GSStatsText, FillRateUnits) {
    EXPECT_EQ(GSFormatFillRate(1000), "1000.00 ");
    EXPECT_EQ(GSFormatFillRate(2048), "2.00 k");
    EXPECT_EQ(GSFormatFillRate(35000000), "33.38 M");
    EXPECT_EQ(GSFormatFillRate(170000000), "0.16 G");
}

TEST(GSStatsText, LinesByRenderer) {
    ZamrixConfig::GSOptions o;
    std::vector<u8> regs(8192);
    ASSERT_TRUE(GSopen(o, 13, regs.data(), 0, false));
    g_gs_renderer->m_perf.averages[0] = 12;
    g_gs_renderer->m_perf.averages[1] = 3;
    g_gs_renderer->m_perf.averages[4] = 2048;
    g_gs_renderer->m_perf.averages[7] = 5;
    EXPECT_EQ(GSGetStatsText(), "None SW | 5 SYNP | 12 PRIM | 3 DRW | 2.00 SWIZ | 0.00 UNSWIZ | 0.00 pps");
    GSclose();
    ASSERT_TRUE(GSopen(o, 11, regs.data(), 0, false));
    EXPECT_EQ(GSGetStatsText(), "None Null");
    GSclose();
    ASSERT_TRUE(GSopen(o, 14, regs.data(), 0, false));
    // Counts are rounded up, so 1.2 reads as 2.
    g_gs_renderer->m_perf.averages[0] = 1.2;
    EXPECT_EQ(GSGetStatsText(), "Vulkan HW | 2 PRIM | 0 DRW | 0 DRWC | 0 BAR | 0 RP | 0 RB | 0 TC | 0 TU");
    EXPECT_EQ(GSGetMemoryUsageText(), "");
    GSclose();
}

} // namespace
