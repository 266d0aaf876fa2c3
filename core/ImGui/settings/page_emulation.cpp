// The emulation page: the limiter's three speeds, the EE's clock and cycle skipping, the VU1 thread and the
// other system switches, a game's fixed real-time clock, and frame pacing.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/Host.h"
#include "common/SettingsInterface.h"

#include <array>
#include <cstdio>

namespace FullscreenUI {
namespace {

// Looks the text up in the "FullscreenUI" translation context. The toggle helper in the page below
// already passes its summary through here, so its callers hand over the plain English literal.
const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// Speed factors, where 1.0 is full speed. Entry i belongs to entry i of kSpeedNames, so a speed
// has to be added, moved or removed in both tables at once. The frame rates in the names are the
// factor times 60 and 50 with the fraction dropped: 0.75 gives 45 and 37.5, shown as 45 and 37.
constexpr float kSpeedValues[] = {0.02f, 0.1f, 0.25f, 0.5f, 0.75f, 0.9f, 1.0f, 1.1f,
                                  1.2f,  1.5f, 1.75f, 2.0f, 3.0f,  4.0f, 5.0f, 10.0f};
constexpr const char* kSpeedNames[] = {
    "2% [1 FPS (NTSC) / 1 FPS (PAL)]",       "10% [6 FPS (NTSC) / 5 FPS (PAL)]",
    "25% [15 FPS (NTSC) / 12 FPS (PAL)]",    "50% [30 FPS (NTSC) / 25 FPS (PAL)]",
    "75% [45 FPS (NTSC) / 37 FPS (PAL)]",    "90% [54 FPS (NTSC) / 45 FPS (PAL)]",
    "100% [60 FPS (NTSC) / 50 FPS (PAL)]",   "110% [66 FPS (NTSC) / 55 FPS (PAL)]",
    "120% [72 FPS (NTSC) / 60 FPS (PAL)]",   "150% [90 FPS (NTSC) / 75 FPS (PAL)]",
    "175% [105 FPS (NTSC) / 87 FPS (PAL)]",  "200% [120 FPS (NTSC) / 100 FPS (PAL)]",
    "300% [180 FPS (NTSC) / 150 FPS (PAL)]", "400% [240 FPS (NTSC) / 200 FPS (PAL)]",
    "500% [300 FPS (NTSC) / 250 FPS (PAL)]", "1000% [600 FPS (NTSC) / 500 FPS (PAL)]"};
// The speed rows pass one count, taken from kSpeedValues, for both tables. With fewer names than
// values, that count would run past the end of kSpeedNames.
static_assert(std::size(kSpeedValues) == std::size(kSpeedNames));

// The position in this list decides the stored number: the row that uses it passes an offset of
// -3, so the seven entries stand for -3 to 3 and the default of 0 falls on "100% Speed (Default)".
// Inserting or reordering entries would change what existing settings mean.
constexpr const char* kCycleRates[] = {"50% Speed",  "60% Speed",  "75% Speed", "100% Speed (Default)",
                                       "130% Speed", "180% Speed", "300% Speed"};
// Used with an offset of 0, so the stored value is the position itself, from 0 for normal to 3 for
// the maximum.
constexpr const char* kCycleSkips[] = {"Normal (Default)", "Mild Underclock", "Moderate Underclock", "Maximum Underclock"};
// Also stored by position. Entry 0 is the same stored value that the "Optimal Frame Pacing" switch
// writes, and entry 2 is the default.
constexpr const char* kFrameLatencies[] = {"0 Frames (Hard Sync)", "1 Frame", "2 Frames", "3 Frames"};

// "2000" to "2099", built once and kept: the list row keeps pointers to the texts.
const char* const* year_names() {
    static const auto table = [] {
        // Five characters per year hold four digits and the terminating zero, which is enough for
        // the whole range of 2000 to 2099.
        struct Years {
            std::array<std::array<char, 5>, 100> text;
            std::array<const char*, 100> names;
        } y{};
        // The index is the distance from 2000, so entry 0 reads "2000" and entry 99 reads "2099".
        // The year row relies on this, as it stores the index and not the full year.
        for (size_t i = 0; i < 100; ++i) {
            std::snprintf(y.text[i].data(), y.text[i].size(), "%04zu", 2000 + i);
            y.names[i] = y.text[i].data();
        }
        return y;
    }();
    return table.names.data();
}

} // namespace

// Draws the page from top to bottom and handles input in the same pass. The order of statements
// matters in places: some values are read from the settings between two rows, so that a row can
// depend on a switch drawn above it.
void DrawEmulationSettingsPage() {
    using ImGuiFullscreen::MenuHeading;
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    // Leaves before the button list is begun, so that BeginMenuButtonList and EndMenuButtonList
    // stay paired on every path.
    if (!bsi) return;
    // Decides which rows exist at all: the fast CDVD switch and the whole clock section are drawn
    // only while a game's own settings are edited.
    const bool game = IsEditingGameSettings(bsi);
    // Callers take c_str() of the returned temporary inside the draw call. It lives until the end
    // of that full statement, so the pointer must not be saved for a later one.
    const auto L = [](const char* icon, const char* text) { return IconText(icon, text); };
    // Shortens the plain on/off rows. It adds the icon to the label and translates the summary,
    // and a row stays enabled unless the caller passes false as the last argument.
    const auto toggle = [&](const char* icon, const char* label, const char* summary, const char* section,
                            const char* key, bool def, bool enabled = true) {
        DrawToggleSetting(bsi, L(icon, label).c_str(), tr(summary), section, key, def, enabled);
    };

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    MenuHeading(tr("Speed Control"), true);
    // The three speed rows share the tables and differ in key and default. Their defaults of 1.0,
    // 2.0 and 0.5 are all entries of kSpeedValues, so each default has a name to show.
    DrawFloatListSetting(bsi, L(Icons::kSpeed, "Normal Speed").c_str(), tr("Sets the speed when running without fast forwarding."),
                         "Framerate", "NominalScalar", 1.0f, kSpeedNames, kSpeedValues, std::size(kSpeedValues), true);
    DrawFloatListSetting(bsi, L(Icons::kSpeed, "Fast-Forward Speed").c_str(),
                         tr("Sets the speed when using the fast forward hotkey."), "Framerate", "TurboScalar", 2.0f,
                         kSpeedNames, kSpeedValues, std::size(kSpeedValues), true);
    DrawFloatListSetting(bsi, L(Icons::kSpeed, "Slow-Motion Speed").c_str(),
                         tr("Sets the speed when using the slow motion hotkey."), "Framerate", "SlomoScalar", 0.5f,
                         kSpeedNames, kSpeedValues, std::size(kSpeedValues), true);

    MenuHeading(tr("System Settings"), true);
    // The last argument is the value of the first entry. A stored -3 is "50% Speed", 0 is three
    // places further on at "100% Speed (Default)", and 3 is "300% Speed".
    DrawIntListSetting(bsi, L(Icons::kMicrochip, "EE Cycle Rate").c_str(),
                       tr("Underclocks or overclocks the emulated Emotion Engine CPU."), "VizIroz/Speedhacks",
                       "EECycleRate", 0, kCycleRates, std::size(kCycleRates), true, -3);
    DrawIntListSetting(bsi, L(Icons::kMicrochip, "EE Cycle Skipping").c_str(),
                       tr("Makes the emulated Emotion Engine skip cycles. Helps a small subset of games, such as one "
                          "that slows down in its busiest scenes. Most of the time it's harmful to performance."),
                       "VizIroz/Speedhacks", "EECycleSkip", 0, kCycleSkips, std::size(kCycleSkips), true, 0);
    toggle(Icons::kMicrochip, "Enable Multithreaded VU1 (VU1 thread)",
           "Generally a speedup on CPUs with 4 or more cores. Safe for most games, but a few are incompatible and may hang.",
           "VizIroz/Speedhacks", "vuThread", false);
    toggle(Icons::kMicrochip, "Enable Thread Pinning",
           "Pins emulation threads to CPU cores to potentially improve performance/frame time variance.", "VizIroz",
           "EnableThreadPinning", false);
    toggle(Icons::kCheats, "Enable Cheats", "Enables loading cheats from patch files.", "VizIroz", "EnableCheats", false);
    toggle(Icons::kFolders, "Enable Host Filesystem",
           "Enables access to files from the host: namespace in the virtual machine.", "VizIroz", "HostFs", false);
    if (game)
        toggle(Icons::kDisc, "Enable Fast CDVD", "Fast disc access, less loading times. Not recommended.",
               "VizIroz/Speedhacks", "fastCDVD", false);
    toggle(Icons::kDisc, "Enable CDVD Precaching", "Loads the disc image into RAM before starting the virtual machine.",
           "VizIroz", "CdvdPrecache", false);

    if (game) {
        MenuHeading(tr("Real-Time Clock"), true);
        toggle(Icons::kClock, "Manually Set Real-Time Clock",
               "Uses a fixed date/time for the virtual PS2 instead of the host clock. Applied on boot only.", "VizIroz",
               "ManuallySetRealTimeClock", false);
        // Read after the switch, so that turning it on enables the clock rows in the same frame.
        const bool manual = GetEffectiveBoolSetting(bsi, "VizIroz", "ManuallySetRealTimeClock", false);
        // Stores the years since 2000, not the year: 24 selects "2024", and the default of 0
        // selects "2000". The count of 100 has to match the table in year_names().
        DrawIntListSetting(bsi, L(Icons::kClock, "Year").c_str(), tr("Calendar year for the virtual PS2 RTC."), "VizIroz",
                           "RtcYear", 0, year_names(), 100, false, 0, manual);
        // Month and day count from 1, while hour, minute and second count from 0. In each of these
        // rows the default equals the lowest allowed value.
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Month").c_str(), tr("Month of the year (1-12)."), "VizIroz", "RtcMonth",
                            1, 1, 12, "%d", manual);
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Day").c_str(), tr("Day of the month (1-31)."), "VizIroz", "RtcDay", 1, 1,
                            31, "%d", manual);
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Hour").c_str(), tr("Hour of the day (0-23)."), "VizIroz", "RtcHour", 0, 0,
                            23, "%d", manual);
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Minute").c_str(), tr("Minute of the hour (0-59)."), "VizIroz",
                            "RtcMinute", 0, 0, 59, "%d", manual);
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Second").c_str(), tr("Second of the minute (0-59)."), "VizIroz",
                            "RtcSecond", 0, 0, 59, "%d", manual);
    }

    MenuHeading(tr("Frame Pacing / Latency Control"), true);
    // Only the edited store counts: a game without its own value shows the switch off.
    s32 queue_size = 2;
    // True only if the key exists in this store and holds 0. A missing key fails the first test,
    // and a stored 1, 2 or 3 fails the second.
    const bool optimal = bsi->GetIntValue("VizIroz/GS", "VsyncQueueSize", &queue_size) && queue_size == 0;
    // Disabled while optimal pacing is on, since both controls write the same key. The flag was
    // read before this row is drawn, so choosing "0 Frames (Hard Sync)" here shows in the switch
    // below on a later pass.
    DrawIntListSetting(bsi, L(Icons::kClock, "Maximum Frame Latency").c_str(),
                       tr("Sets the number of frames which can be queued."), "VizIroz/GS", "VsyncQueueSize", 2,
                       kFrameLatencies, std::size(kFrameLatencies), true, 0, !optimal);
    // A separate copy, because the button writes the new state through the pointer while optimal
    // keeps the state read from the store.
    bool pacing = optimal;
    // Drawn directly and not through the toggle helper, because the setting behind it is a number
    // and not a bool. Switching on stores 0 and switching off stores 2, so an earlier choice is
    // not restored: going from 3 to on and back to off ends at 2.
    if (ImGuiFullscreen::ToggleButton(
            L(Icons::kClock, "Optimal Frame Pacing").c_str(),
            tr("Synchronize EE and GS threads after each frame. Lowest input latency, but increases system requirements."),
            &pacing, true, 50.0f, ImGuiFullscreen::LargeFont(), ImGuiFullscreen::MediumFont()))
        EditNow(bsi, [pacing](SettingsInterface& si) { si.SetIntValue("VizIroz/GS", "VsyncQueueSize", pacing ? 0 : 2); });
    toggle(Icons::kGraphics, "Vertical Sync (VSync)", "Synchronizes frame presentation with host refresh.", "VizIroz/GS",
           "VsyncEnable", false);
    toggle(Icons::kGraphics, "Sync to Host Refresh Rate",
           "Speeds up emulation so that the guest refresh rate matches the host.", "VizIroz/GS", "SyncToHostRefreshRate",
           false);
    // Read after the two switches above, and both must be on. If either is off, the next row is
    // disabled, but nothing here changes its stored value.
    const bool host_timing = GetEffectiveBoolSetting(bsi, "VizIroz/GS", "VsyncEnable", false) &&
                             GetEffectiveBoolSetting(bsi, "VizIroz/GS", "SyncToHostRefreshRate", false);
    toggle(Icons::kGraphics, "Use Host VSync Timing",
           "Disables ZAMRIX's internal frame timing, and uses host vsync instead.", "VizIroz/GS", "UseVSyncForTiming",
           false, host_timing);

    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
