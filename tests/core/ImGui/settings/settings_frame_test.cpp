// The settings window inside the running interface: a GS thread drawing whole frames, the test thread as
// the CPU thread. What the frame's end does with the pages' writes (the global apply, a game's emptied file
// deleted), the reset's toast telling whether the reset ran, and a page key changing the window's title.
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/FullscreenUI/FullscreenUISettingsLinks.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenRowObserver.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_pages.h"

#include "tests/core/core_test_settings.h"
#include "tests/support/command.h"

#include <filesystem>
#include <fstream>

namespace {

using FullscreenUI::S;
using FullscreenUI::SettingsPage;

// The reset hook is installed as a plain function with no object to write to, so its arguments and
// its call count go into these globals. The flags hold the arguments of the latest call; the count
// is set back to zero by the test at the start of each case.
bool g_reset_flags[5];
int g_resets = 0;
// The true returned here is what makes the reset count as done, so the case with this hook expects
// the success toast.
bool record_reset(bool a, bool b, bool c, bool d, bool e) {
    const bool flags[5] = {a, b, c, d, e};
    std::copy(std::begin(flags), std::end(flags), g_reset_flags);
    ++g_resets;
    return true;
}

// Interface state and the recorder are touched inside on_gs, where the frames draw. Helpers copy
// what a test needs into locals of the test thread, and tests compare the copies. Work that a
// frame queues for the CPU thread stays pending until the test calls drain().
class SettingsInTheInterface : public fsui_test::FullscreenUIFixture {
protected:
    // The pages are installed after the interface is initialized, and the window is set straight
    // to the Interface page. The closing frame and drain use up whatever start-up queued, so a
    // later drain() count refers to the test's own work.
    void SetUp() override {
        FullscreenUIFixture::SetUp();
        ASSERT_TRUE(initialize());
        on_gs([this] {
            FullscreenUI::InstallSettingsPages();
            S().current_window = FullscreenUI::FullscreenWindow::Settings;
            S().settings_page = static_cast<s32>(SettingsPage::Interface);
            ImGuiFullscreen::SetRowObserver(&recorder_);
        });
        frame();
        drain();
    }
    // The observer is taken away first because it points into this fixture, and the game's store
    // is released before the interface shuts down. The reset hook is global and would otherwise
    // stay set for the next test.
    void TearDown() override {
        on_gs([] {
            ImGuiFullscreen::SetRowObserver(nullptr);
            S().game_settings_interface.reset();
            FullscreenUI::Shutdown(true);
        });
        FullscreenUI::SetSettingsResetHook(nullptr);
        FullscreenUIFixture::TearDown();
    }
    // A whole frame of the interface that presses the row of that label.
    bool press(const std::string& label) {
        // The label is set before the frame is drawn and cleared after it, so a later draw()
        // cannot press the same row again.
        on_gs([&] {
            recorder_.BeginFrame();
            recorder_.press = label;
        });
        frame();
        bool pressed = false;
        on_gs([&] {
            pressed = recorder_.pressed;
            recorder_.press.clear();
        });
        return pressed;
    }
    std::string title() {
        std::string t;
        on_gs([&] {
            // The rows are those recorded since the last BeginFrame. If several titles were
            // recorded the last one wins, and with none the result is an empty string.
            for (const auto& r : recorder_.rows)
                if (r.kind == ImGuiFullscreen::RowKind::NavTitle) t = r.title;
        });
        return t;
    }
    std::string toast() {
        std::string t;
        on_gs([&] { t = ImGuiFullscreen::GetToast().message; });
        return t;
    }
    void draw() {
        // Emptying the recorder first means that rows read afterwards come from this frame and not
        // from an earlier one.
        on_gs([&] { recorder_.BeginFrame(); });
        frame();
    }

    settings_test::RowRecorder recorder_;
};

TEST_F(SettingsInTheInterface, AGlobalWriteIsAppliedOnceOnTheCPUThread) {
    ASSERT_TRUE(press("Pause On Start"));
    bool paused = false;
    // GetBoolValue must report the key as present and also yield true, so a missing key cannot
    // pass as a false one.
    EXPECT_TRUE(core_test::base_settings().GetBoolValue("UI", "StartPaused", &paused) && paused);
    // The end of the pressing frame queued a single task for the apply, and drain() returns how
    // many it ran. The changed flag is already cleared by then, which is why the next frame queues
    // nothing.
    EXPECT_EQ(drain(), 1u);
    on_gs([] { EXPECT_FALSE(S().settings_changed); });
    draw();
    EXPECT_EQ(drain(), 0u);
}

TEST_F(SettingsInTheInterface, AGameWriteThatEmptiesTheFileDeletesIt) {
    const std::filesystem::path path = dir_ / "gamesettings" / "SLUS-20062_000000AB.ini";
    // The file starts with one key that is explicitly false, so taking that key away leaves the
    // store with nothing to keep.
    std::ofstream(path) << "[VizIroz]\nEnableCheats = false\n";
    on_gs([&] {
        S().game_settings_interface = std::make_unique<INISettingsInterface>(path.string());
        ASSERT_TRUE(S().game_settings_interface->Load());
        // The store is swapped by hand here, so the generation count is moved on together with it.
        ++S().game_settings_generation;
        S().settings_page = static_cast<s32>(SettingsPage::Emulation);
    });
    draw();
    // Off -> unset: the game's only key goes.
    ASSERT_TRUE(press("Enable Cheats"));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(drain(), 0u); // no VM: nothing to reload
}

TEST_F(SettingsInTheInterface, TheResetToastSaysWhetherTheResetRan) {
    struct Case {
        bool hook;
        const char* toast;
    };
    // The case with the hook runs last, so the flags checked after the loop are those of its call.
    for (const Case c : {Case{false, "Failed to reset settings."}, Case{true, "Settings reset to defaults."}}) {
        FullscreenUI::SetSettingsResetHook(c.hook ? record_reset : nullptr);
        g_resets = 0;
        // The toast is blanked because the second case starts with the first one's failure message
        // still set, and the check for an empty toast would trip over it.
        on_gs([] { ImGuiFullscreen::ShowToast("", "", 0.0f); });
        ASSERT_TRUE(press("Reset Settings"));
        // The dialog's rows are not there in the frame that pressed the button; one more frame has
        // to draw them before "Yes" can be pressed.
        draw(); // the confirmation opens
        ASSERT_TRUE(press("Yes"));
        EXPECT_EQ(toast(), "") << "nothing is told before the reset has run";
        // Confirming merely queues the reset. It runs in this drain, and the toast is set from its
        // result.
        drain();
        EXPECT_EQ(toast(), c.toast);
        EXPECT_EQ(g_resets, c.hook ? 1 : 0);
    }
    EXPECT_FALSE(g_reset_flags[0]);
    EXPECT_TRUE(g_reset_flags[1]);
    EXPECT_FALSE(g_reset_flags[2] || g_reset_flags[3] || g_reset_flags[4]);
}

TEST_F(SettingsInTheInterface, TheGlobalSettingsCloseAGamesStoreAndStartAtTheFirstPage) {
    on_gs([this] {
        S().game_settings_interface =
            std::make_unique<INISettingsInterface>((dir_ / "gamesettings" / "SLUS-20062_000000AB.ini").string());
        ++S().game_settings_generation;
        // Page and window both start away from the expected result, so the checks below pass only
        // if GoToSettings changes them.
        S().settings_page = static_cast<s32>(SettingsPage::Audio);
        S().current_window = FullscreenUI::FullscreenWindow::Landing;
        FullscreenUI::GoToSettings(); // as the landing page's Settings tile does
    });
    draw();
    EXPECT_EQ(title(), "Interface Settings");
    on_gs([] {
        EXPECT_EQ(S().game_settings_interface, nullptr);
        EXPECT_EQ(S().current_window, FullscreenUI::FullscreenWindow::Settings);
    });
}

TEST_F(SettingsInTheInterface, TheRightArrowShowsTheNextPagesTitle) {
    draw();
    EXPECT_EQ(title(), "Interface Settings");
    // Key down and key up go into separate frames, so that one frame sees the key held. The title
    // is read after the second frame, when the page change has been drawn.
    on_gs([] { ImGuiKeys::AddKeyEvent(ImGuiKeys::RightArrow, true); });
    draw();
    on_gs([] { ImGuiKeys::AddKeyEvent(ImGuiKeys::RightArrow, false); });
    draw();
    EXPECT_EQ(title(), "BIOS Settings");
}

} // namespace
