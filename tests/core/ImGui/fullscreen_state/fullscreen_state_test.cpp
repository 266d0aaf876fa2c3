// The interface's windows and their order over a VM that the manager holds, with the CPU thread's work
// drained from the installed queue: the landing page or game list without a VM, the pause menu's pause and
// resume, a resume closing the menus, the achievements switch-off, and the frame end's save of the settings.
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"

#include "core/ImGui/FullscreenTheme.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "common/Config.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/command.h"

#include <filesystem>
#include <fstream>

namespace Host {
// The last test raises this around a single ClosePauseMenu call and lowers it again. It is a
// global that the fixture does not reset, so a test that left it raised would pass it on to the
// tests after it.
extern bool g_cpu_thread_refuses;
}

namespace {

using fsui_test::FullscreenUIFixture;
using FullscreenUI::FullscreenWindow;
using FullscreenUI::S;

class FullscreenState : public FullscreenUIFixture {};

// Each case writes its settings before initialising and shuts the interface down afterwards, so
// every initialisation opens its first window from that case's values alone.
TEST_F(FullscreenState, WithoutAVMTheLandingPageOrTheGameListInItsViewOpens) {
    struct Case {
        const char* default_to_list;
        int view;
        FullscreenWindow window;
    };
    // A null value leaves the key unset, which must act like "false" and open the landing page.
    // The two "true" rows differ only in the view number, to show that it is carried into the list
    // and not fixed.
    const Case cases[] = {{nullptr, 1, FullscreenWindow::Landing},
                          {"false", 1, FullscreenWindow::Landing},
                          {"true", 0, FullscreenWindow::GameList},
                          {"true", 1, FullscreenWindow::GameList}};
    for (const Case& c : cases) {
        reset_settings();
        if (c.default_to_list) core_test::base_settings().SetStringValue("UI", "FullscreenUIDefaultToGameList", c.default_to_list);
        core_test::base_settings().SetIntValue("UI", "DefaultFullscreenUIGameView", c.view);
        // One folder goes under each key. The cache must list the plain one first and the
        // recursive one second, which is how the checks below tell the two flags apart.
        core_test::base_settings().AddToStringList("GameList", "Paths", "/games/a");
        core_test::base_settings().AddToStringList("GameList", "RecursivePaths", "/games/b");
        ASSERT_TRUE(initialize());
        EXPECT_EQ(window(), c.window) << (c.default_to_list ? c.default_to_list : "unset");
        on_gs([&] {
            // The view and the folder cache are checked only in the cases that open the list. This
            // return leaves the lambda alone, so the shutdown below still runs.
            if (c.window != FullscreenWindow::GameList) return;
            EXPECT_EQ(S().game_list_view, c.view);
            ASSERT_EQ(S().game_list_directories_cache.size(), 2u);
            EXPECT_FALSE(S().game_list_directories_cache[0].recursive);
            EXPECT_TRUE(S().game_list_directories_cache[1].recursive);
        });
        on_gs([] { FullscreenUI::Shutdown(true); });
    }
}

TEST_F(FullscreenState, InitialisingOverARunningGameShowsNothing) {
    // The VM has to be running before the interface initialises, because the choice of the first
    // window is what is tested here. With no VM the same call would end on the landing page.
    set_vm(2);
    ASSERT_TRUE(initialize());
    EXPECT_EQ(window(), FullscreenWindow::None);
}

TEST_F(FullscreenState, AGameChangeReachesTheGSThreadWithItsSubtitle) {
    ASSERT_TRUE(initialize());
    struct Case {
        const char* serial;
        u32 crc;
        const char* subtitle;
    };
    // The subtitle joins the serial and the CRC as eight upper-case hex digits, so 0xAB becomes
    // 000000AB. Without a serial it stays empty, even though the second row has a CRC of 0x1234.
    const Case cases[] = {{"SLUS-20062", 0xAB, "SLUS-20062 / 000000AB"}, {"", 0x1234, ""},
                          {"SCES-50361", 0xDEADBEEF, "SCES-50361 / DEADBEEF"}};
    for (const Case& c : cases) {
        // The VM manager's own notice, through the hooks the interface installed.
        VMFullscreenUI::GameChanged("/discs/game.iso", c.serial, "Title", 0x5555, c.crc);
        drain();
        on_gs([&] {
            EXPECT_EQ(S().current_game_subtitle, c.subtitle);
            EXPECT_EQ(S().current_game_serial, c.serial);
            EXPECT_EQ(S().current_game_path, "/discs/game.iso");
            // The notice carries two numbers: 0x5555 must land in current_game_crc, while the CRC
            // of the case shows up only in the subtitle. Giving them different values catches a
            // swap of the two arguments.
            EXPECT_EQ(S().current_game_crc, 0x5555u);
        });
    }
}

TEST_F(FullscreenState, ThePauseMenuPausesAndResumesOnlyWhatItPaused) {
    struct Case {
        u32 vm;                  // running 2 or paused by the user 3
        const char* pause_on_menu;
        size_t open_tasks, close_tasks;
        u32 paused_state, closed_state;
    };
    // In the first row opening queues one pause (2 to 3) and closing queues one resume (3 to 2).
    // In the second the user had paused already, so nothing is queued and the VM stays at 3 after
    // closing. In the third the setting forbids the pause, so there is nothing to undo.
    const Case cases[] = {{2, nullptr, 1, 1, 3, 2}, {3, nullptr, 0, 0, 3, 3}, {2, "false", 0, 0, 2, 2}};
    for (const Case& c : cases) {
        reset_settings();
        if (c.pause_on_menu) core_test::base_settings().SetStringValue("UI", "PauseOnMenu", c.pause_on_menu);
        set_vm(c.vm);
        ASSERT_TRUE(initialize());
        VMFullscreenUI::OpenPauseMenu();
        // The drain comes before the state is read because the pause runs as a CPU-thread task;
        // until then the VM would still count as running.
        EXPECT_EQ(drain(), c.open_tasks) << c.vm;
        EXPECT_EQ(window(), FullscreenWindow::PauseMenu);
        EXPECT_EQ(static_cast<u32>(VMManager::GetState()), c.paused_state);
        on_gs([] { FullscreenUI::ClosePauseMenu(); });
        EXPECT_EQ(drain(), c.close_tasks) << c.vm;
        EXPECT_EQ(window(), FullscreenWindow::None);
        EXPECT_EQ(static_cast<u32>(VMManager::GetState()), c.closed_state);
        on_gs([] { FullscreenUI::Shutdown(true); });
    }
}

TEST_F(FullscreenState, OpeningThePauseMenuWithoutAVMDoesNothing) {
    ASSERT_TRUE(initialize());
    VMFullscreenUI::OpenPauseMenu();
    // Zero tasks shows that no pause was even queued, which the unchanged window alone would not
    // prove.
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(window(), FullscreenWindow::Landing);
}

TEST_F(FullscreenState, AResumeClosesTheMenusButNotTheGameList) {
    struct Case {
        FullscreenWindow open, after;
    };
    const Case cases[] = {{FullscreenWindow::Settings, FullscreenWindow::None},
                          {FullscreenWindow::PauseMenu, FullscreenWindow::None},
                          {FullscreenWindow::Achievements, FullscreenWindow::None},
                          {FullscreenWindow::Leaderboards, FullscreenWindow::None},
                          {FullscreenWindow::GameList, FullscreenWindow::GameList},
                          {FullscreenWindow::StartGame, FullscreenWindow::StartGame}};
    set_vm(3);
    ASSERT_TRUE(initialize());
    for (const Case& c : cases) {
        // The resume at the end of the previous case left the VM running, so it is paused again
        // here; otherwise there would be nothing to resume.
        set_vm(3);
        set_window(c.open);
        // The manager's resume tells the interface.
        VMManager::SetPaused(false);
        drain();
        EXPECT_EQ(window(), c.after) << static_cast<int>(c.open);
    }
}

TEST_F(FullscreenState, SwitchingAchievementsOffLeavesTheirWindows) {
    struct Case {
        u32 vm;
        bool pause_menu_behind;
        FullscreenWindow open, after;
    };
    // With a VM, a closed achievements window gives way to the pause menu if that was open behind
    // it, and otherwise to no window. Without a VM it falls back to the landing page. The last row
    // has an unrelated window open, which must stay although the pause menu flag is set.
    const Case cases[] = {{2, true, FullscreenWindow::Leaderboards, FullscreenWindow::PauseMenu},
                          {2, false, FullscreenWindow::Achievements, FullscreenWindow::None},
                          {0, false, FullscreenWindow::Leaderboards, FullscreenWindow::Landing},
                          {2, true, FullscreenWindow::GameList, FullscreenWindow::GameList}};
    ASSERT_TRUE(initialize());
    for (const Case& c : cases) {
        set_vm(c.vm);
        on_gs([&] {
            S().current_window = c.open;
            S().pause_menu_was_open = c.pause_menu_behind;
            S().was_paused_on_menu_open = true;
        });
        // The check compares the old configuration with the current one, so a copy with
        // achievements on against a global with them off reads as switching them off.
        ZamrixConfig old = EmuConfig;
        old.Achievements.Enabled = true;
        EmuConfig.Achievements.Enabled = false;
        VMFullscreenUI::CheckForConfigChanges(old);
        // The notice waited for the GS thread itself: the window is gone before anything is drained.
        EXPECT_EQ(window(), c.after) << static_cast<int>(c.open);
        // Whatever the switch posted runs here, before the next case sets its own VM state; the
        // number of tasks is not checked.
        drain();
    }
}

TEST_F(FullscreenState, TheThemeChangesOnTheGSThread) {
    ASSERT_TRUE(initialize());
    // The expected colours are taken from the themes themselves, so a change of palette does not
    // break the test. Dark is applied last, so the later switch to Light has a visible effect, and
    // the assertion makes sure that the two differ in the channel compared.
    ImVec4 light{}, dark{};
    on_gs([&] {
        ImGuiFullscreen::SetTheme("Light");
        light = ImGuiFullscreen::Colors().primary;
        ImGuiFullscreen::SetTheme("Dark");
        dark = ImGuiFullscreen::Colors().primary;
    });
    ASSERT_NE(light.x, dark.x);
    core_test::base_settings().SetStringValue("UI", "FullscreenUITheme", "Light");
    // The current configuration is passed as the old one, so no field differs between them; the
    // theme has to be picked up from the base settings.
    VMFullscreenUI::CheckForConfigChanges(EmuConfig);
    drain();
    on_gs([&] { EXPECT_EQ(ImGuiFullscreen::Colors().primary.x, light.x); });
    // A name outside the list keeps the colours.
    core_test::base_settings().SetStringValue("UI", "FullscreenUITheme", "Sepia");
    VMFullscreenUI::CheckForConfigChanges(EmuConfig);
    drain();
    on_gs([&] { EXPECT_EQ(ImGuiFullscreen::Colors().primary.x, light.x); });
}

TEST_F(FullscreenState, AnEmptiedGameSettingsFileIsDeletedAtTheFrameEndAndAFullOneSaved) {
    const std::string path = (dir_ / "gamesettings/SLUS-20062_000000AB.ini").string();
    std::ofstream(path).close();
    // An outside tool writes the first key and later reads back the saved one, so the file format
    // is not judged by the same class that writes it.
    ASSERT_TRUE(qor_test::run("crudini --set " + qor_test::quoted(path) + " VizIroz EnableCheats true"));
    ASSERT_TRUE(initialize());
    set_vm(2);
    on_gs([&] {
        S().game_settings_interface = std::make_unique<INISettingsInterface>(path);
        ASSERT_TRUE(S().game_settings_interface->Load());
        S().game_settings_interface->SetIntValue("VizIroz/GS", "upscale_multiplier", 3);
        // Setting the flag by hand stands in for an edit made in the settings window; the frame
        // looks at it to decide whether to save.
        S().game_settings_changed = true;
    });
    frame();
    EXPECT_EQ(qor_test::run_output("crudini --get " + qor_test::quoted(path) + " VizIroz/GS upscale_multiplier"), "3\n");
    // Choosing "Use Global Setting" for both keys deletes them; the frame's end deletes the file.
    on_gs([&] {
        S().game_settings_interface->DeleteValue("VizIroz/GS", "upscale_multiplier");
        S().game_settings_interface->DeleteValue("VizIroz", "EnableCheats");
        S().game_settings_changed = true;
    });
    frame();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The flag must be down after the deletion as well as after a save. The settings object is
    // then released on the GS thread, where it was made.
    on_gs([] {
        EXPECT_FALSE(S().game_settings_changed);
        S().game_settings_interface.reset();
    });
}

TEST_F(FullscreenState, TheFrameEndSavesAndAppliesAnEditedBaseLayer) {
    ASSERT_TRUE(initialize());
    // Only the flag is raised and no value is changed, so the single task counted below comes from
    // the flag alone.
    on_gs([] { S().settings_changed = true; });
    frame();
    // The apply was handed to the CPU thread.
    EXPECT_EQ(drain(), 1u);
    on_gs([] { EXPECT_FALSE(S().settings_changed); });
}

TEST_F(FullscreenState, AResumeTheHostRefusesLeavesThePauseMenuOpen) {
    set_vm(2);
    ASSERT_TRUE(initialize());
    VMFullscreenUI::OpenPauseMenu();
    EXPECT_EQ(drain(), 1u);
    ASSERT_EQ(VMManager::GetState(), VMState::Paused);
    // A host without a CPU thread: the resume is refused, so the menu does not pretend the game goes on.
    Host::g_cpu_thread_refuses = true;
    // on_gs returns only once the close has run, so lowering the flag on the next line cannot
    // overtake the refused resume.
    on_gs([] { FullscreenUI::ClosePauseMenu(); });
    Host::g_cpu_thread_refuses = false;
    EXPECT_EQ(drain(), 0u);
    EXPECT_EQ(window(), FullscreenWindow::PauseMenu);
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    // The second close still queues one resume, which shows that the refused attempt did not
    // forget that the menu had paused the VM.
    on_gs([] { FullscreenUI::ClosePauseMenu(); });
    EXPECT_EQ(drain(), 1u);
    EXPECT_EQ(window(), FullscreenWindow::None);
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
}

} // namespace
