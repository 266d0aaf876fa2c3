/*
 * Checks the setup model on its own, with no window or worker behind it. Calls and reports change
 * the model's public state, and whatever the back end should do next is queued as action requests
 * that take_requests hands over. The tests therefore look at both sides: the fields after a call,
 * and the queue, which has to be drained before a later step can be judged by what it adds.
 */
#include "setup/model/setup_model.h"

#include <gtest/gtest.h>

namespace qor_setup {
namespace {

// Reduces the queue to its kinds and empties it as a side effect, so a second call sees only newer
// requests.
std::vector<ActionKind> kinds(SetupModel& m) {
    std::vector<ActionKind> out;
    for (const ActionRequest& r : m.take_requests()) out.push_back(r.kind);
    return out;
}

TEST(SetupModel, StartsOnWelcome) {
    SetupModel m;
    EXPECT_EQ(m.screen, kScreenWelcome);
    EXPECT_EQ(m.focus, 0);
    EXPECT_TRUE(m.system.cpu_ok);
    EXPECT_EQ(m.check_seconds, 5.0);
    EXPECT_TRUE(m.take_requests().empty());
    EXPECT_STREQ(setup_screen_name(kScreenPreparing), "preparing");
    // A value outside the enum gives an empty name rather than a null pointer.
    EXPECT_STREQ(setup_screen_name(SetupScreen(9)), "");
}

TEST(SetupModel, ChooseImageOnlyWhereAllowed) {
    struct Case {
        SetupScreen screen;
        bool card;
        std::string path;
        bool checks;
    };
    // A check starts from the welcome, decision and resume screens, and only with a path and no
    // card open. Each other row must leave both the screen and the queue as they were.
    const Case cases[] = {
        {kScreenWelcome, false, "/d/a.iso", true},  {kScreenDecision, false, "/d/a.iso", true},
        {kScreenResume, false, "/d/a.iso", true},   {kScreenWelcome, false, "", false},
        {kScreenWelcome, true, "/d/a.iso", false},  {kScreenPreparing, false, "/d/a.iso", false},
        {kScreenChecking, false, "/d/a.iso", false}, {kScreenReady, false, "/d/a.iso", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.screen));
        SetupModel m;
        m.set_screen(c.screen);
        m.card_open = c.card;
        // A leftover from an earlier check, so the test can see that a new choice resets it to 0.
        m.check_fraction = 0.7;
        m.choose_image(c.path);
        const std::vector<ActionRequest> queued = m.take_requests();
        if (!c.checks) {
            EXPECT_EQ(m.screen, c.screen);
            EXPECT_TRUE(queued.empty());
            continue;
        }
        EXPECT_EQ(m.screen, kScreenChecking);
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].kind, kActionCheckImage);
        EXPECT_EQ(queued[0].text, c.path);
        EXPECT_EQ(m.check_fraction, 0);
        EXPECT_EQ(m.image_path, c.path);
    }
}

TEST(SetupModel, ClampsWhatTheBackEndReports) {
    SetupModel m;
    // The resume percent is held to 0 to 99: 150 becomes 99, as unfinished work must not read as
    // 100, and -4 becomes 0.
    m.show_resume(150, 30);
    EXPECT_EQ(m.resume_percent, 99);
    EXPECT_EQ(m.screen, kScreenResume);
    m.show_resume(-4, 30);
    EXPECT_EQ(m.resume_percent, 0);
    // Fractions end at 1.0 and negative seconds become 0, so 1.7 and -3 are stored as 1.0 and 0.
    m.set_check_progress(1.7, -3);
    EXPECT_EQ(m.check_fraction, 1.0);
    EXPECT_EQ(m.check_seconds, 0);
    m.set_search_status("/x", -2);
    EXPECT_EQ(m.search_fraction, 0);
}

TEST(SetupModel, RequestsComeOutInOrderOnce) {
    SetupModel m;
    m.push_request(kActionPlay, "a");
    m.push_request(kActionQuit, "b");
    const std::vector<ActionRequest> first = m.take_requests();
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, kActionPlay);
    EXPECT_EQ(first[1].text, "b");
    EXPECT_TRUE(m.take_requests().empty());
}

TEST(SetupModel, CloseWhilePreparingAsksOnce) {
    SetupModel m;
    m.start_prepare();
    // Drops what start_prepare queued, so the checks below see only what closing adds.
    kinds(m);
    m.request_close();
    EXPECT_EQ(m.stop_confirm, 1);
    EXPECT_TRUE(m.take_requests().empty());
    // Asking again while the question is open neither answers it nor queues anything.
    m.request_close();
    EXPECT_EQ(m.stop_confirm, 1);
    EXPECT_TRUE(m.take_requests().empty());
    // An open card takes precedence over the question: the close goes straight to a quit request,
    // although stop_confirm is still 1.
    m.card_open = true;
    m.request_close();
    EXPECT_EQ(kinds(m), std::vector<ActionKind>{kActionQuit});
    SetupModel w;
    w.request_close();
    EXPECT_EQ(kinds(w), std::vector<ActionKind>{kActionQuit});
}

TEST(SetupModel, FoundDiscsWithoutDescriptionAreDropped) {
    SetupModel m;
    m.set_search_status("/d/b.iso", 0.5);
    // The entry with an empty description is left out and the others keep their order. Setting the
    // list also clears the path shown by the search.
    m.set_found_discs({{"/d/a.iso", "Ombrelune"}, {"/d/b.iso", ""}, {"/d/c.iso", "Ombrelune (English)"}});
    ASSERT_EQ(m.found_discs.size(), 2u);
    EXPECT_EQ(m.found_discs[0].path, "/d/a.iso");
    EXPECT_EQ(m.found_discs[1].path, "/d/c.iso");
    EXPECT_TRUE(m.search_path.empty());
    EXPECT_EQ(m.rows()[0].label, "USE THIS DISC");
}

TEST(SetupModel, EstimateTakenBeforeTheFirstReport) {
    SetupModel m;
    m.start_prepare();
    SystemInfo info;
    info.estimate_seconds = 600;
    m.set_system_info(info);
    EXPECT_EQ(m.eta_seconds, 600);
    Progress p;
    p.seconds_left = 100;
    m.apply_progress(p);
    // The system estimate counts only until the first progress report. 600 was taken, the report
    // then set 100, and 900 must not replace it.
    info.estimate_seconds = 900;
    m.set_system_info(info);
    EXPECT_EQ(m.eta_seconds, 100);
}

} // namespace
} // namespace qor_setup
