// The game fixes page: the eighteen per-game fixes under a warning, one switch each.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/Host.h"

namespace FullscreenUI {
namespace {

const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// One row of the page. The table holds plain literals, which lets it be constexpr; the summary is
// translated only when the row is drawn.
struct GameFix {
    const char* label;
    // Name of the bool in the "VizIroz/Gamefixes" section. It is what identifies the fix in stored
    // settings, so it must stay the same even if the label changes.
    const char* key;
    const char* summary;
    // Whether the row can be operated, not whether the fix is on. Only "VU Overflow Hack" has
    // false here, so it is listed but disabled.
    bool enabled;
};

// Rows appear on the page in this order. The order carries no other meaning, as each fix is stored
// under its key and not its position, so entries can be moved without touching saved settings.
constexpr GameFix kGameFixes[] = {
    {"FPU Multiply Hack", "FpuMulHack", "For a racing game whose cars fall through the track without it.", true},
    {"Use Software Renderer For FMVs", "SoftwareRendererFMVHack", "Needed for some games with complex FMV rendering.", true},
    {"Skip MPEG Hack", "SkipMPEGHack", "Skips videos/FMVs in games to avoid game hanging/freezes.", true},
    {"Preload TLB Hack", "TarvikTlbHack", "To avoid a TLB miss in the one adventure game that needs it.", true},
    {"EE Timing Hack", "EETimingHack",
     "General-purpose timing hack. Known to affect following games: a fighting game and a puzzle game.", true},
    {"Instant DMA Hack", "InstantDMAHack",
     "Good for cache emulation problems. Known to affect following games: a platform game.", true},
    {"OPH Flag Hack", "OPHFlagHack", "Known to affect following games: three role-playing games.", true},
    {"Emulate GIF FIFO", "GIFFIFOHack", "Correct but slower. Known to affect the following games: a racing game.", true},
    {"DMA Busy Hack", "DMABusyHack", "Known to affect following games: a platform game and two action games.", true},
    {"Delay VIF1 Stalls", "VIF1StallHack",
     "For one game's missing shadows and another's hang while loading.", true},
    {"Emulate VIF FIFO", "VIFFIFOHack",
     "Simulate VIF1 FIFO read ahead. Known to affect following games: a racing game and a flight game.", true},
    {"Full VU0 Synchronization", "FullVU0SyncHack", "Forces tight VU0 sync on every COP2 instruction.", true},
    {"VU I Bit Hack", "IbitHack",
     "Avoids constant recompilation in some games. Known to affect the following games: two shooting games.", true},
    {"VU Add Hack", "VuAddSubHack", "For the three games of one studio's racing series.", true},
    {"VU Overflow Hack", "VUOverflowHack", "To check for possible float overflows (a strategy game).", false},
    {"VU Sync", "VUSyncHack", "Run behind. To avoid sync problems when reading or writing VU registers.", true},
    {"VU XGKick Sync", "XgKickHack", "Use accurate timing for VU XGKicks (slower).", true},
    {"Force Blit Internal FPS Detection", "BlitInternalFPSHack",
     "Use alternative method to calculate internal FPS to avoid false readings in some games.", true},
};
// The array takes its size from its entries, so this stops the build when one is added or dropped
// without changing the number here.
static_assert(std::size(kGameFixes) == 18);

} // namespace

// Needs no code per fix: a new one takes a table entry and a new count in the assertion above.
void DrawGameFixesSettingsPage() {
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    // Nothing has been begun yet, so returning here leaves no button list open.
    if (!bsi) return;
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    ImGuiFullscreen::MenuHeading(tr("Game Fixes"), true);
    // Serves as a text row for the warning. The result of the call is ignored, so pressing it
    // triggers nothing on this page.
    ImGuiFullscreen::SelectableMenuButton(
        tr("Game fixes should not be modified unless you are aware of what each option does and the implications of "
           "doing so."),
        false, false, 26.0f, ImGuiFullscreen::LargeFont());
    // Two bools end each call and are easy to mix up. The literal false is the setting's default,
    // so a fix without a stored value is off; fix.enabled only controls the row. For "VU Sync"
    // that gives a default of off in a row that can be switched.
    for (const GameFix& fix : kGameFixes)
        DrawToggleSetting(bsi, IconText(Icons::kAdvanced, fix.label).c_str(), tr(fix.summary), "VizIroz/Gamefixes",
                          fix.key, false, fix.enabled);
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
