// The pause menu: which items a game's CRC and hardcore mode allow, and, drawn in real Dear ImGui frames over
// a running VM, the focus it starts on, the wrap from the first item to the last and back, and Escape
// returning to the game.
#include "core/FullscreenUI/FullscreenUIPauseMenu.h"
#include "core/ImGui/FullscreenTextures.h"

#include "common/HostCPUThreadQueue.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/ImGui/imgui_test_context.h"

#include "tests/core/FullscreenUI/fullscreen_ui_settings.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

namespace {

using namespace FullscreenUI;

TEST(PauseMenuItems, EnabledByTheGamesCrcAndHardcoreMode) {
    struct Case {
        PauseItem item;
        u32 crc;
        bool hardcore, achievements, enabled;
    } cases[] = {
        {PauseItem::LoadState, 0x1234, false, false, true},   {PauseItem::LoadState, 0x1234, true, false, false},
        {PauseItem::LoadState, 0, false, false, false},       {PauseItem::SaveState, 0x1234, true, false, true},
        {PauseItem::SaveState, 0, false, false, false},       {PauseItem::GameSettings, 0, false, false, false},
        {PauseItem::GameSettings, 1, true, false, true},      {PauseItem::Achievements, 1, false, false, false},
        {PauseItem::Achievements, 1, false, true, true},      {PauseItem::Resume, 0, true, false, true},
        {PauseItem::CloseGame, 0, true, false, true},         {PauseItem::ChangeDisc, 0, false, false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPauseItemEnabled(c.item, {c.crc, c.hardcore, c.achievements}), c.enabled)
            << static_cast<int>(c.item) << " crc " << c.crc << " hardcore " << c.hardcore;
    EXPECT_STREQ(PauseMenuInitialLabel(PauseSubMenu::Main), "Resume Game");
    EXPECT_STREQ(PauseMenuInitialLabel(PauseSubMenu::Exit), "Exit Without Saving");
    EXPECT_STREQ(PauseMenuInitialLabel(PauseSubMenu::Achievements), "Back To Pause Menu");
    EXPECT_EQ(PauseMenuLabels(PauseSubMenu::Main).size(), 11u);
    EXPECT_STREQ(PauseMenuLabels(PauseSubMenu::Main).back(), "Close Game");
}

class PauseMenuFrames : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        fullscreen_ui_test::base_settings();
        ImGuiFullscreen::SetTheme("Dark");
        ImGuiFullscreen::SetLayoutScale(ImGuiFullscreen::ComputeLayoutScale(1280, 720));
        ImGuiFullscreen::UpdateFontSizes();
        ImGuiKeys::ResetKeys();
        Host::InstallCPUThreadQueue(&queue);
        VMManager::Internal::SetStateDirectly(VMState::Running);
        State& s = S();
        s.initialized = true;
        s.current_window = FullscreenWindow::PauseMenu;
        s.current_pause_submenu = 0;
        s.current_game_crc = 0x1234ABCD;
        s.current_game_title = "Game";
    }
    // The menu opened from the keyboard: its focus reset applies to keyboard navigation.
    void open() {
        frame(true);
        frame();
        frame();
    }
    void TearDown() override {
        // The header's images go back to the device before the overlay ends it.
        ImGuiFullscreen::Shutdown(false);
        Host::InstallCPUThreadQueue(nullptr);
        VMManager::Internal::SetStateDirectly(VMState::None);
        S().initialized = false;
        S().current_window = FullscreenWindow::None;
    }
    // keyboard: the frame's navigation came from the keyboard (Dear ImGui forgets it at each new frame).
    void frame(bool keyboard = false) {
        ImGuiManager::SkipFrame();
        ImGuiKeys::BeginFrame();
        if (keyboard) GImGui->NavInputSource = ImGuiInputSource_Keyboard;
        DrawPauseMenuWindow();
        ImGuiFullscreen::ResetCloseMenuIfNeeded();
    }
    void key(u16 k) {
        ImGuiKeys::AddKeyEvent(k, true);
        frame();
        ImGuiKeys::AddKeyEvent(k, false);
        frame();
    }
    static ImGuiID item(const char* icon, const char* label) {
        ImGuiWindow* w = ImGui::FindWindowByName("pause_menu");
        return w ? w->GetID((std::string(icon) + " " + label).c_str()) : 0;
    }
    imgui_test::OverlayContext overlay;
    Host::CPUThreadQueue queue;
};

TEST_F(PauseMenuFrames, FocusStartsOnResumeAndWrapsBothWays) {
    open();
    const ImGuiID resume = item("\uF04B", "Resume Game"), close = item("\uF011", "Close Game");
    ASSERT_NE(resume, 0u);
    EXPECT_EQ(GImGui->NavId, resume);
    key(ImGuiKeys::UpArrow);
    EXPECT_EQ(GImGui->NavId, close);
    key(ImGuiKeys::DownArrow);
    EXPECT_EQ(GImGui->NavId, resume);
}

TEST_F(PauseMenuFrames, EscapeReturnsToTheGameWithoutResumingARunningVM) {
    open();
    key(ImGuiKeys::Escape);
    EXPECT_EQ(S().current_window, FullscreenWindow::None);
    // The VM was running, not paused: nothing to resume.
    EXPECT_EQ(queue.PendingCount(), 0u);
}

TEST_F(PauseMenuFrames, EscapeOnTheExitListGoesBackToTheMainList) {
    // As the main list's Exit button goes there: the sub-list and a focus reset for the new view.
    S().current_pause_submenu = static_cast<s32>(PauseSubMenu::Exit);
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::ViewChanged);
    open();
    EXPECT_EQ(GImGui->NavId, item("\uF011", "Exit Without Saving"));
    key(ImGuiKeys::Escape);
    EXPECT_EQ(S().current_window, FullscreenWindow::PauseMenu);
    EXPECT_EQ(S().current_pause_submenu, 0);
}

} // namespace
