// The advanced page: the switch that shows the advanced options of every page, logging, and behind that
// switch the CPU, VU and IOP options, compatibility, save-state compression, graphics debugging and the
// remote-access interface.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/SettingsInterface.h"

namespace FullscreenUI {
namespace {

// Draws the advanced page straight from the settings store being edited, so the rows need no state
// between frames. Each row reads its value through a shared drawing helper, which is also given
// the section, key and default to use. Two local lambdas, toggle and list, fill in the arguments
// that repeat, while clamping modes, the IOP recompiler row and the port stepper call their
// helpers directly. The flow runs top to bottom and has one early exit: with the advanced switch
// off, it closes the list after the basic logging rows.
const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// The order matters: the rows using this table pass 3 as their default, which counts from zero to
// the entry marked "(Default)". Inserting or moving an entry means changing those numbers too.
constexpr const char* kRoundingModes[] = {"Nearest", "Negative", "Positive", "Chop/Zero (Default)"};
// Holds the same four modes as the table above, but the division row defaults to 0, so the
// "(Default)" mark sits on the first entry. That is why the two tables are not shared.
constexpr const char* kDivRoundingModes[] = {"Nearest (Default)", "Negative", "Positive", "Chop/Zero"};
// The save-state row passes 2 as its default, which is "Zstandard" in this order.
constexpr const char* kCompressionMethods[] = {"Uncompressed", "Deflate", "Zstandard"};
// The default passed with this table is 1, the "Medium (Recommended)" entry.
constexpr const char* kCompressionLevels[] = {"Low (Fast)", "Medium (Recommended)", "High",
                                              "Very High (Slow, Not Recommended)"};

// Kept as untranslated English, because the translation lookup happens when a row is drawn. The
// list lambda does it for its callers; code that calls a drawing helper directly has to wrap the
// text in tr itself.
constexpr const char* kRoundingHelp =
    "Determines how the results of floating-point operations are rounded. Some games need specific settings.";
constexpr const char* kClampingHelp =
    "Determines how out-of-range floating point numbers are handled. Some games need specific settings.";
constexpr const char* kVURecompilerHelp = "New Vector Unit recompiler with much improved compatibility. Recommended.";

} // namespace

void DrawAdvancedSettingsPage() {
    using ImGuiFullscreen::MenuHeading;
    // With no store to edit the page draws nothing. The check comes before the button list is
    // begun, so this return has nothing to close.
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    // Read once, from the global settings: a change made below shows from the next frame.
    bool show_advanced = false;
    // The flag comes from the base layer even while a game's settings are edited, so one global
    // choice governs both views. If there is no base layer or no stored key, it stays false and
    // the advanced rows stay hidden.
    if (SettingsInterface* base = Host::GetBaseSettingsLayer()) base->GetBoolValue("UI", "ShowAdvancedSettings", &show_advanced);

    const auto L = [](const char* icon, const char* text) { return IconText(icon, text); };
    // Labels and summaries go in as plain English: IconText builds the label and tr looks up the
    // summary. The string IconText returns is a temporary that lives only until the helper call
    // ends, which is long enough because its pointer is used within that call.
    const auto toggle = [&](const char* icon, const char* label, const char* summary, const char* section,
                            const char* key, bool def, bool enabled = true) {
        DrawToggleSetting(bsi, L(icon, label).c_str(), tr(summary), section, key, def, enabled);
    };
    // The default is a number that goes with the order of the options table, and count has to be
    // that table's real length, hence std::size at each call.
    const auto list = [&](const char* icon, const char* label, const char* summary, const char* section, const char* key,
                          int def, const char* const* options, size_t count) {
        DrawIntListSetting(bsi, L(icon, label).c_str(), tr(summary), section, key, def, options, count, true, 0);
    };

    // From here on, every way out of the function has to pass through EndMenuButtonList. There are
    // two: the early return for hidden options and the end of the page.
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    // The switch is offered for the global settings only, since the flag is read from the base
    // layer and a per-game value would have no effect on this page.
    if (!game)
        toggle(Icons::kWarning, "Show Advanced Settings",
               "Changing these options may cause games to become non-functional. Modify at your own risk: unsupported "
               "configurations may break games.",
               "UI", "ShowAdvancedSettings", false);

    MenuHeading(tr("Logging"), true);
    toggle(Icons::kFile, "System Console", "Writes log messages to the system console (console window/standard output).",
           "Logging", "EnableSystemConsole", false);
    toggle(Icons::kFile, "File Logging", "Writes log messages to core.log.", "Logging", "EnableFileLogging", true);
    toggle(Icons::kFile, "Verbose Logging", "Writes dev log messages to log sinks.", "Logging", "EnableVerbose", false);
    // The rows above this point are shown to everyone, those below only with the switch on. Hiding
    // a row merely skips drawing it: nothing is deleted, so an advanced value stored earlier stays
    // in the store. A new row's place relative to this test decides who sees it.
    if (!show_advanced) {
        ImGuiFullscreen::EndMenuButtonList();
        return;
    }
    toggle(Icons::kClock, "Log Timestamps", "Writes timestamps alongside log messages.", "Logging", "EnableTimestamps", true);
    toggle(Icons::kFile, "EE Console", "Writes debug messages from the game's EE code to the console.", "Logging",
           "EnableEEConsole", true);
    toggle(Icons::kFile, "IOP Console", "Writes debug messages from the game's IOP code to the console.", "Logging",
           "EnableIOPConsole", true);
    // This key lives in the "VizIroz" section, unlike the other rows under the logging heading.
    // Section and key name the stored value, so making it match its neighbours would leave
    // existing values unread.
    toggle(Icons::kDisc, "CDVD Verbose Reads", "Logs disc reads from games.", "VizIroz", "CdvdVerboseReads", false);

    MenuHeading(tr("Emotion Engine"), true);
    list(Icons::kMicrochip, "Rounding Mode", kRoundingHelp, "VizIroz/CPU", "FPU.Roundmode", 3, kRoundingModes,
         std::size(kRoundingModes));
    list(Icons::kMicrochip, "Division Rounding Mode",
         "Determines how the results of floating-point division is rounded. Some games need specific settings.",
         "VizIroz/CPU", "FPUDiv.Roundmode", 0, kDivRoundingModes, std::size(kDivRoundingModes));
    // The last argument picks the unit whose clamping mode is edited: -1 for the EE here, then 0
    // for VU0 and 1 for VU1 below. The helper takes no section or key from the page.
    DrawClampingModeSetting(bsi, L(Icons::kMicrochip, "Clamping Mode").c_str(), tr(kClampingHelp), -1);
    toggle(Icons::kMicrochip, "Enable Recompiler",
           "Performs just-in-time binary translation of 64-bit MIPS-IV machine code to native code.",
           "VizIroz/CPU/Recompiler", "EnableEE", true);
    toggle(Icons::kMicrochip, "Enable Cache (Slow)", "Enables simulation of the EE's cache. Slow.", "VizIroz/CPU/Recompiler",
           "EnableEECache", false);
    toggle(Icons::kSpeed, "INTC Spin Detection", "Huge speedup for some games, with almost no compatibility side effects.",
           "VizIroz/Speedhacks", "IntcStat", true);
    toggle(Icons::kSpeed, "Wait Loop Detection", "Moderate speedup for some games, with no known side effects.",
           "VizIroz/Speedhacks", "WaitLoop", true);
    toggle(Icons::kSpeed, "Enable Fast Memory Access",
           "Uses backpatching to avoid register flushing on every memory access.", "VizIroz/CPU/Recompiler",
           "EnableFastmem", true);
    toggle(Icons::kWarning, "Pause On TLB Miss",
           "Pauses the virtual machine when a TLB miss occurs, instead of ignoring it and continuing.",
           "VizIroz/CPU/Recompiler", "PauseOnTLBMiss", false);
    toggle(Icons::kMicrochip, "Enable Extended RAM (Dev Console)",
           "Exposes additional memory to the virtual machine, expanding the EE and IOP memory to 128MB and 8MB "
           "respectively.",
           "VizIroz/CPU", "ExtraMemory", false);

    MenuHeading(tr("Vector Units"), true);
    list(Icons::kMicrochip, "VU0 Rounding Mode", kRoundingHelp, "VizIroz/CPU", "VU0.Roundmode", 3, kRoundingModes,
         std::size(kRoundingModes));
    DrawClampingModeSetting(bsi, L(Icons::kMicrochip, "VU0 Clamping Mode").c_str(), tr(kClampingHelp), 0);
    list(Icons::kMicrochip, "VU1 Rounding Mode", kRoundingHelp, "VizIroz/CPU", "VU1.Roundmode", 3, kRoundingModes,
         std::size(kRoundingModes));
    DrawClampingModeSetting(bsi, L(Icons::kMicrochip, "VU1 Clamping Mode").c_str(), tr(kClampingHelp), 1);
    toggle(Icons::kMicrochip, "Enable VU0 Recompiler (Micro Mode)", kVURecompilerHelp, "VizIroz/CPU/Recompiler",
           "EnableVU0", true);
    toggle(Icons::kMicrochip, "Enable VU1 Recompiler", kVURecompilerHelp, "VizIroz/CPU/Recompiler", "EnableVU1", true);
    toggle(Icons::kSpeed, "VU Flag Hack", "Good speedup and high compatibility, may cause graphical errors.",
           "VizIroz/Speedhacks", "vuFlagHack", true);
    toggle(Icons::kSpeed, "Enable Instant VU1",
           "Runs VU1 instantly. Provides a modest speed improvement in most games. Safe for most games, but a few games "
           "may exhibit graphical errors.",
           "VizIroz/Speedhacks", "vu1Instant", true);

    MenuHeading(tr("I/O Processor"), true);
    // The same label as the EE's row: an identifier of its own keeps the two rows apart.
    DrawToggleSetting(bsi, (L(Icons::kMicrochip, "Enable Recompiler") + "##iop").c_str(),
                      tr("Performs just-in-time binary translation of 32-bit MIPS-I machine code to native code."),
                      "VizIroz/CPU/Recompiler", "EnableIOP", true);

    MenuHeading(tr("Compatibility"), true);
    toggle(Icons::kAdvanced, "Enable Game Fixes",
           "Automatically loads and applies fixes to known problematic games on game start.", "VizIroz",
           "EnableGameFixes", true);
    toggle(Icons::kPatches, "Enable Compatibility Patches",
           "Automatically loads and applies compatibility patches to known problematic games.", "VizIroz",
           "EnablePatches", true);

    MenuHeading(tr("Save State Management"), true);
    // Method and level are two separate keys, and the level row stays available whichever method
    // is chosen, "Uncompressed" included.
    list(Icons::kFile, "Compression Method", "Sets the compression algorithm for savestate.", "VizIroz",
         "SavestateCompressionType", 2, kCompressionMethods, std::size(kCompressionMethods));
    list(Icons::kFile, "Compression Level", "Sets the compression level for savestate.", "VizIroz",
         "SavestateCompressionRatio", 1, kCompressionLevels, std::size(kCompressionLevels));

    MenuHeading(tr("Graphics"), true);
    toggle(Icons::kGraphics, "Use Debug Device", "Enables API-level validation of graphics commands.", "VizIroz/GS",
           "UseDebugDevice", false);
    toggle(Icons::kGraphics, "Use Debug Blend", "Forces SW blending and disables several optimizations.", "VizIroz/GS",
           "UseDebugBlend", false);

    MenuHeading(tr("Remote Access Settings"), true);
    toggle(Icons::kNetwork, "Enable Remote Access",
           "Enables the remote-access Inter-Process Communication system, allowing external programs to interact with "
           "the emulator.",
           "VizIroz", "EnableRemoteAccess", false);
    // The fallback of false has to equal the default of the switch above. Otherwise, with no
    // stored value, the switch and the enabled state of the slot row would disagree.
    const bool remote = GetEffectiveBoolSetting(bsi, "VizIroz", "EnableRemoteAccess", false);
    // Steps by 1 between 1024 and 65535, the largest value a 16-bit port number can hold, starting
    // from 28100 when nothing is stored. With remote access off the row is still drawn, but
    // disabled.
    DrawIntStepperSetting(bsi, L(Icons::kNetwork, "Remote Access Slot").c_str(),
                          tr("The network port slot used for remote-access IPC connections."), "VizIroz",
                          "RemoteAccessSlot", 28100, 1024, 65535, 1, "%d", remote);

    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
