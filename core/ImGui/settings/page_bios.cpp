// The BIOS page: where images are searched, which one starts the next session, and the fast-boot options.
#include "core/ImGui/settings/page_bios.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/iop/bios/BiosTools.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

namespace FullscreenUI {

using namespace PageIcons;

// Lets the user pick the BIOS image and set the boot options. BuildBiosChoices scans the folder
// and returns two lists of equal length, shown texts and stored file names, so a dialog index
// leads straight to the value to write. OpenBiosSelection hands the first list to the dialog and
// keeps the second in its callback. An empty name stands for the automatic choice throughout.
BiosChoices BuildBiosChoices(const std::string& folder, std::string_view current, const BiosImageProbe& probe) {
    BiosChoices c;
    c.options.emplace_back(PageText("Automatic"), current.empty());
    c.values.emplace_back();
    // With an empty folder name the scan is skipped and this stays empty, so the automatic choice
    // is the only entry.
    std::vector<FileSystemFindData> files;
    if (!folder.empty())
        FileSystem::FindFiles(folder.c_str(), "*", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES, &files);
    for (const FileSystemFindData& f : files) {
        u32 version = 0, region = 0;
        std::string description, zone;
        if (!probe(f.FileName, version, description, region, zone)) continue;
        // The name is a view into the found path and is copied when the lists are filled. For
        // example, "/bios/a.bin" described as "Test" is shown as "Test (a.bin)" and stored as
        // "a.bin". Should the stored name match no file found, no entry is checked.
        const std::string_view name = FileNameOf(f.FileName);
        c.options.emplace_back(fmt::format("{} ({})", description, name), name == current);
        c.values.emplace_back(name);
    }
    return c;
}

void OpenBiosSelection(SettingsInterface* bsi, const BiosImageProbe& probe) {
    std::string current;
    {
        // The lock covers only this read and is released before the folder scan, which probes
        // every file found.
        auto lock = Host::LockSettings();
        bsi->GetStringValue("Filenames", "BIOS", &current);
    }
    BiosChoices choices = BuildBiosChoices(EmuFolders::Bios, current, probe);
    const EditTarget target = RememberEditTarget(bsi);
    ImGuiFullscreen::OpenChoiceDialog(
        PageText("BIOS Selection"), false, std::move(choices.options),
        [target, values = std::move(choices.values)](s32 index, const std::string&, bool) {
            // A negative index means no choice was made, so the store is left alone and the dialog
            // is just closed.
            if (index >= 0 && static_cast<size_t>(index) < values.size()) {
                ApplyEdit(target, [&](SettingsInterface& si) {
                    si.SetStringValue("Filenames", "BIOS", values[static_cast<size_t>(index)].c_str());
                    ApplyNavigationLayoutSettings(&si);
                });
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

void DrawBIOSSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(PageText("BIOS Configuration"), true);
    DrawFolderSetting(bsi, RowLabel(kFolderOpen, "Change Search Directory").c_str(), "Folders", "Bios", EmuFolders::Bios);
    std::string current;
    bsi->GetStringValue("Filenames", "BIOS", &current);
    if (ImGuiFullscreen::MenuButtonWithValue(RowLabel(kMicrochip, "BIOS Selection").c_str(),
                                             PageText("Changes the BIOS image used to start future sessions."),
                                             current.empty() ? PageText("Automatic") : current.c_str(), true, 50.0f,
                                             ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        OpenBiosSelection(bsi, BiosTools::IsBiosImage);

    ImGuiFullscreen::MenuHeading(PageText("Fast Boot Options"), true);
    DrawToggleSetting(bsi, RowLabel(kBolt, "Fast Boot").c_str(),
                      PageText("Skips the intro screen, and bypasses region checks."), "VizIroz", "EnableFastBoot", true);
    // Usable only while fast boot is in effect. The fallback of true repeats the default of the
    // row above, so both rows agree when nothing is stored.
    DrawToggleSetting(bsi, RowLabel(kForward, "Fast Forward Boot").c_str(),
                      PageText("Removes emulation speed throttle until the game starts to reduce startup time."), "VizIroz",
                      "EnableFastBootFastForward", false, GetEffectiveBoolSetting(bsi, "VizIroz", "EnableFastBoot", true));
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
