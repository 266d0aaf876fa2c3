#pragma once
// The settings pages as a test drives them: a headless overlay, the base layer and a per-game store on real
// INI files in a private folder, and a recorder of the widget layer's rows (label, value, enabled) that
// presses a row by its label. Dialogs opened by a press are answered with the dialog layer's own calls
// (ImGuiFullscreen::ChooseFromChoiceDialog, SubmitInputStringDialog, ChooseInFileSelector).
#include "core/ImGui/FullscreenRowObserver.h"

#include "common/HostCPUThreadQueue.h"
#include "common/INISettingsInterface.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings_test {

using ImGuiFullscreen::RowKind;
using ImGuiFullscreen::RowRecord;

// A row's label without its leading icon glyph: "\xef\x80\x93 Enable Cheats" reads "Enable Cheats".
std::string StripIcon(std::string_view title);

class RowRecorder : public ImGuiFullscreen::RowObserver {
public:
    bool OnRow(const RowRecord& row) override;
    void BeginFrame();

    std::vector<RowRecord> rows;  // of the last frame, in drawing order
    std::string press;            // label (icon stripped) to press in the next frame; cleared once pressed
    bool pressed = false;         // the last frame pressed it
};

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of draw inside a full-display window, as the settings window holds a page: the settings
    // lock is held while draw runs.
    void page_frame(const std::function<void()>& draw);
    // One frame of draw as it is (the settings window draws its own windows).
    void frame(const std::function<void()>& draw);
    // Draws a frame pressing the row labelled label; false when no enabled row of that label was drawn.
    bool press(std::string_view label, const std::function<void()>& draw, bool as_page = true);

    // Dismisses the open choice dialog as a person does, with Escape (a close request on its release).
    void dismiss_choice_dialog();

    // The last frame's row of that label (icon stripped), or null.
    const RowRecord* row(std::string_view label) const;
    std::vector<std::string> labels(RowKind kind) const;

    // The base layer on base.ini in the private folder, saved before each read from disk.
    INISettingsInterface& base() { return *base_; }
    // A per-game store on a real file, as the interface opens it.
    INISettingsInterface* open_game_store(const std::string& name);
    void close_game_store();
    // crudini's reading of a key from the base file (game=false) or the open game's file; nullopt when
    // crudini finds no such key (or no file).
    std::optional<std::string> on_disk(const char* section, const char* key, bool game = false);

    imgui_test::OverlayContext overlay_;
    qor_test::TempDir dir_{"qor-settings-pages"};
    Host::CPUThreadQueue cpu_;
    RowRecorder recorder_;
    INISettingsInterface* base_ = nullptr; // the process's one base layer
    std::string game_path_;
};

} // namespace settings_test
