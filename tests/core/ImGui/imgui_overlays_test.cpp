// The performance overlay: its texts and arithmetic as tables (counts, speed colours, the target suffix,
// usage rounding, suffixes, placement, label emphasis, the graph's ranges), and the lines and the graph
// read back from Dear ImGui's draw lists.
#include "core/ImGui/ImGuiOverlays.h"
#include "core/ImGui/OverlayTexts.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace {

using namespace ImGuiOverlays;

// Checks the performance overlay at two levels. The text, colour, placement and range functions
// are called directly with plain values and need no context. The drawing test opens an overlay,
// sets GSConfig, draws, and measures the vertices left in the background draw list. GSConfig is
// global, so the fixture restores its defaults after the test.
TEST(OverlayTexts, FormatCount) {
    struct Case {
        double v;
        const char* text;
    } cases[] = {{1234567, "1.2346M"}, {1000, "1K"}, {999.5, "999.5"}, {1500, "1.5K"}, {2.5e9, "2.5B"}, {0, "0"}};
    // At most four decimals, with trailing zeros dropped: 1234567 / 1e6 = 1.234567 gives 1.2346M,
    // while 1000 gives 1K. Values under 1000 get no suffix.
    for (const Case& c : cases) EXPECT_EQ(FormatCount(c.v), c.text) << c.v;
}

TEST(OverlayTexts, MainLineItemsAndColours) {
    // The four flags choose FPS, VPS, speed and version, in that order. The number after them is
    // the FPS kind: 1 adds [P], 2 adds [B], and 0 gives N/A whatever the rate.
    EXPECT_EQ(BuildMainLine({false, true, false, false}, 0, 0, 59.94f, 100, 1, "1.0"), "VPS: 59.94");
    EXPECT_EQ(BuildMainLine({true, false, true, false}, 2, 60.0f, 0, 99.5f, 1.0f, "1.0"), "FPS: 60.00 [B] | Speed: 100% (T: 100%)");
    EXPECT_EQ(BuildMainLine({true, false, false, false}, 1, 30.0f, 0, 0, 0, ""), "FPS: 30.00 [P]");
    EXPECT_EQ(BuildMainLine({true, false, false, false}, 0, 30.0f, 0, 0, 0, ""), "FPS: N/A");
    EXPECT_EQ(BuildMainLine({false, false, true, false}, 0, 0, 0, 250.4f, 0.0f, ""), "Speed: 250% (T: Max)");
    EXPECT_EQ(BuildMainLine({false, false, false, true}, 0, 0, 0, 0, 0, "0.1.0"), "ZAMRIX 0.1.0");
    // Below the normal band the speed is red and above it green. 105 itself is still white.
    EXPECT_EQ(SpeedColor(94.9f), IM_COL32(255, 100, 100, 255));
    EXPECT_EQ(SpeedColor(105.0f), IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(SpeedColor(105.1f), IM_COL32(100, 255, 100, 255));
}

TEST(OverlayTexts, UsageAndSuffixes) {
    // 99.95 would round to 100.0, so it is written without a decimal; 99.94 keeps one.
    EXPECT_EQ(FormatUsage(99.95, 16.666), "100% (16.67ms)");
    EXPECT_EQ(FormatUsage(99.94, 1.0), "99.9% (1.00ms)");
    EXPECT_EQ(FormatUsage(12.34, 2.5), "12.3% (2.50ms)");
    EXPECT_EQ(EELabel(0, 0), "EE: ");
    EXPECT_EQ(EELabel(-1, 2), "EE[-1/2]: ");
    EXPECT_EQ(CPUSuffix(8, 0, 16), " (8C/16T)");
    EXPECT_EQ(CPUSuffix(6, 8, 20), " (6P/8E/20T)");
    // The thread count is left out when it equals the cores: 4 + 4 = 8 here, but 6 + 8 = 14
    // against 20 threads above.
    EXPECT_EQ(CPUSuffix(4, 4, 8), " (4P/4E)");
    // The first flag silences the suffix even with both others set.
    EXPECT_EQ(GPUSuffix(true, true, true), "");
    EXPECT_EQ(GPUSuffix(false, true, true), " (Debug & ROV)");
    EXPECT_EQ(GPUSuffix(false, true, false), " (ROV)");
    EXPECT_EQ(GPUSuffix(false, false, true), " (Debug)");
    EXPECT_EQ(DescriptorHeapLine({12, 3, 1}, {32768, 16384, 16384}),
              "D3D12 Descriptor Heaps | SRV/UAV: 12/32768 | RTV: 3/16384 | DSV 1/16384");
}

TEST(OverlayTexts, PlacementAndBottomRoom) {
    // The bottom row reserves 15 lines and 14 gaps, however many lines are shown: 720 - 10 - (180
    // + 70) = 460. The middle row starts at (720 - 96) / 2 = 312, and the top row takes the last
    // argument as it is.
    EXPECT_EQ(PerformanceStartY(9, 720, 10, 12, 5, 42), 720 - 10 - (15 * 12 + 14 * 5));
    EXPECT_EQ(PerformanceStartY(5, 720, 10, 12, 5, 42), (720 - 8 * 12) / 2.0f);
    EXPECT_EQ(PerformanceStartY(3, 720, 10, 12, 5, 42), 42);
    EXPECT_EQ(OverlayLineX(1, 1280, 100, 10), 10);
    EXPECT_EQ(OverlayLineX(8, 1280, 100, 10), 590);
    EXPECT_EQ(OverlayLineX(3, 1280, 100, 10), 1170);
}

TEST(OverlayTexts, LabelEmphasis) {
    const std::string line = "60 QF | Min: 1.00ms | 640x448 NTSC Interlaced (Field) | 12.5 HW | 3.5";
    // Each part is a start and a length within the line, in reading order. The field in brackets
    // stays outside the emphasis.
    const auto parts = BoldParts(line);
    std::vector<std::string> texts;
    for (const auto& [s, n] : parts) texts.push_back(line.substr(s, n));
    const std::vector<std::string> expected = {"QF", "Min:", "NTSC Interlaced", "HW"};
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(BoldParts("GPU: Vulkan").size(), 1u);
}

TEST(OverlayTexts, GraphRanges) {
    float history[kFrameTimeHistory] = {};
    // An empty history: 0-20 ms and 0-100 FPS.
    const GraphRange ft = FrameTimeTargetRange(history, 0);
    EXPECT_EQ(ft.low, 0.0f);
    EXPECT_EQ(ft.high, 20.0f);
    const auto fps = FPSSeries(FillFrameTimeGaps(history, 0));
    EXPECT_EQ(FPSTargetRange(fps, 0).high, 100.0f);
    // A steady 16.7 ms: a range widened to 4 ms around it, 60 FPS widened to 45-105.
    for (float& v : history) v = 16.7f;
    // 16.7 ms less and plus 2 gives 14.7 to 18.7, rounded outwards to 14 and 19.
    const GraphRange steady = FrameTimeTargetRange(history, 10);
    EXPECT_EQ(steady.low, 14.0f);
    EXPECT_EQ(steady.high, 19.0f);
    const GraphRange f = FPSTargetRange(FPSSeries(FillFrameTimeGaps(history, 10)), 10);
    EXPECT_EQ(f.low, 45.0f);
    EXPECT_EQ(f.high, 105.0f);
    // Gaps take the value before them.
    history[20] = 0.0f;
    EXPECT_EQ(FillFrameTimeGaps(history, 10)[20], 16.7f);
    // Each end moves a quarter of the way to its target: 0 towards 14 gives 3.5, and 20 towards 19
    // gives 19.75.
    const GraphRange s = SmoothRange({0, 20}, {14, 19});
    EXPECT_FLOAT_EQ(s.low, 3.5f);
    EXPECT_FLOAT_EQ(s.high, 19.75f);
}

class PerformanceDrawn : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(overlay.ok()); }
    void TearDown() override { GSConfig = {}; }
    imgui_test::OverlayContext overlay;
};

// The limits start reversed, so the first vertex sets all four. With no vertices they mean
// nothing; check the count first.
struct Extent {
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    int vertices = 0;
};

Extent white_text() {
    Extent e;
    for (const ImDrawVert& v : ImGui::GetBackgroundDrawList()->VtxBuffer) {
        // Red is accepted as well as white because the speed text turns red at low speed. Vertices
        // of other colours are skipped.
        if (v.col != IM_COL32(255, 255, 255, 255) && v.col != IM_COL32(255, 100, 100, 255)) continue;
        e.x0 = std::min(e.x0, v.pos.x);
        e.x1 = std::max(e.x1, v.pos.x);
        e.y0 = std::min(e.y0, v.pos.y);
        e.y1 = std::max(e.y1, v.pos.y);
        ++e.vertices;
    }
    return e;
}

TEST_F(PerformanceDrawn, LinesWhereTheSettingPutsThemAndTheGraph) {
    GSConfig.OsdShowFPS = GSConfig.OsdShowSpeed = GSConfig.OsdShowCPU = GSConfig.OsdShowGPU = true;
    GSConfig.OsdShowFrameTimes = true;
    GSConfig.OsdPerformancePos = 3;
    const float m = std::ceil(GSConfig.OsdMargin * ImGuiManager::GetGlobalScale());
    const float end = DrawPerformanceOverlay(m);
    const Extent right = white_text();
    ASSERT_GT(right.vertices, 0);
    // Top right: right-aligned at the margin, starting at the margin.
    EXPECT_NEAR(right.x1, 1280.0f - m, 2.0f);
    EXPECT_GE(right.y0, m - 1.0f);
    EXPECT_GT(end, m);
    ASSERT_NE(ImGui::FindWindowByName("##frame_times"), nullptr);
    EXPECT_GE(ImGui::FindWindowByName("##frame_times")->Pos.y, end - 1.0f);

    // Starts a new frame with an empty draw list; otherwise the vertices on the right would be
    // measured again with those on the left.
    ImGuiManager::SkipFrame();
    GSConfig.OsdPerformancePos = 7;
    GSConfig.OsdShowFrameTimes = false;
    DrawPerformanceOverlay(m);
    const Extent left = white_text();
    ASSERT_GT(left.vertices, 0);
    EXPECT_NEAR(left.x0, m, 2.0f);
    EXPECT_GT(left.y0, 720.0f / 2.0f);

    ImGuiManager::SkipFrame();
    GSConfig.OsdPerformancePos = 0;
    // Position 0 draws nothing and hands back the start it was given.
    EXPECT_EQ(DrawPerformanceOverlay(m), m);
    EXPECT_EQ(white_text().vertices, 0);
}

} // namespace
