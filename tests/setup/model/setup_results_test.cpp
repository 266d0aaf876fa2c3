/*
 * Checks how the setup model turns results from the back end into what the user sees. An image
 * check passes through apply_check_result and ends in an error card, a list of issues to confirm
 * one by one, or the preparing screen; progress reports pass through apply_progress to the time
 * left, the ready screen or a failure card. Both kinds of result count only on the screen that
 * waits for them, so each test first brings the model there. The remaining cases cover the texts:
 * percent, sizes and placeholders.
 */
#include "setup/model/setup_model.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

// Brings the model to the checking screen and empties the queue, so the check request doesn't mix
// with what a test triggers later.
SetupModel checking(const std::string& path) {
    SetupModel m;
    m.choose_image(path);
    m.take_requests();
    return m;
}

ImageCheck rejected(uint16_t code, std::string detail = "") {
    ImageCheck c;
    c.code = code;
    c.detail = std::move(detail);
    return c;
}

TEST(SetupResults, RejectedChecksOpenTheirCard) {
    struct Case {
        uint16_t code;
        std::string path, detail;
        const char* id;
        std::string body;
    };
    // Codes 0 and 999 share one general card. The sizes of code 8 are shown in units of 2^30
    // bytes: 1500000000 gives 1.4 and 3000000000 gives 2.8. With " bytes" after them the detail no
    // longer parses, and the placeholders stay as written. The file name is cut from the path at
    // backslashes too, and braces inside a detail are plain text.
    const Case cases[] = {
        {0, "/d/a.iso", "", "E-DISC-3", "Its contents aren't in any disc format we read."},
        {6, "D:\\games\\disc.iso", "", "E-FILE-2", "disc.iso isn't there any more. Was a USB drive removed?"},
        {8, "/d/a.iso", "1500000000 of 3000000000", "E-FILE-4",
         "1.4 GB of 2.8 GB. It may still be downloading."},
        {8, "/d/a.iso", "1500000000 of 3000000000 bytes", "E-FILE-4",
         "{have} GB of {total} GB. It may still be downloading."},
        {13, "/d/a.iso", "SLUS_123.45", "E-DISC-1", "This is SLUS_123.45, not Ombrelune (QRVX-31804)."},
        {19, "/d/a.iso", "{percent}", "E-READ-1", "Reading stopped at {percent} % ({percent})."},
        {19, "/d/a.iso", "37 % (input/output error while reading DATA.AFS)", "E-READ-1",
         "Reading stopped at 37 % (input/output error while reading DATA.AFS)."},
        {18, "/d/a.chd", "DATA.AFS: a block of the CHD image is damaged", "E-DISC-6",
         "Some files on this image are damaged (DATA.AFS: a block of the CHD image is damaged)."},
        {999, "/d/a.iso", "", "E-DISC-3", "Its contents aren't in any disc format we read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        SetupModel m = checking(c.path);
        m.apply_check_result(rejected(c.code, c.detail));
        ASSERT_TRUE(m.card_open);
        EXPECT_EQ(m.card.id, c.id);
        EXPECT_EQ(m.card.body, c.body);
        // The card lies over the checking screen, which stays current and is remembered as the
        // place to return to.
        EXPECT_EQ(m.card_return, kScreenChecking);
        EXPECT_EQ(m.screen, kScreenChecking);
        EXPECT_EQ(m.card_focus, 0);
    }
}

TEST(SetupResults, SilentCodeOpensNothing) {
    SetupModel m = checking("/d/a.iso");
    // This code is neither a success nor an error to show: no card opens and the screen stays.
    m.apply_check_result(rejected(20));
    EXPECT_FALSE(m.card_open);
    EXPECT_EQ(m.screen, kScreenChecking);
}

TEST(SetupResults, OldProcessorStopsAGoodImage) {
    SetupModel m = checking("/d/a.iso");
    // The processor is decided before the issues. The battery would otherwise add one, but the
    // list stays empty because the card ends the flow.
    m.system.cpu_ok = false;
    m.system.on_battery = true;
    ImageCheck ok;
    ok.ok = true;
    m.apply_check_result(ok);
    ASSERT_TRUE(m.card_open);
    EXPECT_EQ(m.card.id, "E-SYS-5");
    EXPECT_TRUE(m.issues.empty());
}

TEST(SetupResults, IssuesOneAfterAnotherThenPrepare) {
    SetupModel m = checking("/d/a.iso");
    m.system.on_battery = true;
    // The check's own code 17 comes first and the battery's 39 after it. Each activation accepts
    // one issue, and only the last one queues the prepare request, which carries the image key of
    // the check.
    ImageCheck unknown = rejected(17);
    unknown.image_key = "key-1";
    m.apply_check_result(unknown);
    EXPECT_EQ(m.screen, kScreenDecision);
    EXPECT_EQ(m.issues, (std::vector<uint16_t>{17, 39}));
    EXPECT_EQ(m.issue_card.button, "USE IT ANYWAY");
    m.navigate(kNavActivate);
    EXPECT_EQ(m.screen, kScreenDecision);
    EXPECT_EQ(m.issue_card.button, "PREPARE ANYWAY");
    // Accepting the first issue must not start anything yet, since another is still waiting.
    EXPECT_TRUE(m.take_requests().empty());
    m.navigate(kNavActivate);
    EXPECT_EQ(m.screen, kScreenPreparing);
    const std::vector<ActionRequest> q = m.take_requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, kActionPrepare);
    EXPECT_EQ(q[0].text, "key-1");
}

TEST(SetupResults, ResultOnAnotherScreenIsIgnored) {
    SetupModel m;
    // The model is still on the welcome screen, so a late check result or progress report must
    // change nothing, have_progress included.
    m.apply_check_result(rejected(6));
    EXPECT_FALSE(m.card_open);
    Progress p;
    p.step = 4;
    m.apply_progress(p);
    EXPECT_EQ(m.screen, kScreenWelcome);
    EXPECT_FALSE(m.have_progress);
}

TEST(SetupResults, TimeLeftRisesSlowlyWithinAStep) {
    struct Report {
        int32_t step;
        double seconds;
        double shown;
    };
    // Within a step the time shown rises by at most a fifth per report: 100 allows 120, then 120
    // allows 144, although 150 and 300 were reported. A fall to 50 shows at once, and a new step
    // takes its 300 unchanged. A negative time means unknown and is kept, and the 400 after it is
    // not limited.
    const Report reports[] = {{0, 100, 100}, {0, 150, 120}, {0, 300, 144}, {0, 50, 50},
                              {1, 300, 300}, {1, -1, -1},  {1, 400, 400}};
    SetupModel m;
    m.start_prepare();
    for (const Report& r : reports) {
        Progress p;
        p.step = r.step;
        p.seconds_left = r.seconds;
        m.apply_progress(p);
        EXPECT_DOUBLE_EQ(m.eta_seconds, r.shown) << r.seconds;
    }
    SetupModel small;
    small.start_prepare();
    Progress p;
    p.seconds_left = 0.5;
    small.apply_progress(p);
    p.seconds_left = 10;
    small.apply_progress(p);
    // The limit is worked out from at least one second: 1 times 1.2 gives 1.2. From 0.5 itself it
    // would be 0.6, and tiny values could hardly grow again.
    EXPECT_DOUBLE_EQ(small.eta_seconds, 1.2);
}

TEST(SetupResults, FinishedStepGoesToReady) {
    SetupModel m;
    m.start_prepare();
    Progress p;
    p.step = 3;
    p.fraction = 0.5;
    m.apply_progress(p);
    EXPECT_EQ(m.step, 3);
    p.step = kStepDone;
    m.apply_progress(p);
    EXPECT_EQ(m.screen, kScreenReady);
    EXPECT_EQ(m.rows()[0].label, "PLAY");
    // A failed report doesn't overwrite the step, so the model still knows that it was in step 2.
    p.step = kStepFailed;
    SetupModel f;
    f.start_prepare();
    f.step = 2;
    p.text = "bad\tbyte\xFF";
    f.apply_progress(p);
    EXPECT_EQ(f.step, 2);
    // The tab and the invalid UTF-8 byte are each replaced by U+FFFD. The literal is split before
    // "byte" because b is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(f.card.body, "bad\xEF\xBF\xBD" "byte\xEF\xBF\xBD");
}

TEST(SetupResults, ProgressPercent) {
    struct Case {
        int32_t step;
        double fraction;
        int percent;
    };
    // The percent is cut, not rounded, so 0.999 gives 99. Yet 0.29 must give 29, although 0.29 *
    // 100 falls just below 29 in a double. Before the end it is held to 0 to 99, while step 4
    // gives 100 whatever its fraction.
    const Case cases[] = {{0, 0.29, 29}, {0, 0.999, 99}, {1, 1.0, 99}, {3, 2.0, 99},
                          {0, -1, 0},    {4, 0.1, 100},  {0, 0.5, 50}};
    for (const Case& c : cases) {
        Progress p;
        p.step = c.step;
        p.fraction = c.fraction;
        EXPECT_EQ(progress_percent(p), c.percent) << c.fraction;
    }
}

TEST(SetupResults, SpaceMessage) {
    SetupModel m;
    m.system.location = "C:";
    m.system.needed_bytes = 1'000'000'000ULL;
    // Sizes are in units of 10^9 bytes here. The need is rounded up and the free space down, so
    // 7.25 shows as 7.3 and 6.99 as 6.9. One byte too few therefore reads as 1.0 against 0.9, not
    // as two equal numbers.
    m.system.free_bytes = 999'999'999ULL;
    EXPECT_TRUE(m.space_short());
    EXPECT_EQ(m.space_message(), "Not enough space: needs 1.0 GB on C:, 0.9 GB free.");
    m.system.needed_bytes = 7'250'000'000ULL;
    m.system.free_bytes = 6'990'000'000ULL;
    EXPECT_EQ(m.space_message(), "Not enough space: needs 7.3 GB on C:, 6.9 GB free.");
    // Exactly enough space is not short, and without a shortage the message is empty.
    m.system.free_bytes = m.system.needed_bytes;
    EXPECT_EQ(m.space_message(), "");
    m.system.needed_bytes = 0;
    m.system.free_bytes = 0;
    EXPECT_FALSE(m.space_short());
    EXPECT_EQ(m.space_message(), "");
}

TEST(SetupResults, PlaceholdersAndGenericCard) {
    // Inserted text is not searched again: {a} becomes "{a}x" and stays so, which also keeps a
    // value that contains its own name from expanding forever.
    EXPECT_EQ(fill_placeholders("{a}{a}-{b}", {{"a", "{a}x"}, {"b", "2"}}), "{a}x{a}x-2");
    EXPECT_EQ(fill_placeholders("none", {{"a", "1"}}), "none");
    SetupModel m;
    // An empty card has its id, title, body, advice and button filled in with general ones, so the
    // user never faces a blank card.
    m.show_card({});
    EXPECT_EQ(m.card.id, "E-APP-1");
    EXPECT_EQ(m.card.title, "Something went wrong");
    EXPECT_EQ(m.card.body, "The program could not finish this step.");
    EXPECT_EQ(m.card.advice, "Try again. If it fails again, copy the report.");
    EXPECT_EQ(m.card.button, "TRY AGAIN");
    const SetupCard space = make_card(30, {{"gb", "7.3"}});
    EXPECT_EQ(space.body, "Preparing needs 7.3 GB free and there is less.");
    EXPECT_EQ(space.button, "CONTINUE");
}

} // namespace
} // namespace qor_setup
