/*
 * Drives settings pages without a screen: each frame clears the recorder, starts a new ImGui frame
 * and runs the page's draw function, while the widget layer reports its rows to the recorder. A
 * press is a label left with the recorder before the frame, answered when a matching row is drawn.
 * SetUp and TearDown install and remove process-wide state (row observer, CPU thread queue,
 * settings stores, dialogs), so one test does not leak into the next. Stored values are checked by
 * saving the INI file and reading it with the crudini command.
 */
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "tests/support/command.h"

#include <imgui.h>

#include <algorithm>
#include <filesystem>

namespace settings_test {

namespace {

// The process has one base layer, installed once: an INI file in a folder of the process's own.
INISettingsInterface& process_base_layer() {
    // Declared before the store because statics are destroyed in reverse order: the folder must
    // outlive the store whose file lies in it.
    static qor_test::TempDir dir("qor-settings-base");
    static INISettingsInterface base(dir.file("base.ini"));
    // The initialiser of a local static runs once, so the layer is installed on the first call
    // however many tests follow.
    static const bool installed = [] {
        SetBaseSettingsLayer(&base);
        return true;
    }();
    (void)installed;
    return base;
}

std::optional<std::string> crudini_get(const std::string& path, const char* section, const char* key) {
    int rc = 0;
    std::string out = qor_test::run_output(
        "crudini --get " + qor_test::quoted(path) + " " + qor_test::quoted(section) + " " + qor_test::quoted(key) +
            " 2>/dev/null",
        &rc);
    // A failed command gives nullopt, while a key with an empty value gives an empty string; the
    // tests rely on the difference.
    if (rc != 0) return std::nullopt;
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

} // namespace

std::string StripIcon(std::string_view title) {
    // Icon glyphs sit in the private-use area: a three- or four-byte sequence, then one space.
    if (!title.empty() && static_cast<unsigned char>(title[0]) >= 0xE0) {
        // For "\xef\x80\x93 Enable Cheats" the first byte is 0xEF and the space is at 3, so four
        // bytes go. A space further on than 4 means a word, not a glyph, and the title stays
        // whole.
        const size_t space = title.find(' ');
        if (space != std::string_view::npos && space <= 4) title.remove_prefix(space + 1);
    }
    return std::string(title);
}

// Leaves press alone, since the label to press is set before the frame begins.
void RowRecorder::BeginFrame() {
    rows.clear();
    pressed = false;
}

bool RowRecorder::OnRow(const RowRecord& row) {
    // Recorded before the press is considered, so disabled rows are listed too.
    rows.push_back(row);
    if (press.empty() || !row.enabled || StripIcon(row.title) != press) return false;
    // Cleared at the first match, so a second row with the same label in this frame is not pressed
    // as well.
    press.clear();
    pressed = true;
    return true;
}

void SettingsPageTest::SetUp() {
    ASSERT_TRUE(overlay_.ok());
    ImGuiFullscreen::SetTheme("Dark");
    ImGuiFullscreen::SetFonts(ImGuiManager::GetStandardFont());
    ImGuiFullscreen::UpdateLayoutScale();
    ImGuiFullscreen::UpdateFontSizes();
    ImGuiKeys::ResetKeys();
    base_ = &process_base_layer();
    // The base layer is shared by the tests of the process, so each starts by emptying it.
    base().Clear();
    EmuFolders::DataRoot = dir_.path().string();
    EmuFolders::GameSettings = (dir_ / "gamesettings").string();
    std::filesystem::create_directories(EmuFolders::GameSettings);
    cpu_.SetDrainingThread();
    Host::InstallCPUThreadQueue(&cpu_);
    ImGuiFullscreen::SetRowObserver(&recorder_);
}

void SettingsPageTest::TearDown() {
    // The observer and the queue are members of this fixture, which is destroyed after TearDown;
    // the global pointers to them must be dropped first.
    ImGuiFullscreen::SetRowObserver(nullptr);
    close_game_store();
    FullscreenUI::S().settings_changed = FullscreenUI::S().game_settings_changed = false;
    ImGuiFullscreen::CloseChoiceDialog();
    ImGuiFullscreen::CloseInputStringDialog();
    ImGuiFullscreen::CloseFileSelector();
    ImGuiFullscreen::CloseMessageDialog();
    Host::InstallCPUThreadQueue(nullptr);
    ImGuiKeys::ResetKeys();
    base().Clear();
}

void SettingsPageTest::frame(const std::function<void()>& draw) {
    recorder_.BeginFrame();
    ImGuiManager::SkipFrame();
    ImGuiKeys::BeginFrame();
    draw();
}

void SettingsPageTest::page_frame(const std::function<void()>& draw) {
    frame([&] {
        const ImGuiIO& io = ImGui::GetIO();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        ImGui::Begin("settings_page_test", nullptr, ImGuiWindowFlags_NoDecoration);
        {
            // The lock lives in its own scope, so it is released before the window is ended.
            auto lock = Host::LockSettings();
            draw();
        }
        ImGui::End();
    });
}

bool SettingsPageTest::press(std::string_view label, const std::function<void()>& draw, bool as_page) {
    recorder_.press = std::string(label);
    if (as_page) page_frame(draw);
    else frame(draw);
    // A label that matched no row must not linger and press something in a later frame. The result
    // comes from pressed, which the frame itself reset.
    recorder_.press.clear();
    return recorder_.pressed;
}

void SettingsPageTest::dismiss_choice_dialog() {
    const auto dialog = [] { ImGuiFullscreen::DrawChoiceDialog(); };
    frame(dialog); // the dialog's popup is up
    // Key down and key up go to separate frames, because the dialog closes on the release; the
    // last frame lets the closing take effect.
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, true);
    frame(dialog);
    ImGuiKeys::AddKeyEvent(ImGuiKeys::Escape, false);
    frame(dialog);
    frame(dialog);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
}

// Returns the first match, enabled or not. The pointer goes into the recorder's list, so it is
// invalid once another frame is drawn.
const RowRecord* SettingsPageTest::row(std::string_view label) const {
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == label) return &r;
    return nullptr;
}

std::vector<std::string> SettingsPageTest::labels(RowKind kind) const {
    std::vector<std::string> out;
    for (const RowRecord& r : recorder_.rows)
        if (r.kind == kind) out.push_back(StripIcon(r.title));
    return out;
}

// The returned pointer is owned by the interface state and ends with close_game_store or the next
// open. The file need not exist yet, as the result of Load is not checked.
INISettingsInterface* SettingsPageTest::open_game_store(const std::string& name) {
    game_path_ = (dir_ / "gamesettings" / name).string();
    auto& s = FullscreenUI::S();
    s.game_settings_interface = std::make_unique<INISettingsInterface>(game_path_);
    s.game_settings_interface->Load();
    ++s.game_settings_generation;
    return s.game_settings_interface.get();
}

void SettingsPageTest::close_game_store() {
    auto& s = FullscreenUI::S();
    // With no store open nothing happens, so TearDown can call this after any test, and the
    // generation moves only when a store really goes away.
    if (s.game_settings_interface) {
        s.game_settings_interface.reset();
        ++s.game_settings_generation;
    }
}

std::optional<std::string> SettingsPageTest::on_disk(const char* section, const char* key, bool game) {
    if (game) {
        auto& s = FullscreenUI::S();
        // After the store is closed, game_path_ still names its file, so it can be read as it was
        // last saved.
        if (s.game_settings_interface) {
            EXPECT_TRUE(s.game_settings_interface->Save());
        }
        return crudini_get(game_path_, section, key);
    }
    EXPECT_TRUE(base().Save());
    return crudini_get(base().GetPath(), section, key);
}

} // namespace settings_test
