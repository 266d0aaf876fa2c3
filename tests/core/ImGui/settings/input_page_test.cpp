/*
 * Prepares the shared state the input pages read and turns what they show or write into plain
 * values a test can compare. SetUp runs the base fixture first, because the profiles folder is
 * placed under its dir_, and registers the hotkeys before it asks InputManager to list them. The
 * dialog helpers read whatever choice dialog or toast is current, so a test calls them right after
 * the press that raised it. Section names come from a separate Python process, values from a
 * settings object the caller passes in.
 */
#include "tests/core/ImGui/settings/input_page_test.h"

#include "core/Hotkeys/HotkeyList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/Input/Bindings/InputBindingSetup.h"

#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <filesystem>
#include <sstream>

namespace settings_test {

void InputPageTest::SetUp() {
    SettingsPageTest::SetUp();
    EmuFolders::InputProfiles = (dir_ / "inputprofiles").string();
    std::filesystem::create_directories(EmuFolders::InputProfiles);
    InputManager::SetCommonHotkeys(Hotkeys::g_common_hotkeys);
    FullscreenUI::S().hotkey_list_cache = InputManager::ListHotkeys();
    ImGuiFullscreen::ShowToast("", "", 0.0f);
}

void InputPageTest::TearDown() {
    // The cache sits in interface state that outlives the test, so it is emptied before the base
    // fixture is taken down.
    FullscreenUI::S().hotkey_list_cache.clear();
    SettingsPageTest::TearDown();
}

bool InputPageTest::answer_message(const std::string& label) {
    return press(
        label, [] { ImGuiFullscreen::DrawMessageDialog(); }, false);
}

std::vector<std::string> InputPageTest::choice_texts() {
    std::vector<std::string> out;
    for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions())
        out.push_back(text + (checked ? " [x]" : ""));
    return out;
}

s32 InputPageTest::choice_index(const std::string& text) {
    const auto& options = ImGuiFullscreen::GetChoiceDialogOptions();
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].first == text) return static_cast<s32>(i);
    return -1;
}

std::string InputPageTest::toast() {
    return ImGuiFullscreen::GetToast().message;
}

std::string InputPageTest::profile_path(const std::string& name) const {
    return (std::filesystem::path(EmuFolders::InputProfiles) / (name + ".ini")).string();
}

std::vector<std::string> InputPageTest::sections_of(const std::string& path) {
    // strict=False accepts repeated sections, interpolation=None leaves "%" alone, and
    // optionxform=str keeps the case of keys. A nonzero exit gives an empty list, the same result
    // as a file without sections.
    int rc = 0;
    const std::string out = qor_test::run_output(
        "python3 -c 'import configparser,sys; c=configparser.ConfigParser(strict=False, interpolation=None); "
        "c.optionxform=str; c.read(sys.argv[1]); print(\"\\n\".join(c.sections()))' " +
            qor_test::quoted(path),
        &rc);
    std::vector<std::string> sections;
    if (rc != 0) return sections;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) sections.push_back(line);
    return sections;
}

std::string InputPageTest::value_of(const SettingsInterface& si, const char* section, const char* key) {
    std::string value;
    // The result of the lookup is not checked, so a missing key and a key stored empty both read
    // as "".
    si.GetStringValue(section, key, &value);
    return value;
}

} // namespace settings_test
