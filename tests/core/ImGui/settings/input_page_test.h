#pragma once
// What the input pages' tests share: a private input-profiles folder, the hotkey list the interface builds
// at its start, and the confirmation a person gives to a message dialog.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "common/INISettingsInterface.h"

#include <string>
#include <vector>

namespace settings_test {

class InputPageTest : public SettingsPageTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The confirmation dialog's button of that label (icon stripped) pressed.
    bool answer_message(const std::string& label);
    // The open choice dialog's options as "text" or "text [x]" when checked.
    static std::vector<std::string> choice_texts();
    // The index of the option of that text in the open choice dialog, -1 when none.
    static s32 choice_index(const std::string& text);
    static std::string toast();
    // A profile file as it stands on disk.
    std::string profile_path(const std::string& name) const;
    // The sections of an INI file as Python's configparser reads them.
    static std::vector<std::string> sections_of(const std::string& path);
    // A key's text, empty when absent.
    static std::string value_of(const SettingsInterface& si, const char* section, const char* key);
};

} // namespace settings_test
