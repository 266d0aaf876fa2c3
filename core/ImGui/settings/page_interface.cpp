// The interface page: the full-screen interface's look and background, pausing and shutdown, the
// controller glyphs and confirm button, presence, the game window, and the reset of the settings.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/EmuFolders.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <fmt/format.h>

#include <optional>
#include <string>

namespace FullscreenUI {
namespace {

// Draws the interface page anew each frame and carries out its actions. DrawInterfaceSettingsPage
// gets the store being edited and passes it to shared row widgets; the navigation rows and the
// background picker open dialogs whose answers arrive later through callbacks, which take the
// settings lock and write to the base layer. A reset travels further: confirmation, then the CPU
// thread for the work, then the GS thread for the message. Choices are kept as position-matched
// tables of shown names and stored values, and tr translates shown text at the time of use.
const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

constexpr const char* kThemes[] = {"Dark",  "Light",      "Grey",    "Lagoon", "Pastel", "Brown",
                                   "ZAMRIX Blue", "Scarlet", "Violet", "Cobalt", "Black"};
// These texts go into the settings and are not translated. They pair with kThemes by position, so
// both tables must be changed together. At position 6 the value has no space while the shown name
// has one.
constexpr const char* kThemeValues[] = {"Dark",  "Light",      "Grey",    "Lagoon", "Pastel", "Brown",
                                        "ZAMRIXBlue", "Scarlet", "Violet", "Cobalt", "Black"};
constexpr const char* kBackgroundModes[] = {"Fit", "Fill", "Stretch", "Center", "Tile"};
constexpr const char* kBackgroundModeValues[] = {"fit", "fill", "stretch", "center", "tile"};
constexpr const char* kGlyphStyles[] = {"Automatic", "Xbox", "PlayStation", "Nintendo", "Generic"};
constexpr const char* kGlyphStyleValues[] = {"auto", "xbox", "playstation", "nintendo", "generic"};
constexpr const char* kThreeWay[] = {"Automatic", "Enabled", "Disabled"};
constexpr const char* kThreeWayValues[] = {"auto", "true", "false"};

// Finds the position of a stored text by an exact, case-sensitive comparison: in
// kGlyphStyleValues, nintendo gives 3, while Nintendo gives nullopt. The array length N comes from
// the argument, so no count has to be passed.
template <size_t N>
std::optional<size_t> index_of(const char* const (&values)[N], std::string_view text) {
    for (size_t i = 0; i < N; ++i)
        if (text == values[i]) return i;
    return std::nullopt;
}

// A row of the navigation layout: shown from the edited store, always written to the base layer, which
// the layout is then applied from again.
template <size_t N>
void draw_layout_choice(SettingsInterface* bsi, const char* icon, const char* label, const std::string& summary,
                        const char* key, const char* default_value, const char* const (&names)[N],
                        const char* const (&values)[N]) {
    SmallString256 stored;
    // The default stands in for a missing key. A stored text outside the table is left alone:
    // current is then empty, the row reads Unknown and no option is ticked.
    if (!bsi->GetStringValue("UI", key, &stored)) stored.assign(default_value);
    const std::optional<size_t> current = index_of(values, stored.view());
    const std::string title = IconText(icon, label);
    if (!ImGuiFullscreen::MenuButtonWithValue(title.c_str(), summary.c_str(), current ? tr(names[*current]) : tr("Unknown"),
                                              true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        return;
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (size_t i = 0; i < N; ++i) options.emplace_back(tr(names[i]), current && *current == i);
    // The answer comes after this function has returned. Capturing key and a reference to values
    // works because callers pass a string literal and a table with static lifetime; a local array
    // would leave the callback with a dangling reference.
    ImGuiFullscreen::OpenChoiceDialog(title, false, std::move(options), [key, &values](s32 index, const std::string&, bool) {
        // A negative index is tested before the cast to the unsigned type. It skips the write, yet
        // the dialog below still closes.
        if (index >= 0 && static_cast<size_t>(index) < N) {
            // Held until the end of this block, so the write, the change mark and the reapplied
            // layout share one lock, which is released before the dialog is closed.
            auto lock = Host::LockSettings();
            SettingsInterface* base = Host::GetBaseSettingsLayer();
            base->SetStringValue("UI", key, values[index]);
            MarkSettingsChanged(base);
            ApplyNavigationLayoutSettings(base);
        }
        ImGuiFullscreen::CloseChoiceDialog();
    });
}

void choose_background() {
    ImGuiFullscreen::OpenFileSelector(IconText(Icons::kImage, "Select Background Image"), false,
                                      [](const std::string& path) {
                                          // An empty path means nothing was picked: the settings
                                          // and the current picture stay, and the selector closes.
                                          if (!path.empty()) {
                                              {
                                                  // The inner braces end this lock before
                                                  // LoadCustomBackground runs, so the picture is not
                                                  // loaded with the settings locked.
                                                  auto lock = Host::LockSettings();
                                                  SettingsInterface* base = Host::GetBaseSettingsLayer();
                                                  // Stored relative to the data folder, so a picture
                                                  // kept inside it is still found after the folder
                                                  // moves. With a root of /data, /data/bg/a.png
                                                  // becomes bg/a.png.
                                                  const std::string relative = Path::MakeRelativePath(path, EmuFolders::DataRoot);
                                                  base->SetStringValue("UI", "FSUIBackgroundPath", relative.c_str());
                                                  // The page has no row for this flag, so picking a
                                                  // picture is what turns the background on.
                                                  base->SetBoolValue("UI", "FSUIBackgroundEnabled", true);
                                                  MarkSettingsChanged(base);
                                              }
                                              LoadCustomBackground();
                                          }
                                          ImGuiFullscreen::CloseFileSelector();
                                      },
                                      {"*.png", "*.jpg", "*.jpeg", "*.bmp"}, std::string());
}

// Deleting the key alone would leave the picture already loaded in use, so the texture, its path
// and the flag are dropped too. The three go together: a set flag without a texture would describe
// a picture that is gone.
void clear_background(SettingsInterface* bsi) {
    bsi->DeleteValue("UI", "FSUIBackgroundPath");
    MarkSettingsChanged(bsi);
    State& s = S();
    s.custom_background_texture.reset();
    s.custom_background_path.clear();
    s.has_custom_background = false;
}

} // namespace

// Opens the question and returns; nothing is reset until the callback gets a yes.
void DoResetSettings() {
    ImGuiFullscreen::OpenConfirmMessageDialog(
        IconText(Icons::kReset, "Reset Settings"),
        tr("Are you sure you want to restore the default settings? Any preferences will be lost."),
        [](bool yes) {
            if (!yes) return;
            // The toast tells what happened: the reset ran, or no CPU thread or host reset was there to run it.
            const bool posted = PostToCPUThread([] {
                // Runs on the CPU thread. The result is captured by value in the next task,
                // because this one may have ended before the GS thread shows the toast.
                const bool reset = ResetSettingsToDefaults(false, true, false, false, false);
                PostToGSThread([reset] {
                    if (reset)
                        ShowSettingsToast(Icons::kSuccess, tr("Settings reset to defaults."));
                    else
                        ShowSettingsToast(Icons::kWarning, tr("Failed to reset settings."));
                });
            });
            // Covers the case where the task could not be queued. A reset that ran and failed is
            // reported by the task itself, so one answer gives one toast at most.
            if (!posted) ShowSettingsToast(Icons::kWarning, tr("Failed to reset settings."));
        },
        true, fmt::format("{} Yes", Icons::kSuccess), fmt::format("{} No", Icons::kTrash));
}

// Rows act as they are drawn, so their order here is both the order on screen and the order in
// which one frame's presses are handled.
void DrawInterfaceSettingsPage() {
    using ImGuiFullscreen::MenuHeading;
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    // Leaves before the list is begun, so the begin and end calls stay paired; there is no return
    // between them.
    if (!bsi) return;
    // Returns the text by value, so a c_str() taken from it below is good until the end of that
    // full call and must not be kept.
    const auto L = [](const char* icon, const char* text) { return IconText(icon, text); };
    // The section is a parameter because the toggles are split between UI and VizIroz. def is the
    // state assumed for a missing key, so changing it changes what an untouched setting shows.
    const auto toggle = [&](const char* icon, const char* label, const char* summary, const char* section,
                            const char* key, bool def) {
        DrawToggleSetting(bsi, L(icon, label).c_str(), tr(summary), section, key, def);
    };

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    MenuHeading(tr("Appearance"), true);
    DrawStringListSetting(bsi, L(Icons::kPalette, "Theme").c_str(), tr("Selects the color style to be used for Full-Screen Mode."),
                          "UI", "FullscreenUITheme", "Dark", kThemes, kThemeValues, std::size(kThemes), true);
    toggle(Icons::kChoice, "Default To Game List",
           "When full-screen mode is started, the game list will be displayed instead of the main menu.", "UI",
           "FullscreenUIDefaultToGameList", false);
    toggle(Icons::kLanguage, "Prefer English Game Titles",
           "For games with both a title in the game's native language and one in English, prefer the English title. "
           "Affects how game titles are displayed on the game list, window title and rich presence",
           "UI", "PreferEnglishGameList", false);
    toggle(Icons::kFile, "Use Save State Selector",
           "Show a save state selector UI when switching slots instead of showing a notification bubble.", "VizIroz",
           "UseSavestateSelector", true);

    MenuHeading(tr("Background"), true);
    {
        SmallString256 path;
        // The result is ignored: a missing key and an empty one both leave path empty and show
        // None.
        bsi->GetStringValue("UI", "FSUIBackgroundPath", &path);
        const std::string value = path.empty() ? std::string(tr("None")) : std::string(Path::GetPathFileName(path.view()));
        if (ImGuiFullscreen::MenuButtonWithValue(
                L(Icons::kImage, "Background Image").c_str(),
                tr("Select a custom background image to use in Full-Screen Mode menus.\n\nSupported formats: PNG, JPG, JPEG, BMP."),
                value.c_str(), true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
            choose_background();
        // The row above has already taken its text, so after a press it shows None from the next
        // frame on.
        if (ImGuiFullscreen::MenuButton(L(Icons::kTrash, "Clear Background Image").c_str(),
                                        tr("Removes the custom background image."), true, 50.0f,
                                        ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
            clear_background(bsi);
    }
    DrawIntRangeSetting(bsi, L(Icons::kImage, "Background Opacity").c_str(),
                        tr("Sets the transparency of the custom background image."), "UI", "FSUIBackgroundOpacity", 100,
                        0, 100, "%d%%");
    DrawStringListSetting(bsi, L(Icons::kImage, "Background Mode").c_str(), tr("Select how to display the background image."),
                          "UI", "FSUIBackgroundMode", "fit", kBackgroundModes, kBackgroundModeValues,
                          std::size(kBackgroundModes), true);

    MenuHeading(tr("Behaviour"), true);
    toggle(Icons::kToggle, "Inhibit Screensaver",
           "Prevents the screen saver from activating and the host from sleeping while emulation is running.",
           "VizIroz", "InhibitScreensaver", true);
    toggle(Icons::kToggle, "Pause On Start", "Pauses the emulator when a game is started.", "UI", "StartPaused", false);
    toggle(Icons::kToggle, "Pause On Focus Loss",
           "Pauses the emulator when you minimize the window or switch to another application, and unpauses when you "
           "switch back.",
           "UI", "PauseOnFocusLoss", false);
    toggle(Icons::kController, "Pause On Controller Disconnection",
           "Pauses the emulator when a controller with bindings is disconnected.", "UI",
           "PauseOnControllerDisconnection", false);
    toggle(Icons::kToggle, "Pause On Menu",
           "Pauses the emulator when you open the quick menu, and unpauses when you close it.", "UI", "PauseOnMenu", true);
    toggle(Icons::kWarning, "Prompt On State Load/Save Failure",
           "Display a modal dialog when a save state load/save operation fails.", "UI", "PromptOnStateLoadSaveFailure", true);
    toggle(Icons::kToggle, "Confirm Shutdown",
           "Determines whether a prompt will be displayed to confirm shutting down the emulator/game when the hotkey is "
           "pressed.",
           "UI", "ConfirmShutdown", true);
    toggle(Icons::kFile, "Save State On Shutdown",
           "Automatically saves the emulator state when powering down or exiting. You can then resume directly from "
           "where you left off next time.",
           "VizIroz", "SaveStateOnShutdown", false);
    toggle(Icons::kCopy, "Create Save State Backups",
           "Creates a backup copy of a save state if it already exists when the save is created. The backup copy has a "
           ".backup suffix",
           "VizIroz", "BackupSavestate", true);
    const ImGuiFullscreen::ButtonGlyphs glyphs = ImGuiFullscreen::GetButtonGlyphSet();
    draw_layout_choice(bsi, Icons::kController, "Controller Glyph Style",
                       tr("Changes which gamepad button glyph set is used in full-screen UI and input binding displays."),
                       "FullscreenUIGlyphStyle", "auto", kGlyphStyles, kGlyphStyleValues);
    // The glyph index follows the swap in effect: 1 when swapped, otherwise 0. fmt::runtime is
    // needed because the format is translated text, not a compile-time constant; a translation
    // with more placeholders than arguments would throw.
    draw_layout_choice(bsi, Icons::kController, "Swap OK/Cancel in Full-Screen Mode",
                       fmt::format(fmt::runtime(tr("Uses {} as confirm when using a controller.")),
                                   glyphs.glyph[ImGuiFullscreen::GetSwapGamepadButtons() ? 1 : 0]),
                       "SwapOKFullscreenUI", "auto", kThreeWay, kThreeWayValues);
    // Its default is false, so a missing key shows Disabled, position 2, where the two rows above
    // start at Automatic.
    draw_layout_choice(bsi, Icons::kController, "Use Legacy Nintendo Layout in Full-Screen Mode",
                       fmt::format(fmt::runtime(tr("Swaps both {}/{} (When Swap OK/Cancel is set to automatic) and {}/{} buttons")),
                                   glyphs.glyph[0], glyphs.glyph[1], glyphs.glyph[2], glyphs.glyph[3]),
                       "SDL2NintendoLayout", "false", kThreeWay, kThreeWayValues);

    MenuHeading(tr("Integration"), true);
    toggle(Icons::kUser, "Enable Rich Presence",
           "Shows the game you are currently playing as part of your rich-presence status.", "VizIroz",
           "EnableRichPresence", false);

    MenuHeading(tr("Game Display"), true);
    toggle(Icons::kGraphics, "Start Fullscreen", "Automatically switches to fullscreen mode when a game is started.", "UI",
           "StartFullscreen", false);
    toggle(Icons::kGraphics, "Double-Click Toggles Fullscreen",
           "Switches between full screen and windowed when the window is double-clicked.", "UI",
           "DoubleClickTogglesFullscreen", true);
    toggle(Icons::kGraphics, "Hide Cursor In Fullscreen",
           "Hides the mouse pointer/cursor when the emulator is in fullscreen mode.", "UI", "HideMouseCursor", false);
    toggle(Icons::kGraphics, "Start In Full-Screen Mode",
           "Automatically starts Full-Screen Mode instead of the windowed interface when the program starts.", "UI",
           "StartFullscreenInterface", false);

    MenuHeading(tr("Operations"), true);
    // The third argument greys the button out while a game's settings are edited: the reset
    // concerns the configuration as a whole, not one game.
    if (ImGuiFullscreen::MenuButton(L(Icons::kReset, "Reset Settings").c_str(),
                                    tr("Resets configuration to defaults (excluding controller settings)."),
                                    !IsEditingGameSettings(bsi), 50.0f, ImGuiFullscreen::LargeFont(),
                                    ImGuiFullscreen::MediumFont()))
        DoResetSettings();

    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
