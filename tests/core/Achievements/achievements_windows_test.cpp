// The indicators' fade, the windows' texts and the leaderboard pages against the stand-in service; the two
// windows read and pressed through the widget layer's rows.
#include "tests/core/Achievements/achievements_fixture.h"

#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenRowObserver.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/ee/memory/EeMemory.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/poll_ceiling.h"

#include <imgui_internal.h>

#include <algorithm>

namespace {

using namespace achievements_test;

// The two ramps are linear and clamped. Fading in, 0.05 s of 0.1 s gives 0.5 and 0.2 s stays at 1.
// Fading out, 0.25 s of 0.5 s leaves 0.5 and 3 s stays at 0 instead of going negative.
TEST(AchievementsIndicators, OpacityFadesInOverATenthAndOutOverHalfASecond) {
    struct Case {
        float seconds;
        bool active;
        float opacity;
    };
    const Case cases[] = {{0.0f, true, 0.0f}, {0.05f, true, 0.5f}, {0.2f, true, 1.0f},
                          {0.0f, false, 1.0f}, {0.25f, false, 0.5f}, {0.5f, false, 0.0f}, {3.0f, false, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(Achievements::IndicatorOpacity(c.seconds, c.active), c.opacity, 1e-5f) << c.seconds << c.active;
}

// The percentage comes from the number of achievements, not from the points: 2 of 3 with 25 of 30
// points is 67, where the points would give 83.
TEST(AchievementsWindowTexts, TheSummaryLineAndItsPercent) {
    struct Case {
        u32 core, unlocked, points, earned;
        const char* text;
        u32 percent;
    };
    // The rows cover rounding to the nearest whole number, with a half going up: 33.3 becomes 33,
    // 66.7 becomes 67 and 12.5 becomes 13. A game without achievements gives 0, so the division by
    // its count must not be reached.
    const Case cases[] = {
        {0, 0, 0, 0, "This game has no achievements.", 0},
        {3, 3, 30, 30, "You have unlocked all achievements and earned 30 points!", 100},
        {3, 1, 30, 10, "You have unlocked 1 of 3 achievements, earning 10 of 30 possible points.", 33},
        {3, 2, 30, 25, "You have unlocked 2 of 3 achievements, earning 25 of 30 possible points.", 67},
        {8, 1, 80, 10, "You have unlocked 1 of 8 achievements, earning 10 of 80 possible points.", 13},
    };
    for (const Case& c : cases) {
        rc_client_user_game_summary_t g{};
        g.num_core_achievements = c.core;
        g.num_unlocked_achievements = c.unlocked;
        g.points_core = c.points;
        g.points_unlocked = c.earned;
        EXPECT_EQ(Achievements::AchievementsSummaryText(g), c.text);
        EXPECT_EQ(Achievements::AchievementsProgressPercent(g), c.percent) << c.text;
    }
}

// The first argument says whether the sidebar has the focus, the second whether the hints are for
// a pad. The focus changes the first two labels, while the device changes only the glyphs.
TEST(AchievementsWindowTexts, FooterHintsFollowTheFocusAndTheDevice) {
    const auto list = Achievements::AchievementsWindowFooterHints(false, false);
    EXPECT_STREQ(list[0].label, "Change Selection");
    EXPECT_STREQ(list[1].label, "Subsets");
    EXPECT_STREQ(list[2].label, "Back");
    EXPECT_STREQ(list[1].glyph, "\u23F4");
    EXPECT_STREQ(list[2].glyph, "\u242F");
    const auto sidebar = Achievements::AchievementsWindowFooterHints(true, false);
    EXPECT_STREQ(sidebar[0].label, "Navigate Subsets");
    EXPECT_STREQ(sidebar[1].label, "Select");
    EXPECT_STREQ(sidebar[1].glyph, "\u242E");
    // On a pad the glyphs are the controller's buttons, not keys.
    const auto pad = Achievements::AchievementsWindowFooterHints(true, true);
    // Index 0 of the button set goes with selecting and index 1 with going back, in the same
    // places as the key hints above.
    EXPECT_STREQ(pad[1].glyph, ImGuiFullscreen::GetButtonGlyphSet().glyph[0]);
    EXPECT_STREQ(pad[2].glyph, ImGuiFullscreen::GetButtonGlyphSet().glyph[1]);
    const auto boards = Achievements::LeaderboardsWindowFooterHints(false);
    EXPECT_STREQ(boards[0].label, "Switch Rankings");
    EXPECT_STREQ(boards[2].label, "Back");
}

// Fixture for the leaderboard pages: a game with one achievement and one leaderboard, whose number
// of entries each test chooses. It adds the window's state to the failure texts and tells the page
// requests from the others.
class Windows : public AchievementsFixture {
protected:
    // The answers are set before the load that asks for them. A fatal check leaves only this
    // helper, so callers wrap the call in `ASSERT_NO_FATAL_FAILURE` to stop as well.
    void load_game_with_leaderboard(u32 total) {
        server_->answer("loadgame",
                        game_answer(77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,"BadgeName":"b1","MemAddr":"0xH0100=3"}])",
                                    R"([{"ID":9,"Title":"Race","Description":"d","Format":"SCORE","Mem":"STA:0xH0200=1::CAN:0xH0201=1::SUB:0xH0202=1::VAL:0xH0203"}])"));
        server_->answer("lbinfo", R"({"TotalEntries":)" + std::to_string(total) + "}");
        ASSERT_NO_FATAL_FAILURE(load_known_game());
        ASSERT_TRUE(Achievements::PrepareLeaderboardsWindow());
    }

    // The leaderboard's state beside what the server took and the client logged.
    std::string arrived() const override {
        // The window's state changes as answers arrive on other threads, so it is read under the
        // client's lock.
        auto lock = Achievements::LockClient();
        const auto& w = Achievements::S().windows;
        std::string text = "the window: leaderboard " + std::string(w.open_leaderboard ? "open" : "closed") +
                           ", fetch " + (w.fetch ? "in flight" : "none") + ", nearby " +
                           (w.nearby ? std::to_string(w.nearby->num_entries) + " entries" : "none") +
                           ", pages";
        for (const auto* page : w.pages)
            text += " " + std::to_string(page->num_entries);
        return text + "\n" + AchievementsFixture::arrived();
    }

    // Requests for the entries around the user carry a "&u=" parameter and pages of the ranking do
    // not. Leaving out the former lets the tests count pages alone.
    std::vector<std::string> page_requests() const {
        std::vector<std::string> pages;
        // `rfind` with position 0 can match only at the start, so this is a prefix test.
        for (const std::string& r : server_->requests())
            if (r.rfind("r=lbinfo", 0) == 0 && r.find("&u=") == std::string::npos) pages.push_back(r);
        return pages;
    }

    // Shows the pages' "Loading..." row until the list stops growing; a leaderboard closed on the way fails
    // at once.
    ::testing::AssertionResult read_all_pages() {
        const auto& w = Achievements::S().windows;
        ::testing::AssertionResult read = poll_until("the last page", [&] {
            // Showing the row is what asks for the next page, so it is repeated on every poll
            // until the pages run out.
            Achievements::LeaderboardLoadingRowShown();
            auto lock = Achievements::LockClient();
            // Both conditions are needed. Between two pages no fetch is in flight though more
            // remain, and during the last fetch the list is not complete yet.
            return !w.open_leaderboard || (!w.fetch && !Achievements::LeaderboardHasMorePages());
        });
        // The poll also ends when the leaderboard closes, which would pass for success without
        // this check.
        if (read && !w.open_leaderboard)
            return ::testing::AssertionFailure() << "the pages' leaderboard closed\n" << arrived();
        return read;
    }
};

// With 45 entries and pages of 20, the offsets are 0, 20 and 40 and the pages hold 20, 20 and 5
// entries. The nearby list is fetched first, to show that its 10 entries do not move the offsets.
TEST_F(Windows, TheThirdPageStartsAt41AndThePagesStopAtTheEnd) {
    ASSERT_NO_FATAL_FAILURE(load_game_with_leaderboard(45));
    auto& w = Achievements::S().windows;
    ASSERT_NE(w.leaderboard_list, nullptr);
    // The game has a single leaderboard, so it is the first one of the first bucket.
    const rc_client_leaderboard_t* lb = w.leaderboard_list->buckets[0].leaderboards[0];
    Achievements::OpenLeaderboard(lb);
    // Waiting for the close as well ends the poll at once when the fetch fails; the check after it
    // then tells the two outcomes apart.
    ASSERT_TRUE(poll_until("the entries around the user", [&] {
        auto lock = Achievements::LockClient();
        return w.nearby != nullptr || !w.open_leaderboard;
    }));
    ASSERT_NE(w.nearby, nullptr) << "the leaderboard closed without its entries\n" << arrived();
    EXPECT_EQ(w.nearby->num_entries, 10u);
    // The index counts from 0 and the list starts at rank 2, so rank 7 is at 7 - 2 = 5.
    EXPECT_EQ(w.nearby->user_index, 5) << "ranks 2 to 11 around the user's 7";
    // False chooses the best ranking, the one that is read in pages; true would be the entries
    // around the user.
    Achievements::SetLeaderboardRanking(false);
    ASSERT_TRUE(read_all_pages());
    const std::vector<std::string> pages = page_requests();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0], "r=lbinfo&i=9&o=0&c=20");
    EXPECT_EQ(pages[1], "r=lbinfo&i=9&o=20&c=20");
    EXPECT_EQ(pages[2], "r=lbinfo&i=9&o=40&c=20") << "the nearby list does not count";
    // The log names the range that was asked for, offset 40 plus 1 to 40 plus 20, even though only
    // entries 41 to 45 exist.
    EXPECT_TRUE(log_->has("Achievements: Fetching entries 41 to 60")) << log_->joined();
    ASSERT_EQ(w.pages.size(), 3u);
    EXPECT_EQ(w.pages[2]->entries[0].rank, 41u);
    EXPECT_EQ(w.pages[2]->num_entries, 5u);
    // Drawn again at the end, the row asks for nothing more.
    Achievements::LeaderboardLoadingRowShown();
    EXPECT_EQ(page_requests().size(), 3u);
}

// The service's own error text must reach the pop-up, and the leaderboard must not stay open
// without entries.
TEST_F(Windows, AFailedFetchClosesTheLeaderboardWithItsPopUp) {
    ASSERT_NO_FATAL_FAILURE(load_game_with_leaderboard(45));
    auto& w = Achievements::S().windows;
    const rc_client_leaderboard_t* lb = w.leaderboard_list->buckets[0].leaderboards[0];
    // Replaces the good answer that the helper set, so it must come after the helper and before
    // the leaderboard is opened.
    server_->answer("lbinfo", R"({"_status":500,"Success":false,"Error":"database is down"})");
    Achievements::OpenLeaderboard(lb);
    ASSERT_TRUE(poll_until("the leaderboard's close", [&] {
        auto lock = Achievements::LockClient();
        return w.open_leaderboard == nullptr;
    }));
    // The notifications are read only after the GS work is drained, since the pop-up may still be
    // waiting there when the leaderboard is already closed.
    drain_gs();
    // The starting text makes a missing pop-up read differently from one with the wrong words.
    std::string shown = "no pop-up";
    for (const auto& n : ImGuiFullscreen::GetNotifications())
        if (n.key == "leaderboard_dl_fail") shown = n.title + ": " + n.text;
    EXPECT_EQ(shown, "Leaderboard Download Failed: database is down") << arrived();
}

// A request the downloader cannot even start (a host that is no address) ends in its callback before the
// call that began it returns: the client keeps no handle of it, which it would abort once freed.
TEST_F(Windows, ARequestThatCannotStartLeavesNoHandleBehind) {
    ASSERT_NO_FATAL_FAILURE(load_game_with_leaderboard(45));
    auto& s = Achievements::S();
    auto& w = s.windows;
    const rc_client_leaderboard_t* lb = w.leaderboard_list->buckets[0].leaderboards[0];
    Achievements::OpenLeaderboard(lb);
    ASSERT_TRUE(poll_until("the entries around the user", [&] {
        auto lock = Achievements::LockClient();
        return w.nearby != nullptr || !w.open_leaderboard;
    }));
    // The first case below needs an open leaderboard in the best ranking, with the nearby fetch
    // finished, because only then does the loading row ask for a page.
    Achievements::SetLeaderboardRanking(false);
    {
        auto lock = Achievements::LockClient();
        rc_client_set_host(s.client, "http://[no-address");
    }
    struct Case {
        const char* request;
        std::function<void()> begin;
        // Points at the client's own field, not at a copy of its value, so it shows what the field
        // holds after `begin` has returned.
        rc_client_async_handle_t* const* handle;
    };
    // The order matters: the page request needs the leaderboard opened above and its failure
    // closes it, the second case opens it again and fails too, and the last two find it closed.
    // That is why every case can expect no open leaderboard.
    const Case cases[] = {
        {"a page of entries", [] { Achievements::LeaderboardLoadingRowShown(); }, &w.fetch},
        {"the entries around the user", [&] { Achievements::OpenLeaderboard(lb); }, &w.fetch},
        {"the game", [] { Achievements::BeginLoadGame(); }, &s.load_game_request},
        {"the login", [] { Achievements::BeginTokenLogin("ann", "tok-1"); }, &s.login_request},
    };
    for (const Case& c : cases) {
        // The lock is held over both the call and the checks, so an answer handled on another
        // thread under this lock cannot clear the handle in between. An empty handle is then the
        // work of the call itself.
        auto lock = Achievements::LockClient();
        c.begin();
        EXPECT_EQ(*c.handle, nullptr) << c.request;
        EXPECT_EQ(w.open_leaderboard, nullptr) << c.request;
    }
    drain_gs();
    std::string shown = "no pop-up";
    for (const auto& n : ImGuiFullscreen::GetNotifications())
        if (n.key == "leaderboard_dl_fail") shown = n.title + ": " + n.text;
    EXPECT_EQ(shown, "Leaderboard Download Failed: No response from server");
}

// Hiding only marks the indicator as inactive; it leaves the list later, while the overlay is
// drawn. The events are handed straight to the handler, so the game needs no achievements.
TEST_F(Windows, AHiddenIndicatorFadesOutAndLeavesItsList) {
    server_->answer("loadgame", game_answer(77, "[]"));
    // The overlay draws on this thread over a device of its own.
    MTGS::ShutdownThread();
    imgui_test::OverlayContext overlay;
    ASSERT_TRUE(overlay.ok());
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    rc_client_achievement_t cheevo{};
    cheevo.id = 5;
    cheevo.title = "First";
    cheevo.badge_name = "b1";
    rc_client_event_t e{};
    e.achievement = &cheevo;
    auto& list = Achievements::S().active_challenge_indicators;
    // Sends both events under one lock, so nothing else that takes the lock sees the indicator
    // between them. One event struct serves for both, with only its type changed.
    auto show_then_hide = [&] {
        auto lock = Achievements::LockClient();
        for (u32 type : {RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW, RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE}) {
            e.type = type;
            Achievements::ClientEventHandler(&e, Achievements::S().client);
        }
    };
    show_then_hide();
    // Still listed after the hide, because it has to be drawn while it fades.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].active);
    // Shown again before it vanished, it starts over.
    show_then_hide();
    // The second show takes up the entry of the same achievement. A duplicate would make the size
    // 2.
    ASSERT_EQ(list.size(), 1u);
    u32 frames = 0;
    // The first function is the condition and the second the step between checks. The list is read
    // under the lock, but the lock is released before the drawing.
    const bool faded = qor_test::poll_until(
        [&] {
            auto lock = Achievements::LockClient();
            return list.empty();
        },
        [&] {
            Achievements::DrawGameOverlays();
            ImGuiManager::RenderDrawData();
            ImGuiManager::NewFrame();
            ++frames;
        });
    ASSERT_TRUE(faded) << "the hidden indicator still listed after " << frames << " frames";
    // At least one frame had to be drawn, so it was the drawing that removed the entry and not the
    // hide event.
    EXPECT_GT(frames, 0u);
    EXPECT_TRUE(log_->has("Achievements: Remove challenge indicator")) << log_->joined();
}

namespace back_step {
// Set to 0 just before the key press, so that only steps taken from then on count.
int calls = 0;
void record() { ++calls; }
} // namespace back_step

// Folding is checked by what is drawn: with the rows gone, the frame has fewer vertices. Escape
// must then call the hook that goes back exactly once.
TEST_F(Windows, AFoldedBucketDrawsNoRowsAndEscapeTakesTheBackStep) {
    server_->answer("loadgame",
                    game_answer(77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,"BadgeName":"b1","MemAddr":"0xH0100=3"}])"));
    MTGS::ShutdownThread();
    imgui_test::OverlayContext overlay;
    ASSERT_TRUE(overlay.ok());
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
    // The current hooks are read first and one field is changed, so the others stay as they were.
    Achievements::FullscreenUIHooks hooks = Achievements::GetFullscreenUIHooks();
    hooks.return_to_previous_window = back_step::record;
    Achievements::SetFullscreenUIHooks(hooks);
    // Draws one whole frame and returns its vertex count. The keys are taken in after `NewFrame`
    // and before the window that reacts to them.
    auto frame_vertices = [] {
        ImGuiManager::NewFrame();
        ImGuiKeys::BeginFrame();
        Achievements::DrawAchievementsWindow();
        ImGuiFullscreen::ResetCloseMenuIfNeeded();
        return ImGuiManager::RenderDrawData()->TotalVtxCount;
    };
    auto& w = Achievements::S().windows;
    // The first frame after a change is thrown away, as ImGui needs one to settle sizes and
    // scrolling; the second is measured.
    frame_vertices();
    const int open = frame_vertices();
    // Every bucket of the list folded: its rows are not drawn, and it stays folded.
    for (bool& c : w.collapsed) c = true;
    frame_vertices();
    const int folded = frame_vertices();
    EXPECT_LT(folded, open);
    for (bool c : w.collapsed) EXPECT_TRUE(c);
    back_step::calls = 0;
    // The key is down for one frame and up in the next, so a count of 1 also shows that the
    // release takes no second step.
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, true);
    frame_vertices();
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, false);
    frame_vertices();
    EXPECT_EQ(back_step::calls, 1);
    // The hooks outlive the test, so the recorder is taken out again.
    hooks.return_to_previous_window = nullptr;
    Achievements::SetFullscreenUIHooks(hooks);
}

// The rows of the last frame, and the title to press in the next one.
class Rows : public ImGuiFullscreen::RowObserver {
public:
    // Called for each row as it is drawn; returning true presses it. The wanted title is cleared
    // once taken, so two rows of the same title cannot both be pressed. A disabled row is recorded
    // but leaves the title in place, which `frame` then reports.
    bool OnRow(const ImGuiFullscreen::RowRecord& row) override {
        rows.push_back(row);
        if (press.empty() || row.title != press || !row.enabled) return false;
        press.clear();
        return true;
    }
    // Gives the first row with that title, or null. The pointer goes into `rows`, so it must not
    // be kept over the next frame, which clears them.
    const ImGuiFullscreen::RowRecord* find(const std::string& title) const {
        for (const auto& r : rows)
            if (r.title == title) return &r;
        return nullptr;
    }
    // Keeps the order in which the rows were drawn, so comparing with a list also checks their
    // order.
    std::vector<std::string> titles(ImGuiFullscreen::RowKind kind) const {
        std::vector<std::string> out;
        for (const auto& r : rows)
            if (r.kind == kind) out.push_back(r.title);
        return out;
    }
    std::vector<ImGuiFullscreen::RowRecord> rows;
    std::string press;
};

// Adds to the leaderboard fixture a drawing context and an observer that records and presses rows.
// Tests can so read the windows by title and value, without positions or pixels.
class WindowRows : public Windows {
protected:
    void SetUp() override {
        Windows::SetUp();
        // The windows draw on this thread over a device of its own, in the interface's theme and fonts.
        MTGS::ShutdownThread();
        overlay_ = std::make_unique<imgui_test::OverlayContext>();
        ASSERT_TRUE(overlay_->ok());
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
        ImGuiFullscreen::UpdateLayoutScale();
        ImGuiFullscreen::UpdateFontSizes();
        // The observer is held by address and belongs to this fixture, so `TearDown` takes it out
        // first, before anything it could be called from or the fixture itself goes.
        ImGuiFullscreen::SetRowObserver(&rows_);
        // Nothing folded or chosen by an earlier window.
        Achievements::ClearUIState();
    }
    void TearDown() override {
        ImGuiFullscreen::SetRowObserver(nullptr);
        Achievements::ClearUIState();
        // The context is destroyed while the base fixture still stands, in the reverse order of
        // `SetUp`.
        overlay_.reset();
        Windows::TearDown();
    }
    // Afterwards `rows_` holds just this frame. A press acts during the frame that it is given to,
    // and rows already drawn by then do not show its effect, so tests draw another frame before
    // they look.
    void frame(void (*draw)(), const std::string& press = {}) {
        rows_.rows.clear();
        rows_.press = press;
        ImGuiManager::NewFrame();
        ImGuiKeys::BeginFrame();
        draw();
        ImGuiFullscreen::ResetCloseMenuIfNeeded();
        ImGuiManager::RenderDrawData();
        // A title that is still set was not found on any enabled row. Without a press it is empty
        // from the start and the check passes.
        EXPECT_TRUE(rows_.press.empty()) << "no enabled row " << press;
    }
    // Draws frames until the condition holds of the rows (the service answers on its own threads).
    ::testing::AssertionResult frames_until(const std::string& awaited, void (*draw)(),
                                            const std::function<bool()>& done) {
        // The condition draws its own frame before it looks, so `done` judges fresh rows on each
        // poll.
        if (qor_test::poll_until([&] {
                frame(draw);
                return done();
            }))
            return ::testing::AssertionSuccess();
        std::string rows;
        for (const auto& r : rows_.rows)
            rows += " '" + r.title + "'";
        return ::testing::AssertionFailure()
               << "still waiting for " << awaited << " after " << qor_test::kLostEventCeiling.count()
               << " s; the last frame's rows:" << rows << "\n"
               << arrived();
    }

    // A pointer, so that the context is made only after the GS thread has been shut down and can
    // be dropped before the base's teardown.
    std::unique_ptr<imgui_test::OverlayContext> overlay_;
    Rows rows_;
};

using ImGuiFullscreen::RowKind;

// One achievement for each bucket: 5 is in the answer's unlocks, 6 is locked and missable, and 7
// carries the flags that make it unofficial.
TEST_F(WindowRows, AchievementsAreRowsUnderTheirBucketsAndAHeadingFoldsItsBucket) {
    server_->answer("loadgame",
                    game_answer(77,
                                R"([{"ID":5,"Title":"First","Description":"Reach it","Points":10,"MemAddr":"0xH0100=3"},)"
                                R"({"ID":6,"Title":"Second","Description":"Miss it","Points":1,"Type":"missable","MemAddr":"0xH0101=3"},)"
                                R"({"ID":7,"Title":"Third","Description":"Test it","Points":5,"Flags":5,"MemAddr":"0xH0102=3"}])",
                                "[]", R"(,"Unlocks":[5])"));
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
    frame(Achievements::DrawAchievementsWindow);
    EXPECT_EQ(rows_.titles(RowKind::Heading), (std::vector<std::string>{"Unlocked", "Locked", "Unofficial"}));
    EXPECT_TRUE(rows_.titles(RowKind::Selectable).empty()) << "no sidebar without subsets";
    std::vector<std::string> order;
    for (const auto& r : rows_.rows) order.push_back(r.title);
    // All rows in drawing order, so each achievement is shown to stand directly under its own
    // heading.
    EXPECT_EQ(order, (std::vector<std::string>{"Unlocked", "First", "Locked", "Second", "Unofficial", "Third"}));
    const auto* first = rows_.find("First");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->summary, "Reach it");
    EXPECT_EQ(first->value, "10 points");
    const auto* second = rows_.find("Second");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value, "1 point");
    // The newline shows that the missable mark stands on a line below the description.
    EXPECT_NE(second->summary.find("Miss it\n"), std::string::npos) << second->summary;
    EXPECT_NE(second->summary.find("Missable"), std::string::npos) << second->summary;
    // Pressing a heading folds its bucket: its rows go, the others stay; pressing it again brings them back.
    frame(Achievements::DrawAchievementsWindow, "Locked");
    frame(Achievements::DrawAchievementsWindow);
    EXPECT_EQ(rows_.find("Second"), nullptr);
    ASSERT_NE(rows_.find("Locked"), nullptr);
    // The heading's value is its arrow, which differs between a folded bucket and an open one.
    EXPECT_EQ(rows_.find("Locked")->value, "\u25B6");
    EXPECT_NE(rows_.find("First"), nullptr);
    EXPECT_NE(rows_.find("Third"), nullptr);
    frame(Achievements::DrawAchievementsWindow, "Locked");
    frame(Achievements::DrawAchievementsWindow);
    EXPECT_NE(rows_.find("Second"), nullptr);
    EXPECT_EQ(rows_.find("Locked")->value, "\u25BC");
}

TEST_F(WindowRows, ASubsetIsChosenInTheSidebarAndItsLastUnlockMastersIt) {
    server_->answer("loadgame",
                    game_answer(77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,"MemAddr":"0xH0100=3"}])",
                                R"([{"ID":9,"Title":"Race","Description":"d","Format":"SCORE","Mem":"STA:0xH0200=1::CAN:0xH0201=1::SUB:0xH0202=1::VAL:0xH0203"}])",
                                R"(,"Sets":[{"ID":300,"Title":"Bonus","ImageName":"s1",)"
                                R"("Achievements":[{"ID":31,"Title":"Extra","Description":"d","Points":3,"MemAddr":"0xH0104=1"}],)"
                                R"("Leaderboards":[{"ID":32,"Title":"Sprint","Description":"d","Format":"TIME","Mem":"STA:0xH0210=1::CAN:0xH0211=1::SUB:0xH0212=1::VAL:0xH0213"}]}])"));
    // With these bytes at 0 neither achievement's condition holds during the load. Extra's
    // "0xH0104=1" becomes true only when the test writes 1.
    eeMem.Main[0x100] = eeMem.Main[0x104] = 0;
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
    frame(Achievements::DrawAchievementsWindow);
    // The game's own set comes first, under the game's title, and the subset follows.
    EXPECT_EQ(rows_.titles(RowKind::Selectable), (std::vector<std::string>{"Ombrelune", "Bonus"}));
    EXPECT_NE(rows_.find("First"), nullptr);
    EXPECT_NE(rows_.find("Extra"), nullptr) << "every set's achievements until one is chosen";
    frame(Achievements::DrawAchievementsWindow, "Bonus");
    frame(Achievements::DrawAchievementsWindow);
    ASSERT_NE(rows_.find("Bonus"), nullptr);
    EXPECT_TRUE(rows_.find("Bonus")->selected);
    EXPECT_FALSE(rows_.find("Ombrelune")->selected);
    EXPECT_EQ(rows_.find("First"), nullptr);
    EXPECT_NE(rows_.find("Extra"), nullptr);
    EXPECT_TRUE(log_->has("Achievements: Opening subset 'Bonus' (300)")) << log_->joined();

    // The leaderboards name their subset's buckets while none is chosen; the window opens the first set.
    ASSERT_TRUE(Achievements::PrepareLeaderboardsWindow());
    Achievements::S().windows.selected_subset = nullptr;
    frame(Achievements::DrawLeaderboardsWindow);
    // Only the subset's bucket carries its title in front; the game's own keeps the plain name.
    EXPECT_EQ(rows_.titles(RowKind::Heading), (std::vector<std::string>{"Inactive", "Bonus - Inactive"}));
    EXPECT_NE(rows_.find("Sprint"), nullptr);

    // The subset's last achievement masters the subset, not the game, and leaves the game's count alone.
    eeMem.Main[0x104] = 1;
    {
        auto lock = Achievements::LockClient();
        // The client must be lent the guest's memory before the frame, so that the frame reads the
        // byte just written. The frame is run directly, as no guest is running.
        Achievements::LendGuestMemory(Achievements::S().client);
        rc_client_do_frame(Achievements::S().client);
    }
    // The guest memory is shared by all tests, so the byte is put back.
    eeMem.Main[0x104] = 0;
    EXPECT_TRUE(log_->has("Achievements: Subset 'Bonus' (300) complete")) << log_->joined();
    EXPECT_FALSE(log_->has("Achievements: Game 77 complete"));
    // First is still locked and Extra is not counted, so the game stays at 0 of 1.
    EXPECT_EQ(Achievements::S().game_summary.num_unlocked_achievements, 0u);
    EXPECT_EQ(Achievements::S().game_summary.num_core_achievements, 1u);
}

// The same key press must move both the focus and the footer's hints. The game has a subset, since
// without one there is no sidebar to move to.
TEST_F(WindowRows, LeftFromTheListMovesTheFocusToTheSubsetsAndTheFooterSaysSo) {
    server_->answer("loadgame",
                    game_answer(77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,"MemAddr":"0xH0100=3"}])",
                                "[]",
                                R"(,"Sets":[{"ID":300,"Title":"Bonus","Achievements":[{"ID":31,"Title":"Extra","Description":"d","Points":3,"MemAddr":"0xH0104=1"}]}])"));
    ASSERT_NO_FATAL_FAILURE(load_known_game());
    ASSERT_TRUE(Achievements::PrepareAchievementsWindow());
    frame(Achievements::DrawAchievementsWindow);
    // The list has the focus, as after a press in it.
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string(window->Name).find("achievements_content") != std::string::npos) ImGui::FocusWindow(window);
    // Two frames are drawn, so that one can notice the new focus and the next can show the footer
    // for it. The same is done after the key.
    frame(Achievements::DrawAchievementsWindow);
    frame(Achievements::DrawAchievementsWindow);
    EXPECT_NE(ImGuiFullscreen::GetFooterText().find("Change Selection"), std::string::npos)
        << ImGuiFullscreen::GetFooterText();
    ImGuiKeys::AddKeyEvent(ImGuiKeys::LeftArrow, true);
    frame(Achievements::DrawAchievementsWindow);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::LeftArrow, false);
    frame(Achievements::DrawAchievementsWindow);
    frame(Achievements::DrawAchievementsWindow);
    EXPECT_TRUE(Achievements::S().windows.sidebar_focused);
    EXPECT_NE(ImGuiFullscreen::GetFooterText().find("Navigate Subsets"), std::string::npos)
        << ImGuiFullscreen::GetFooterText();
}

// Goes through the window as a user would: the list, the entries around the user, the best
// ranking, and back to the list with Escape.
TEST_F(WindowRows, ALeaderboardRowOpensItsEntriesAroundTheUserAndShowBestPagesThem) {
    ASSERT_NO_FATAL_FAILURE(load_game_with_leaderboard(45));
    frame(Achievements::DrawLeaderboardsWindow);
    EXPECT_EQ(rows_.titles(RowKind::Heading), std::vector<std::string>{"Inactive"});
    ASSERT_NE(rows_.find("Race"), nullptr);
    frame(Achievements::DrawLeaderboardsWindow, "Race");
    EXPECT_TRUE(log_->has("Achievements: Opening leaderboard 'Race' (9)")) << log_->joined();
    ASSERT_TRUE(frames_until("the user's own entry", Achievements::DrawLeaderboardsWindow, [&] {
        // Runs after the frame was drawn, so whatever it brings in shows up in the rows of the
        // next poll.
        Achievements::IdleUpdate();
        return rows_.find("ann") != nullptr;
    }));
    const std::vector<std::string> nearby = rows_.titles(RowKind::Selectable);
    // Ranks 2 to 11 make 10 rows. The ranking switch is not among them, so it is a row of another
    // kind.
    ASSERT_EQ(nearby.size(), 10u);
    EXPECT_EQ(nearby.front(), "player2");
    EXPECT_EQ(rows_.find("ann")->summary, "7");
    EXPECT_TRUE(rows_.find("ann")->selected) << "the user's own entry";
    EXPECT_FALSE(rows_.find("player2")->selected);
    // Only the start of the value is compared, as the score may be followed by more text.
    EXPECT_EQ(rows_.find("player2")->value.rfind("998", 0), 0u) << rows_.find("player2")->value;
    // The ranking switch is a row of its own; the best ranking's first page starts at rank 1.
    ASSERT_NE(rows_.find("Show Best"), nullptr);
    frame(Achievements::DrawLeaderboardsWindow, "Show Best");
    ASSERT_TRUE(frames_until("the best ranking's first entry", Achievements::DrawLeaderboardsWindow, [&] {
        Achievements::IdleUpdate();
        // The nearby list began at player2, so player1 can come only from the best ranking's first
        // page.
        return rows_.find("player1") != nullptr;
    }));
    // The switch is named after the ranking it leads to, so its title changes once it is pressed.
    EXPECT_NE(rows_.find("Show Nearby"), nullptr);
    EXPECT_EQ(rows_.find("player1")->summary, "1");
    ASSERT_FALSE(page_requests().empty());
    EXPECT_EQ(page_requests()[0], "r=lbinfo&i=9&o=0&c=20");
    // Back from the entries is to the list of leaderboards.
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, true);
    frame(Achievements::DrawLeaderboardsWindow);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, false);
    frame(Achievements::DrawLeaderboardsWindow);
    // One more frame, so that the rows are those of the list even if the window closed the entries
    // late in the frame before.
    frame(Achievements::DrawLeaderboardsWindow);
    EXPECT_NE(rows_.find("Race"), nullptr);
    EXPECT_EQ(Achievements::S().windows.open_leaderboard, nullptr);
}

TEST_F(WindowRows, ALeaderboardWhoseEntriesFailToComeGoesBackToTheList) {
    ASSERT_NO_FATAL_FAILURE(load_game_with_leaderboard(45));
    // Set after the game and its list are loaded, so only the entries fail to arrive.
    server_->answer("lbinfo", R"({"_status":500,"Success":false,"Error":"database is down"})");
    frame(Achievements::DrawLeaderboardsWindow, "Race");
    // The log shows that the leaderboard really was opened. Finding "Race" again below could
    // otherwise mean that the list was never left.
    EXPECT_TRUE(log_->has("Achievements: Opening leaderboard 'Race' (9)")) << log_->joined();
    ASSERT_TRUE(frames_until("the list of leaderboards again", Achievements::DrawLeaderboardsWindow, [&] {
        Achievements::IdleUpdate();
        return rows_.find("Race") != nullptr;
    }));
    EXPECT_EQ(Achievements::S().windows.open_leaderboard, nullptr);
}

} // namespace
