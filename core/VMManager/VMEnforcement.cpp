// What every read of the core settings passes through: the patches' overrides, hardcore mode's limits, the
// GS hacks that do not apply, the game database's fixes, and the on-screen lists of settings that break
// games or cost speed.
#include "core/VMManager/VMEnforcement.h"

#include "core/GameDatabase/GameDatabase.h"
#include "core/Patch/Patch.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Host.h"
#include "common/SettingsWrapper.h"

#include <fmt/format.h>

#include <atomic>

namespace {

// A three-byte sequence led by 0xEF, the form that LogUnsafeSettingsToConsole replaces with a text
// tag.
constexpr const char* kWarn = "\xef\x81\xaa";     // U+F06A
// Led by 0xE2, so the console copy keeps it as it is.
constexpr const char* kCpuIcon = "\xe2\x8d\x9e";  // U+235E
constexpr u32 kRoundChop = 3;

std::string tr(const char* text) { return Host::TranslateStdString("VMManager", text); }

// Works on the loaded configuration, not on the settings store, so the user's own choices are not
// rewritten here.
void apply_hardcore_limits(ZamrixConfig& c) {
    for (float* s : {&c.Framerate.NominalScalar, &c.Framerate.TurboScalar, &c.Framerate.SlomoScalar}) {
        // Raises slow motion to full speed: 0.5 becomes 1.0, while 2.0 stays. Zero and negative
        // values are not slowdowns in this sense and pass through.
        if (*s > 0.0f && *s < 1.0f) *s = 1.0f;
    }
    // The message is tied to cheats being on, so a configuration without them produces none.
    if (c.EnableCheats) {
        ImGuiManager::QueueOSDMessage("ChallengeDisableCheats", "\xef\x81\xb1",
                                      tr("Cheats have been disabled due to achievements hardcore mode."), 10.0f);
        c.EnableCheats = false;
    }
    c.EnableRecordingTools = false;
    c.EnableRemoteAccess = false;
    c.GS.FramerateNTSC = 59.94f;
    c.GS.FrameratePAL = 50.0f;
    // Removes underclocking and keeps overclocking: -2 becomes 0, and 3 stays 3.
    if (c.Speedhacks.EECycleRate < 1) c.Speedhacks.EECycleRate = 0;
    c.Speedhacks.EECycleSkip = 0;
}

// The graphics-API row is shown once per process.
std::atomic<bool> g_api_warned{false};

// Exactly the first of three clamping flags set: the default mode.
bool clamp_default(bool first, bool second, bool third) { return first && !second && !third; }

// The key ties the list to one on-screen message. An empty list removes that message, so a warning
// disappears once its setting has been corrected.
void show_list(const char* key, std::string text) {
    if (text.empty()) {
        ImGuiManager::RemoveKeyedOSDMessage(key);
        return;
    }
    // Drops the newline that AppendWarningLine puts after every row; the check above guarantees
    // there is a character to drop.
    text.pop_back();
    VMManager::LogUnsafeSettingsToConsole(text);
    ImGuiManager::QueueOSDMessageString(key, text, 10.0f);
}

} // namespace

// The order is the rule here. Each step edits what the earlier ones left in EmuConfig, so the
// hardcore limits come after the patch overrides, and a patch cannot lift them. The masks follow,
// because they work on the final set of GS options. The game database is not consulted here;
// ApplyGameFixes does that.
void VMManager::LoadCoreSettings(SettingsInterface& si) {
    SettingsLoadWrapper wrapper(si);
    EmuConfig.LoadSave(wrapper);
    Patch::ApplySettingOverrides();
    if (VMAchievements::IsHardcoreModeActive()) apply_hardcore_limits(EmuConfig);
    EmuConfig.GS.MaskUserHacks();
    EmuConfig.GS.MaskUpscalingHacks();
    if (GSDumpReplayer::IsReplayingDump()) EmuConfig.Speedhacks.vuThread = false;
}

void VMManager::ApplyGameFixes() {
    const bool replaying = GSDumpReplayer::IsReplayingDump();
    // Before the ELF executes, the game's own fixes are held back and the boot gets this fixed
    // pair. A dump replay does not wait for an ELF and goes straight to the lookup.
    if ((GetElfCRC() == 0 || !HasElfStarted()) && !replaying) {
        EmuConfig.Gamefixes.Set(6, true); // InstantDMAHack
        EmuConfig.GS.UserHacks = false;
        return;
    }
    const GameDatabase::GameRecord* game = GameDatabase::LookupSerial(GetDiscSerial());
    // A serial without a record leaves the configuration as it was loaded.
    if (!game) return;
    // The user's game-fix switch is handed along with the configuration, while the GS fixes below
    // are called without it.
    game->ApplyCoreFixes(EmuConfig, EmuConfig.EnableGameFixes);
    game->ApplyGsHardwareFixes(EmuConfig.GS);
    // Masked a second time, because the database has just written to the GS options after
    // LoadCoreSettings masked them.
    EmuConfig.GS.MaskUpscalingHacks();
}

// One row is icon, space, text and newline. show_list relies on the closing newline, and the
// console copy on the icon's bytes.
void VMManager::AppendWarningLine(std::string& list, const char* icon, std::string_view text) {
    list += icon;
    list += ' ';
    list += text;
    list += '\n';
}

void VMManager::LogUnsafeSettingsToConsole(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); i++) {
        // The cast matters where char is signed: there the byte reads as -17 and would not equal
        // 0xEF. The length check makes sure a whole three-byte sequence is present.
        if (static_cast<u8>(text[i]) == 0xEF && i + 2 < text.size()) {
            out += "[Unsafe Settings]";
            // Two here and one from the loop step over all three bytes, so an icon followed by "
            // Text" comes out as "[Unsafe Settings] Text".
            i += 2;
            continue;
        }
        out += text[i];
    }
    // The text is passed as an argument, not as the format, since a dump folder's name in it may
    // contain a percent sign.
    LogWarning("%s", out.c_str());
}

void VMManager::WarnAboutUnsafeSettings() {
    const ZamrixConfig& c = EmuConfig;
    // Returns before show_list, so lists already on screen are not removed here and run out their
    // time.
    if (!c.WarnAboutUnsafeSettings) return;
    const auto& gs = c.GS;
    const auto& rec = c.Cpu.Recompiler;
    std::string unsafe;
    // The English text is the translation key, so a reworded row no longer finds its translation.
    const auto add = [&unsafe](const char* icon, const char* text) { AppendWarningLine(unsafe, icon, tr(text)); };
    if (c.Speedhacks.fastCDVD) add("\xef\x94\x9f", "Fast CDVD is enabled, this may break games.");
    if (c.Speedhacks.EECycleRate != 0 || c.Speedhacks.EECycleSkip != 0)
        add("\xef\x98\xaa", "Cycle rate/skip is not at default, this may crash or make games run too slow.");
    // The rows in this block concern the hardware renderers and are skipped for the software one.
    // The dump and texture filter rows further down apply to both.
    if (gs.Renderer != static_cast<s8>(GSRendererType::SW)) {
        if (gs.upscale_multiplier < 1.0f)
            add("\xef\x89\xac", "Upscale multiplier is below native, this will break rendering.");
        if (gs.TriFilter != -1)
            add("\xef\xa0\x95", "Trilinear filtering is not set to automatic. This may break rendering in some games.");
        if (gs.accurate_blending_unit == 0)
            add("\xef\x87\xbc", "Blending Accuracy is below Basic, this may break effects in some games.");
        // Values 0 and 1 give no row; 2 and above do.
        if (gs.HWDownloadMode >= 2)
            add("\xef\x80\x99",
                "Hardware Download Mode is not set to Accurate, this may break rendering in some games.");
        if (gs.paltex) add(kWarn, "GPU Palette Conversion is enabled, this may reduce performance.");
        if (gs.texture_preloading != 2) add(kWarn, "Texture Preloading is not Full, this may reduce performance.");
        if (gs.UserHacks_EstimateTextureRegion)
            add(kWarn, "Estimate texture region is enabled, this may reduce performance.");
        if (gs.UserHacks_DrawBuffering) add(kWarn, "Draw Buffering is enabled, this may result in graphical errors.");
        if (gs.DumpReplaceableTextures)
            add(kWarn, "Texture dumping is enabled, this will continually dump textures to disk.");
        if (!gs.hw_mipmap) add("\xef\x8c\x82", "Mipmapping is disabled. This may break rendering in some games.");
        if (gs.HWAccurateAlphaTest) add("\xef\x8c\x82", "Accurate Alpha Test is enabled, this may reduce performance.");
        if (gs.HWAA1) add(kWarn, "AA1 is enabled, this may severely degrade performance.");
        if (gs.DepthFeedbackMode != 1)
            add("\xef\x8c\x82", "Overriding default depth feedback mode, this may break rendering in some games.");
        if (gs.UseDebugDevice) add("\xef\x86\x88", "Debug device is enabled. This will massively reduce performance.");
        // Just the two ends are reported: 3 and 0 each have their own row, and 1 and 2 pass
        // without one.
        if (gs.dithering_ps2 == 3)
            add("\xef\x89\xac", "Dithering is set to Force 32 bit. This will break rendering in some games.");
        else if (gs.dithering_ps2 == 0)
            add("\xef\x89\xac", "Dithering is disabled. This will cause color banding in some games.");
        if (gs.IntegerScaling) add("\xef\x89\xac", "Integer scaling is enabled. This may shrink the image.");
        // The renderer is tested first, so an automatic choice does not use up the single showing.
        // Because the list is rebuilt on each call, the row is missing from the second list
        // onwards.
        if (gs.Renderer != -1 && !g_api_warned.exchange(true))
            add(kWarn, "Graphics API is not set to Automatic. This may cause performance problems and graphical issues.");
    }
    if (gs.DumpGSData) {
        const std::string& folder =
            gs.Renderer == static_cast<s8>(GSRendererType::SW) ? gs.SWDumpDirectory : gs.HWDumpDirectory;
        // Bypasses add because the folder has to be formatted in after translation; add would look
        // up the finished sentence as a key.
        AppendWarningLine(unsafe, "\xef\x97\xbd", fmt::format(fmt::runtime(tr("Dumping draw data to {}.")), folder));
    }
    if (gs.filter != 2)
        add("\xef\x82\xb0", "Texture filtering is not set to Bilinear (PS2). This will break rendering in some games.");
    if (c.Cpu.FPUFPCR.RoundingMode() != kRoundChop)
        add(kCpuIcon, "EE FPU Round Mode is not set to default, this may break some games.");
    // The default is the first flag alone. No flags set gives a row, and so do the first and
    // second together.
    if (!clamp_default(rec.fpuOverflow, rec.fpuExtraOverflow, rec.fpuFullMode))
        add(kCpuIcon, "EE FPU Clamp Mode is not set to default, this may break some games.");
    if (c.Cpu.VU0FPCR.RoundingMode() != kRoundChop)
        add(kCpuIcon, "VU0 Round Mode is not set to default, this may break some games.");
    if (c.Cpu.VU1FPCR.RoundingMode() != kRoundChop)
        add(kCpuIcon, "VU1 Round Mode is not set to default, this may break some games.");
    // Both vector units share one row, so a change in either or both shows it once.
    if (!clamp_default(rec.vu0Overflow, rec.vu0ExtraOverflow, rec.vu0SignOverflow) ||
        !clamp_default(rec.vu1Overflow, rec.vu1ExtraOverflow, rec.vu1SignOverflow))
        add(kCpuIcon, "VU Clamp Mode is not set to default, this may break some games.");
    if (c.Cpu.ExtraMemory)
        add(kCpuIcon, "Extended RAM is enabled. Compatibility with some games may be affected.");
    if (!c.EnableGameFixes)
        add("\xef\x84\x9b", "Game Fixes are not enabled. Compatibility with some games may be affected.");
    if (!c.EnablePatches)
        add("\xef\x84\x9b", "Compatibility Patches are not enabled. Compatibility with some games may be affected.");
    // Exact comparison works because the value is held against the same float literal that
    // apply_hardcore_limits writes; 59.94 gives no row, 60 does.
    if (gs.FramerateNTSC != 59.94f) add("\xef\x89\xac", "Frame rate for NTSC is not default. This may break some games.");
    if (gs.FrameratePAL != 50.0f) add("\xef\x89\xac", "Frame rate for PAL is not default. This may break some games.");

    std::string slow;
    // A second list with its own key, so speed warnings come and go independently of the ones
    // about broken games.
    const auto perf = [&slow](const char* text) { AppendWarningLine(slow, kWarn, tr(text)); };
    if (!rec.EnableEE) perf("EE Recompiler is not enabled, this will significantly reduce performance.");
    if (!rec.EnableVU0) perf("VU0 Recompiler is not enabled, this will significantly reduce performance.");
    if (!rec.EnableVU1) perf("VU1 Recompiler is not enabled, this will significantly reduce performance.");
    if (!rec.EnableIOP) perf("IOP Recompiler is not enabled, this will significantly reduce performance.");
    if (rec.EnableEECache) perf("EE Cache is enabled, this will significantly reduce performance.");
    if (!c.Speedhacks.WaitLoop) perf("EE Wait Loop Detection is not enabled, this may reduce performance.");
    if (!c.Speedhacks.IntcStat) perf("INTC Spin Detection is not enabled, this may reduce performance.");
    if (!rec.EnableFastmem) perf("Fastmem is not enabled, this will reduce performance.");
    if (!c.Speedhacks.vu1Instant) perf("Instant VU1 is disabled, this may reduce performance.");
    if (!c.Speedhacks.vuFlagHack) perf("VU Flag Hack is not enabled, this may reduce performance.");

    // Both calls are made even for empty lists, since that is how an outdated message is taken
    // down.
    show_list("unsafe_settings_warning", std::move(unsafe));
    show_list("performance_settings_warning", std::move(slow));
}
