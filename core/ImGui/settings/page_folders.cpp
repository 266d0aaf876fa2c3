// The folders page: where the core keeps its data, and whether snapshots and recordings go into per-game
// subfolders. Each folder row shows the folder in use, which a stored one replaces once it is applied.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/EmuFolders.h"

namespace FullscreenUI {

using namespace PageIcons;

// Draws one row per entry of a local table, then two switches that concern subfolders and not
// locations. The table is built anew on each call, so a folder is added by adding one entry to it.
void DrawFoldersSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    // Ties a row's label to its key in the "Folders" section and to the path the core is using at
    // the moment.
    struct Folder {
        const char* label;
        const char* key;
        // A reference, so no path is copied and the row sees the current value. Whatever it is
        // bound to must outlive the table, as the EmuFolders variables do.
        const std::string& runtime;
    };
    const Folder folders[] = {
        {"Cache Directory", "Cache", EmuFolders::Cache},
        {"Covers Directory", "Covers", EmuFolders::Covers},
        {"Snapshots Directory", "Snapshots", EmuFolders::Snapshots},
        {"Save States Directory", "Savestates", EmuFolders::Savestates},
        {"Game Settings Directory", "GameSettings", EmuFolders::GameSettings},
        {"Input Profile Directory", "InputProfiles", EmuFolders::InputProfiles},
        {"Cheats Directory", "Cheats", EmuFolders::Cheats},
        {"Patches Directory", "Patches", EmuFolders::Patches},
        {"Texture Replacements Directory", "Textures", EmuFolders::Textures},
        {"Video Recording Directory", "Videos", EmuFolders::Videos},
    };
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(PageText("Data Save Locations"), true);
    // The stored value is found by key, while the path in use is passed along separately. The
    // labels can be reworded freely, but a changed key would no longer find a folder that was
    // stored under the old one.
    for (const Folder& f : folders) DrawFolderSetting(bsi, RowLabel(kFolderOpen, f.label).c_str(), "Folders", f.key, f.runtime);
    ImGuiFullscreen::MenuHeading(PageText("Organization"), true);
    // This switch and the next are kept in "VizIroz/GS", not in "Folders" like the rows above.
    // Both default to off, which means the shared folder.
    DrawToggleSetting(bsi, RowLabel(kCamera, "Save Snapshots in Game-Specific Folders").c_str(),
                      PageText("Saves snapshots to per-game subfolders instead of a shared folder."), "VizIroz/GS",
                      "OrganizeScreenshotsByGame", false);
    DrawToggleSetting(bsi, RowLabel(kCamera, "Save Video Recordings in Game-Specific Folders").c_str(),
                      PageText("Saves video recordings to per-game subfolders instead of a shared folder."), "VizIroz/GS",
                      "OrganizeVideoCaptureByGame", false);
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
