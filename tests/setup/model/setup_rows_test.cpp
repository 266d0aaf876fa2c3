/*
 * Checks what the user can pick on each screen and what each pick does. The rows are worked out
 * from the model's state; navigate moves the focus over them or activates the focused one, and
 * activate_label runs the action of a label directly. An open card puts its own rows and its own
 * focus in front of the screen's. An action shows as a change of screen, as queued requests, or
 * both, so most tests empty the queue after the setup and then compare the two.
 */
#include "setup/model/setup_model.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

std::vector<std::string> labels(const SetupModel& m) {
    std::vector<std::string> out;
    for (const SetupRow& r : m.rows()) out.push_back(r.label);
    return out;
}

// Emptying the queue is part of the call, so compare the result once and keep it if it is needed
// again.
std::vector<ActionKind> kinds(SetupModel& m) {
    std::vector<ActionKind> out;
    for (const ActionRequest& r : m.take_requests()) out.push_back(r.kind);
    return out;
}

using Labels = std::vector<std::string>;

TEST(SetupRows, RowsOfEachScreen) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*arrange)(SetupModel&);
        Labels rows;
    };
    const Case cases[] = {
        {"welcome", [](SetupModel&) {}, {"CHOOSE DISC IMAGE\xE2\x80\xA6", "QUIT"}},
        {"welcome, drive, from settings",
         [](SetupModel& m) {
             // The drive adds a row in the middle, while coming from the settings turns the last
             // row from QUIT into BACK.
             m.system.has_disc_drive = true;
             m.from_settings = true;
         },
         {"CHOOSE DISC IMAGE\xE2\x80\xA6", "READ FROM DISC DRIVE", "BACK"}},
        {"welcome, found", [](SetupModel& m) { m.found_discs = {{"/a.iso", "x"}}; },
         {"USE THIS DISC", "CHOOSE DISC IMAGE\xE2\x80\xA6", "QUIT"}},
        {"checking", [](SetupModel& m) { m.screen = kScreenChecking; }, {"CANCEL"}},
        {"preparing", [](SetupModel& m) { m.screen = kScreenPreparing; },
         {"STOP \xE2\x80\x94 CONTINUE LATER", "WRONG DISC? CHOOSE ANOTHER"}},
        {"preparing, updating",
         [](SetupModel& m) {
             m.screen = kScreenPreparing;
             // An update offers no way to another disc, so one row is left.
             m.updating = true;
         },
         {"STOP \xE2\x80\x94 CONTINUE LATER"}},
        {"preparing, confirm",
         [](SetupModel& m) {
             m.screen = kScreenPreparing;
             // The open question replaces both normal rows. The harmless answer comes first, where
             // it is the primary row.
             m.stop_confirm = 1;
         },
         {"KEEP PREPARING", "STOP AND CLOSE"}},
        {"ready", [](SetupModel& m) { m.screen = kScreenReady; }, {"PLAY"}},
        {"resume",
         [](SetupModel& m) {
             m.screen = kScreenResume;
             // 360 seconds appear in the label as 6 minutes.
             m.resume_seconds = 360;
         },
         {"CONTINUE PREPARING \xC2\xB7 about 6 min left", "START OVER WITH ANOTHER DISC"}},
        {"settings", [](SetupModel& m) { m.screen = kScreenSettings; },
         {"GAME VERSION \xE2\x97\x82\xE2\x96\xB8", "ADD ANOTHER DISC\xE2\x80\xA6", "FREE UP SPACE", "REMOVE GAME DATA",
          "REPAIR"}},
        {"card",
         [](SetupModel& m) {
             m.screen = kScreenChecking;
             // The card's rows hide the CANCEL row of the checking screen beneath it.
             m.show_error(6, {});
         },
         {"TRY AGAIN", "COPY REPORT"}},
        {"no screen", [](SetupModel& m) { m.screen = SetupScreen(7); }, {}},
    };
    for (const Case& c : cases) {
        SetupModel m;
        c.arrange(m);
        EXPECT_EQ(labels(m), c.rows) << c.name;
        const std::vector<SetupRow> rows = m.rows();
        // The last case has no rows, and reading rows[0] of an empty vector would be undefined.
        if (!rows.empty()) {
            EXPECT_TRUE(rows[0].primary) << c.name;
        }
        for (size_t i = 1; i < rows.size(); ++i) EXPECT_FALSE(rows[i].primary) << c.name;
    }
}

TEST(SetupRows, FocusWrapsAroundBothEnds) {
    SetupModel m;
    // One found disc makes three rows, so Up from row 0 wraps to row 2 and Down from there returns
    // to 0.
    m.set_found_discs({{"/a.iso", "x"}});
    EXPECT_EQ(m.focus, 0);
    m.navigate(kNavUp);
    EXPECT_EQ(m.focus, 2);
    m.navigate(kNavDown);
    EXPECT_EQ(m.focus, 0);
    // A command outside the enum is ignored and leaves the focus alone.
    m.navigate(NavCommand(9));
    EXPECT_EQ(m.focus, 0);
}

TEST(SetupRows, DisabledSpaceRowIsSkipped) {
    SetupModel m;
    // 10 GB are needed and 1 GB is free, so the space issue 30 is put before the battery issue 39.
    m.system.needed_bytes = 10'000'000'000ULL;
    m.system.free_bytes = 1'000'000'000ULL;
    m.system.on_battery = true;
    m.choose_image("/d/a.iso");
    ImageCheck ok;
    ok.ok = true;
    m.apply_check_result(ok);
    ASSERT_EQ(m.screen, kScreenDecision);
    EXPECT_EQ(m.issues, (std::vector<uint16_t>{30, 39}));
    // Its button is disabled because agreeing can't create space. The focus still starts on row 0,
    // so activation has to check for itself whether the row is enabled.
    EXPECT_FALSE(m.rows()[0].enabled);
    EXPECT_EQ(m.focus, 0);
    // Removes the check request left by choose_image, so the empty queue below proves that the
    // disabled row did nothing.
    m.take_requests();
    m.navigate(kNavActivate);
    EXPECT_TRUE(m.take_requests().empty());
    EXPECT_EQ(m.screen, kScreenDecision);
    m.navigate(kNavDown);
    EXPECT_EQ(m.focus, 1);
    // Puts the focus back on the disabled row by hand, to show that Up also ends on the enabled
    // one.
    m.focus = 0;
    m.navigate(kNavUp);
    EXPECT_EQ(m.focus, 1);
    // Focusing a row directly obeys the same rule: row 0 is refused and the focus stays at 1.
    m.focus_row(0);
    EXPECT_EQ(m.focus, 1);
}

TEST(SetupRows, NoRowsKeepFocus) {
    SetupModel m;
    m.screen = SetupScreen(7);
    // This focus points at no row. With zero rows there is nothing to wrap around, so navigation
    // must leave it alone and activation must not index the list.
    m.focus = 3;
    m.navigate(kNavDown);
    EXPECT_EQ(m.focus, 3);
    m.navigate(kNavActivate);
    m.activate_row(0);
    EXPECT_TRUE(m.take_requests().empty());
}

TEST(SetupRows, CardRowsAndCopyReport) {
    SetupModel m;
    m.choose_image("/d/a.iso");
    m.take_requests();
    ImageCheck bad;
    bad.code = 6;
    m.apply_check_result(bad);
    ASSERT_TRUE(m.card_open);
    m.navigate(kNavDown);
    EXPECT_EQ(m.card_focus, 1);
    // The card has two rows and wraps like a screen, but it moves card_focus and not focus.
    m.navigate(kNavDown);
    EXPECT_EQ(m.card_focus, 0);
    // Up from row 0 wraps to row 1, the copy row, which is then activated.
    m.navigate(kNavUp);
    m.navigate(kNavActivate);
    EXPECT_EQ(kinds(m), std::vector<ActionKind>{kActionCopyReport});
    // Copying the report leaves the card open, so the user can still choose what to do about the
    // error.
    EXPECT_TRUE(m.card_open);
}

TEST(SetupRows, BackOnPreparingAsksThenKeepsPreparing) {
    SetupModel m;
    m.start_prepare();
    m.take_requests();
    m.navigate(kNavBack);
    EXPECT_EQ(m.stop_confirm, 1);
    EXPECT_EQ(m.rows()[0].label, "KEEP PREPARING");
    // The second Back answers the question with keep preparing. It must not count as a stop, so
    // the queue stays empty.
    m.navigate(kNavBack);
    EXPECT_EQ(m.stop_confirm, 0);
    EXPECT_EQ(m.screen, kScreenPreparing);
    EXPECT_TRUE(m.take_requests().empty());
}

TEST(SetupRows, StopForLaterKeepsThePercent) {
    SetupModel m;
    m.start_prepare();
    Progress p;
    p.step = 1;
    // 37.5 percent is cut to 37, and the 380 seconds left are carried over to the resume screen.
    p.fraction = 0.375;
    p.seconds_left = 380;
    m.apply_progress(p);
    m.take_requests();
    m.activate_label("STOP \xE2\x80\x94 CONTINUE LATER");
    EXPECT_EQ(m.screen, kScreenResume);
    EXPECT_EQ(m.resume_percent, 37);
    EXPECT_EQ(m.resume_seconds, 380);
    EXPECT_EQ(kinds(m), std::vector<ActionKind>{kActionStopPrepare});

    // A resumed prepare stopped before its first report keeps the percent it resumed at.
    SetupModel r;
    // Continuing from the resume screen takes over its 42 percent and 100 seconds, so the
    // preparing screen has figures to show before the first report arrives.
    r.show_resume(42, 100);
    r.navigate(kNavActivate);
    EXPECT_EQ(r.screen, kScreenPreparing);
    EXPECT_EQ(r.resume_from, 42);
    EXPECT_EQ(r.eta_seconds, 100);
    EXPECT_EQ(kinds(r), std::vector<ActionKind>{kActionPrepare});
    // Row 0 is now the stop row. No report has come, so 42 is kept instead of falling back to 0.
    r.navigate(kNavActivate);
    EXPECT_EQ(r.resume_percent, 42);

    SetupModel u;
    u.start_prepare();
    // While updating, stopping leads to no resume screen: the prepare is stopped first and then
    // play is requested, in that order.
    u.updating = true;
    u.take_requests();
    u.stop_for_later();
    EXPECT_EQ(u.screen, kScreenWelcome);
    EXPECT_EQ(kinds(u), (std::vector<ActionKind>{kActionStopPrepare, kActionPlay}));
}

TEST(SetupRows, CycleVersion) {
    struct Case {
        int step;
        const char* chosen;
    };
    // The list starts at A and wraps both ways. Step 4 gives 4 mod 3 = 1, so B; step -4 leaves a
    // remainder of -1, which wraps to index 2, so C. Step 0 counts as one forward.
    const Case cases[] = {{-1, "C"}, {1, "B"}, {0, "B"}, {4, "B"}, {-4, "C"}};
    for (const Case& c : cases) {
        SetupModel m;
        m.versions = {"A", "B", "C"};
        m.cycle_version(c.step);
        const std::vector<ActionRequest> q = m.take_requests();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(q[0].kind, kActionChooseVersion);
        EXPECT_EQ(q[0].text, c.chosen) << c.step;
    }
    // With a single version there is nothing to change to, so no request is queued.
    SetupModel one;
    one.versions = {"A"};
    one.cycle_version(1);
    EXPECT_TRUE(one.take_requests().empty());

    SetupModel s;
    s.versions = {"A", "B"};
    s.set_screen(kScreenSettings);
    // Left and Right change the version only while the version row, row 0, has the focus.
    s.focus = 1;
    s.navigate(kNavLeft);
    EXPECT_TRUE(s.take_requests().empty());
    s.focus = 0;
    s.navigate(kNavRight);
    EXPECT_EQ(s.current_version(), "B");
}

TEST(SetupRows, CardButtons) {
    struct Case {
        const char* name;
        SetupScreen under;
        uint16_t code;
        SetupScreen after;
        std::vector<ActionKind> queued;
    };
    // The code decides which button the card has, and the screen beneath decides what the button
    // does. Trying again over the checking screen repeats the check, but over the ready screen it
    // asks for a disc. Code 31 continues a running prepare, while over the checking screen it just
    // closes the card.
    const Case cases[] = {
        {"try again over checking", kScreenChecking, 6, kScreenChecking, {kActionCheckImage}},
        {"try again over ready", kScreenReady, 6, kScreenWelcome, {kActionChooseDisc}},
        {"prepare again over preparing", kScreenPreparing, 52, kScreenPreparing, {kActionPrepare}},
        {"continue over preparing", kScreenPreparing, 31, kScreenPreparing, {kActionContinuePrepare}},
        {"continue over checking", kScreenChecking, 31, kScreenChecking, {}},
        {"choose another", kScreenChecking, 15, kScreenWelcome, {kActionChooseDisc}},
        {"quit", kScreenChecking, 50, kScreenChecking, {kActionQuit}},
        {"play", kScreenWelcome, 78, kScreenWelcome, {kActionPlay}},
        {"repair", kScreenWelcome, 77, kScreenWelcome, {kActionRepair}},
        {"ok", kScreenWelcome, 74, kScreenWelcome, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetupModel m;
        // Set by hand, since no image was chosen here and trying again needs a path to check.
        m.image_path = "/d/a.iso";
        m.screen = c.under;
        m.show_error(c.code, {});
        ASSERT_TRUE(m.card_open);
        m.navigate(kNavActivate);
        // Each button in the table closes its card, unlike the copy row, which leaves it open.
        EXPECT_FALSE(m.card_open);
        EXPECT_EQ(m.screen, c.after);
        EXPECT_EQ(kinds(m), c.queued);
    }
}

TEST(SetupRows, ClosingTheCard) {
    SetupModel checking;
    checking.screen = kScreenChecking;
    checking.show_error(6, {});
    // Back on a card over the checking screen gives up the check as well: the model returns to the
    // welcome screen and queues a cancel.
    checking.navigate(kNavBack);
    EXPECT_FALSE(checking.card_open);
    EXPECT_EQ(checking.screen, kScreenWelcome);
    EXPECT_EQ(kinds(checking), std::vector<ActionKind>{kActionCancelCheck});

    SetupModel failed;
    failed.start_prepare();
    failed.take_requests();
    Progress p;
    p.step = kStepFailed;
    // The text of the failed report becomes the body of the card.
    p.text = "cc1plus: out of memory";
    failed.apply_progress(p);
    ASSERT_TRUE(failed.card_open);
    EXPECT_EQ(failed.card.body, "cc1plus: out of memory");
    EXPECT_EQ(failed.card.id, "E-BUILD-2");
    failed.navigate(kNavBack);
    EXPECT_EQ(failed.screen, kScreenWelcome);
    // The prepare has already failed, so leaving the card queues no stop request.
    EXPECT_TRUE(failed.take_requests().empty());
}

TEST(SetupRows, LabelActions) {
    struct Case {
        SetupScreen screen;
        const char* label;
        SetupScreen after;
        std::vector<ActionKind> queued;
    };
    // activate_label doesn't ask whether the row is shown: the disc drive, BACK and STOP AND CLOSE
    // work here although the default state lists none of them. Where two requests are queued, the
    // stop comes first. An unknown label does nothing, and neither does USE THIS DISC while no
    // disc has been found.
    const Case cases[] = {
        {kScreenChecking, "CANCEL", kScreenWelcome, {kActionCancelCheck}},
        {kScreenPreparing, "WRONG DISC? CHOOSE ANOTHER", kScreenWelcome, {kActionStopPrepare, kActionChooseDisc}},
        {kScreenPreparing, "STOP AND CLOSE", kScreenPreparing, {kActionStopPrepare, kActionQuit}},
        {kScreenResume, "START OVER WITH ANOTHER DISC", kScreenWelcome, {kActionChooseDisc}},
        {kScreenWelcome, "CHOOSE DISC IMAGE\xE2\x80\xA6", kScreenWelcome, {kActionChooseDisc}},
        {kScreenWelcome, "READ FROM DISC DRIVE", kScreenWelcome, {kActionReadDiscDrive}},
        {kScreenWelcome, "BACK", kScreenWelcome, {kActionBack}},
        {kScreenReady, "PLAY", kScreenReady, {kActionPlay}},
        {kScreenSettings, "FREE UP SPACE", kScreenSettings, {kActionFreeUpSpace}},
        {kScreenSettings, "REMOVE GAME DATA", kScreenSettings, {kActionRemoveGameData}},
        {kScreenWelcome, "NO SUCH ROW", kScreenWelcome, {}},
        {kScreenWelcome, "USE THIS DISC", kScreenWelcome, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetupModel m;
        m.set_screen(c.screen);
        m.activate_label(c.label);
        EXPECT_EQ(m.screen, c.after);
        EXPECT_EQ(kinds(m), c.queued);
    }
    SetupModel s;
    s.versions = {"v1 Japanese", "v2 English"};
    // The second version is current, so the test can tell that current_disc follows the index and
    // doesn't just take the first entry.
    s.version_index = 1;
    s.set_screen(kScreenSettings);
    s.activate_label("ADD ANOTHER DISC\xE2\x80\xA6");
    EXPECT_EQ(s.screen, kScreenWelcome);
    // The welcome screen remembers where it was opened from, which is why its last row below is
    // BACK and not QUIT.
    EXPECT_TRUE(s.from_settings);
    EXPECT_EQ(s.current_disc, "v2 English");
    EXPECT_EQ(labels(s).back(), "BACK");
}

} // namespace
} // namespace qor_setup
