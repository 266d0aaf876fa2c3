// The on-screen display page: its size, margin, placement and font, and which items it shows.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "core/ImGui/FullscreenDialogs.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

#include <iterator>
#include <optional>

namespace FullscreenUI {
namespace {

using namespace PageIcons;

constexpr const char* kGS = "VizIroz/GS";

// Paired by index with kPositionValues: "Center Right" is entry 6 and is stored as "6". A new
// position has to be added at the same index in both arrays, and since the row count is taken from
// this one, the other must not be shorter.
constexpr const char* kPositionNames[] = {"None",        "Top Left",    "Top Center",   "Top Right",
                                          "Center Left", "Center",      "Center Right", "Bottom Left",
                                          "Bottom Center", "Bottom Right"};
constexpr const char* kPositionValues[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};

// One switch of the kGS section as table data. The label and help are the untranslated texts;
// draw_toggle looks up their translation on each draw.
struct OsdToggle {
    const char* label;
    const char* key;
    bool default_value;
    const char* help;
};

// Drawn in this order, above the "Show Patches" row.
constexpr OsdToggle kShowToggles[] = {
    {"Show ZAMRIX Version", "OsdShowVersion", false, "Shows the current ZAMRIX version."},
    {"Show Speed Percentages", "OsdShowSpeed", false, "Shows the current emulation speed of the system as a percentage."},
    {"Show FPS", "OsdShowFPS", false, "Shows the number of internal video frames displayed per second by the system."},
    {"Show VPS", "OsdShowVPS", false, "Shows the number of Vsyncs performed per second by the system."},
    {"Show Resolution", "OsdShowResolution", false, "Shows the internal resolution of the game."},
    {"Show Hardware Info", "OsdShowHardwareInfo", false, "Shows the current system CPU and GPU information."},
    {"Show GS Statistics", "OsdShowGSStats", false,
     "Shows statistics about the emulated GS such as primitives and draw calls."},
    {"Show CPU Usage", "OsdShowCPU", false, "Shows the host's CPU utilization based on threads."},
    {"Show GPU Usage", "OsdShowGPU", false, "Shows the host's GPU utilization."},
    {"Show Status Indicators", "OsdShowIndicators", true,
     "Shows indicators when fast forwarding, pausing, and other abnormal states are active."},
    {"Show GPU Debug Info", "OsdShowGPUDebug", false, "Shows debug information about the renderer."},
    {"Show GPU Pipeline Statistics", "OsdShowGPUStats", false, "Shows the host's GPU pipeline statistics."},
    {"Show Frame Times", "OsdShowFrameTimes", false, "Shows a visual history of frame times."},
    {"Show Settings", "OsdShowSettings", false,
     "Shows the current configuration in the bottom-right corner of the display."},
};

// Drawn below the "Show Patches" row, which stands between the two tables because it depends on
// another switch, something a table entry cannot express.
constexpr OsdToggle kStatusToggles[] = {
    {"Show Inputs", "OsdShowInputs", false,
     "Shows the current controller state of the system in the bottom-left corner of the display."},
    {"Show Video Capture Status", "OsdShowVideoCapture", true, "Shows the status of the currently active video capture."},
    {"Show Input Recording Status", "OsdShowInputRec", true, "Shows the status of the currently active input recording."},
    {"Show Texture Replacement Status", "OsdShowTextureReplacements", true,
     "Shows the number of dumped and loaded texture replacements on the OSD."},
};

// The section is fixed to kGS, so a switch from another section, like the unsafe-settings warning,
// has to call DrawToggleSetting itself.
void draw_toggle(SettingsInterface* bsi, const OsdToggle& t, bool enabled = true) {
    DrawToggleSetting(bsi, RowLabel(kEye, t.label).c_str(), PageText(t.help), kGS, t.key, t.default_value, enabled);
}

// The stored font: absent from a game's store is no font (the global one applies); absent globally, the
// empty text (the bundled font).
std::optional<std::string> stored_font_path(SettingsInterface* bsi, bool game) {
    std::string path;
    // A key that holds an empty text returns that text, not nullopt; draw_font_rows treats both as
    // having no font.
    if (bsi->GetStringValue(kGS, "OsdFontPath", &path)) return path;
    if (game) return std::nullopt;
    return std::string();
}

// The font is read once at the top, so both rows work from the same state for the whole frame,
// even if one of them is pressed.
void draw_font_rows(SettingsInterface* bsi, bool game) {
    const std::optional<std::string> font = stored_font_path(bsi, game);
    const bool has_font = font && !font->empty();
    // The font named in this store, or the path of the bundled one when the store names none.
    const std::string summary = has_font ? *font : EmuFolders::GetResourcePath("fonts\\fixed.ttf");
    if (ImGuiFullscreen::MenuButton(RowLabel(kFont, "OSD Font File").c_str(), summary.c_str(), true, 50.0f,
                                    ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont())) {
        // The file is picked after this function has returned, so the callback keeps a remembered
        // target and not the bsi pointer.
        const EditTarget target = RememberEditTarget(bsi);
        // Opens the selector in the folder of the current font: "C:\fonts\a.ttf" starts it in
        // "C:\fonts". The view from DirectoryOf points into the local font text, hence the copy
        // into a string of its own.
        std::string start = has_font ? std::string(DirectoryOf(*font)) : std::string();
        ImGuiFullscreen::OpenFileSelector(
            PageText("Select OSD Font"), false,
            [target](const std::string& path) {
                ApplyEdit(target, [&](SettingsInterface& si) {
                    // An empty path means that no file was picked; the stored font stays and the
                    // selector still closes.
                    if (!path.empty()) si.SetStringValue(kGS, "OsdFontPath", path.c_str());
                });
                ImGuiFullscreen::CloseFileSelector();
            },
            {"*.ttf", "*.ttc", "*.otf", "*.otc"}, std::move(start));
    }
    // Offered only when this store names a font. The key is deleted, not set to an empty text, so
    // that a game goes back to the global font and the global settings go back to the bundled one.
    if (has_font &&
        ImGuiFullscreen::MenuButton(RowLabel(kEraser, "Clear OSD Font Override").c_str(),
                                    PageText("Use default bundled font"), true, 50.0f, ImGuiFullscreen::LargeFont(),
                                    ImGuiFullscreen::MediumFont()))
        EditNow(bsi, [](SettingsInterface& si) { si.DeleteValue(kGS, "OsdFontPath"); });
}

} // namespace

// Draws the rows from top to bottom against a single store, the game's or the global one; without
// a store it draws nothing.
void DrawOSDSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(PageText("On-Screen Display"), true);
    // The default is 100 within a range of 25 to 500, in steps of 1. The doubled percent sign in
    // the format prints a single one, so 100 shows as "100%".
    DrawIntStepperSetting(bsi, RowLabel(kExpand, "OSD Scale").c_str(),
                          PageText("Determines how large the on-screen messages and monitors are."), kGS, "OsdScale", 100,
                          25, 500, 1, PageText("%d%%"));
    DrawIntStepperSetting(bsi, RowLabel(kCrop, "OSD Margin").c_str(),
                          PageText("Determines the distance in pixels from the edges of the screen for OSD elements."), kGS,
                          "OsdMargin", 10, 0, 100, 1, PageText("%dpx"));
    // The default "1" is a stored value, not a label: it stands for "Top Left".
    DrawStringListSetting(bsi, RowLabel(kList, "OSD Messages Position").c_str(),
                          PageText("Determines where on-screen display messages are positioned."), kGS, "OsdMessagesPos",
                          "1", kPositionNames, kPositionValues, std::size(kPositionNames), true);
    // The default "3" is "Top Right", so by default the statistics and the messages sit in
    // different corners.
    DrawStringListSetting(bsi, RowLabel(kList, "OSD Performance Position").c_str(),
                          PageText("Determines where performance statistics are positioned."), kGS, "OsdPerformancePos",
                          "3", kPositionNames, kPositionValues, std::size(kPositionNames), true);
    draw_font_rows(bsi, game);
    DrawToggleSetting(bsi, RowLabel(kFont, "Bold OSD Text").c_str(),
                      PageText("Draws OSD text with heavier weight for improved readability."), kGS, "OsdBoldText", true);
    // Has to run before the read below, which picks up a change that the "Show Settings" row makes
    // in this same frame.
    for (const OsdToggle& t : kShowToggles) draw_toggle(bsi, t);
    // The store's own value only, read after its row: a game without its own switch leaves this off.
    bool show_settings = false;
    bsi->GetBoolValue(kGS, "OsdShowSettings", &show_settings);
    // The last argument only decides whether the row can be used; turning "Show Settings" off does
    // not rewrite the value stored for this one.
    draw_toggle(bsi,
                {"Show Patches", "OsdshowPatches", false,
                 "Shows the amount of currently active patches/cheats on the bottom-right corner of the display."},
                show_settings);
    for (const OsdToggle& t : kStatusToggles) draw_toggle(bsi, t);
    DrawToggleSetting(bsi, RowLabel(kWarning, "Warn About Unsafe Settings").c_str(),
                      PageText("Displays warnings when settings are enabled which may break games."), "VizIroz",
                      "WarnAboutUnsafeSettings", true);
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
