/*
 * Puts a SetupModel into a given state and compares the View that build_setup_view makes from it.
 * Progress reports, navigation and errors change only the model, so a new View is built after each
 * change to see its effect. Two tests start from a shared helper that applies one progress report.
 * Expected texts are compared byte for byte, with non-ASCII characters written as UTF-8 escapes.
 * The last test runs wrap_words alone, without a model.
 */
#include "setup/view/setup_view.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

SetupModel preparing(int32_t step, double fraction) {
    SetupModel m;
    m.start_prepare();
    Progress p;
    p.step = step;
    p.fraction = fraction;
    p.seconds_left = 360;
    p.done_count = 1876;
    p.total_count = 3000;
    // The tab is deliberate: the hint must show U+FFFD in its place.
    p.text = "unit\t12";
    m.apply_progress(p);
    return m;
}

TEST(SetupView, PreparingPercentAndTitle) {
    struct Case {
        int32_t step;
        double fraction;
        int percent;
    };
    // The percent is cut, not rounded (37.5 gives 37), held at 99 even for a fraction of 1.0, and
    // kept from going below 0.
    const Case cases[] = {{3, 0.999999, 99}, {3, 1.0, 99}, {2, 0.375, 37}, {0, -0.5, 0}};
    for (const Case& c : cases) {
        const View v = build_setup_view(preparing(c.step, c.fraction));
        EXPECT_EQ(v.percent, c.percent) << c.fraction;
        EXPECT_DOUBLE_EQ(v.bar_fraction, c.percent / 100.0);
        EXPECT_EQ(v.window_title, std::to_string(c.percent) + " % \xC2\xB7 Preparing \xE2\x80\x94 Ombrelune");
    }
    const View v = build_setup_view(preparing(2, 0.5));
    EXPECT_EQ(v.title, "Preparing your game");
    EXPECT_EQ(v.time_left, "About 6 min left");
    // Split in two because the digits 1 and 2 would otherwise be read as part of the \xBD escape.
    EXPECT_EQ(v.hint, "unit\xEF\xBF\xBD" "12");
    ASSERT_EQ(v.side_items.size(), 4u);
    EXPECT_EQ(v.side_items[1].state, kStepFinished);
    EXPECT_EQ(v.side_items[2].state, kStepActive);
    EXPECT_EQ(v.side_items[3].state, kStepUpcoming);
    EXPECT_EQ(v.side_items[2].detail, "1,876/3,000");
    // Counts show only on the active step: the report is the same, but at step 1 this item is
    // still to come.
    EXPECT_EQ(build_setup_view(preparing(1, 0.5)).side_items[2].detail, "");
    ASSERT_EQ(v.stepper.size(), 3u);
    EXPECT_EQ(v.stepper[0].state, kStepFinished);
    EXPECT_EQ(v.stepper[1].state, kStepActive);
}

TEST(SetupView, PreparingBeforeTheFirstReport) {
    SetupModel m;
    m.check.variant = "Japanese release";
    m.show_resume(37, 380);
    // Activating starts preparing with no report yet, so percent and time come from show_resume:
    // 380 s gives 6 min.
    m.navigate(kNavActivate);
    const View v = build_setup_view(m);
    EXPECT_EQ(v.percent, 37);
    EXPECT_EQ(v.title, "\xE2\x9C\x93 Japanese release \xC2\xB7 checked");
    EXPECT_EQ(v.time_left, "About 6 min left");
    SetupModel fresh;
    fresh.start_prepare();
    EXPECT_EQ(build_setup_view(fresh).time_left, "Estimating time left\xE2\x80\xA6");
    fresh.stop_confirm = 1;
    EXPECT_EQ(build_setup_view(fresh).title, "Stop preparing? Your progress is saved.");
}

TEST(SetupView, OtherScreens) {
    SetupModel w;
    w.set_search_status("/home/u/Downloads/game.iso", 0.25);
    View v = build_setup_view(w);
    EXPECT_EQ(v.title, "Set up Ombrelune");
    EXPECT_EQ(v.lines.back(), "Checking game.iso\xE2\x80\xA6");
    EXPECT_EQ(v.bar_fraction, 0.25);
    w.set_found_discs({{"/home/u/a.iso", "Japanese release"}});
    v = build_setup_view(w);
    EXPECT_EQ(v.lines.back(), "Ombrelune \xC2\xB7 Japanese release \xC2\xB7 a.iso");
    EXPECT_EQ(v.bar_fraction, -1);

    SetupModel r;
    r.show_resume(37, 380);
    v = build_setup_view(r);
    EXPECT_EQ(v.title, "Preparing was stopped at 37 %.");
    EXPECT_EQ(v.rows[0].label, "CONTINUE PREPARING \xC2\xB7 about 6 min left");

    SetupModel s;
    s.set_screen(kScreenSettings);
    // One byte already shows as 0.1 GB, not as 0.0.
    s.storage_bytes = 1;
    v = build_setup_view(s);
    ASSERT_EQ(v.side_items.size(), 2u);
    EXPECT_EQ(v.side_items[0].detail, "");
    EXPECT_EQ(v.side_items[1].detail, "0.1 GB used");
    EXPECT_TRUE(v.stepper.empty());
}

TEST(SetupView, CardReplacesTheScreen) {
    SetupModel m = preparing(1, 0.4);
    // The "gb" value fills the card's text. The percent survives from the model, while title and
    // side items are emptied.
    m.show_error(31, {{"gb", "2.0"}});
    const View v = build_setup_view(m);
    EXPECT_TRUE(v.card_open);
    EXPECT_EQ(v.card.body, "Your disk is full. Free up 2.0 GB. Nothing was lost.");
    EXPECT_EQ(v.percent, 40);
    EXPECT_TRUE(v.title.empty());
    EXPECT_TRUE(v.side_items.empty());
    EXPECT_EQ(v.rows[0].label, "CONTINUE");
}

TEST(SetupView, WrapWords) {
    const auto width = [](const std::string& s) { return float(s.size()); };
    EXPECT_EQ(wrap_words("", 10, 0, width), std::vector<std::string>{""});
    EXPECT_EQ(wrap_words("aaa bbb ccc", 7, 0, width), (std::vector<std::string>{"aaa bbb", "ccc"}));
    // The 2 narrows the first line only: 2 + 7 exceeds 7, so "bbb" moves down, where "bbb ccc"
    // fits exactly.
    EXPECT_EQ(wrap_words("aaa bbb ccc", 7, 2, width), (std::vector<std::string>{"aaa", "bbb ccc"}));
    EXPECT_EQ(wrap_words("unbreakableword x", 5, 0, width), (std::vector<std::string>{"unbreakableword", "x"}));
}

} // namespace
} // namespace qor_setup
