// A record's fixes applied to the running configuration: rounding, clamping, speed hacks and game fixes for
// the core, and the GS hardware fixes with their on-screen warnings.
#include "core/GameDatabase/GameDatabase.h"
#include "core/ee/vtlb/Vtlb.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <algorithm>

namespace GameDatabase {
namespace {

using GSOptions = ZamrixConfig::GSOptions;
using Id = GsHardwareFixId;

// Indexed by accurate_blending_unit and by a recommended level, both 0 to 5, so the six names must
// stay in step with the 0 to 5 ranges checked below.
constexpr const char* kBlendLevelNames[] = {"Minimum", "Basic", "Medium", "High", "Full", "Maximum"};

// Records keep ids as plain u32, so the comparison goes through the number; an id outside the enum
// simply equals nothing.
bool is(u32 id, Id fix) { return id == static_cast<u32>(fix); }

// The fixes applied even while the user's manual fixes are on.
bool is_always(u32 id) {
    // An id left out of this list is not applied in manual mode: ApplyGsHardwareFixes then just
    // compares it with the user's option and reports a difference.
    switch (static_cast<Id>(id)) {
    case Id::Mipmap: case Id::PCRTCOffsets: case Id::PCRTCOverscan: case Id::TrilinearFiltering:
    case Id::TexturePreloading: case Id::Deinterlace: case Id::MinimumBlendingLevel: case Id::MaximumBlendingLevel:
    case Id::RecommendedBlendingLevel: case Id::GetSkipCount: case Id::BeforeDraw: case Id::MoveHandler:
        return true;
    default:
        return false;
    }
}

// The fixes whose match also holds at native resolution.
bool is_native(u32 id) {
    // Read by GsFixMatchesSettings alone; it does not stop apply_fix from writing these options at
    // native resolution.
    switch (static_cast<Id>(id)) {
    case Id::AlignSprite: case Id::MergeSprite: case Id::ForceEvenSpritePosition: case Id::BilinearUpscale:
    case Id::NativePaletteDraw: case Id::HalfPixelOffset: case Id::RoundSprite: case Id::NativeScaling:
        return true;
    default:
        return false;
    }
}

// The on/off fixes: the option they set, read and written.
bool flag(const GSOptions& gs, u32 id, bool* out) {
    // out is written only when the answer is true. apply_fix uses that answer purely as a test for
    // an on/off fix, while GsFixMatchesSettings needs the value as well.
    switch (static_cast<Id>(id)) {
    case Id::CPUFramebufferConversion: *out = gs.UserHacks_CPU_FB_Conversion; return true;
    case Id::ReadTCOnClose: *out = gs.UserHacks_ReadTCOnClose; return true;
    case Id::DisableDepthSupport: *out = gs.UserHacks_DisableDepthSupport; return true;
    case Id::PreloadFrameData: *out = gs.preload_frame_with_gs_data; return true;
    case Id::DisablePartialInvalidation: *out = gs.UserHacks_DisablePartialInvalidation; return true;
    case Id::AlignSprite: *out = gs.UserHacks_align_sprite_X; return true;
    case Id::MergeSprite: *out = gs.UserHacks_merge_pp_sprite; return true;
    case Id::Mipmap: *out = gs.hw_mipmap; return true;
    case Id::AccurateAlphaTest: *out = gs.HWAccurateAlphaTest; return true;
    case Id::ForceEvenSpritePosition: *out = gs.UserHacks_ForceEvenSpritePosition; return true;
    case Id::NativePaletteDraw: *out = gs.UserHacks_NativePaletteDraw; return true;
    case Id::EstimateTextureRegion: *out = gs.UserHacks_EstimateTextureRegion; return true;
    case Id::DrawBuffering: *out = gs.UserHacks_DrawBuffering; return true;
    case Id::PCRTCOffsets: *out = gs.pcrtc_offsets; return true;
    case Id::PCRTCOverscan: *out = gs.pcrtc_overscan; return true;
    default: return false;
    }
}

// Must handle the same ids as flag. apply_fix returns right after this call, so an id known to
// flag but absent here would be dropped without any effect.
void set_flag(GSOptions& gs, u32 id, bool on) {
    switch (static_cast<Id>(id)) {
    case Id::CPUFramebufferConversion: gs.UserHacks_CPU_FB_Conversion = on; break;
    case Id::ReadTCOnClose: gs.UserHacks_ReadTCOnClose = on; break;
    case Id::DisableDepthSupport: gs.UserHacks_DisableDepthSupport = on; break;
    case Id::PreloadFrameData: gs.preload_frame_with_gs_data = on; break;
    case Id::DisablePartialInvalidation: gs.UserHacks_DisablePartialInvalidation = on; break;
    case Id::AlignSprite: gs.UserHacks_align_sprite_X = on; break;
    case Id::MergeSprite: gs.UserHacks_merge_pp_sprite = on; break;
    case Id::Mipmap: gs.hw_mipmap = on; break;
    case Id::AccurateAlphaTest: gs.HWAccurateAlphaTest = on; break;
    case Id::ForceEvenSpritePosition: gs.UserHacks_ForceEvenSpritePosition = on; break;
    case Id::NativePaletteDraw: gs.UserHacks_NativePaletteDraw = on; break;
    case Id::EstimateTextureRegion: gs.UserHacks_EstimateTextureRegion = on; break;
    case Id::DrawBuffering: gs.UserHacks_DrawBuffering = on; break;
    case Id::PCRTCOffsets: gs.pcrtc_offsets = on; break;
    case Id::PCRTCOverscan: gs.pcrtc_overscan = on; break;
    default: break;
    }
}

// The stored fixes: the option as a number, and its upper bound (-1: any value, 255: its low byte).
bool stored(const GSOptions& gs, u32 id, s32* out) {
    // These options have different widths and signs; widening them to s32 lets
    // GsFixMatchesSettings compare each with a record's value in one place. Both blending limits
    // read the same option, since they bound one setting from two sides.
    switch (static_cast<Id>(id)) {
    case Id::AutoFlush: *out = gs.UserHacks_AutoFlushLevel; return true;
    case Id::TextureInsideRT: *out = gs.UserHacks_TextureInsideRt; return true;
    case Id::Limit24BitDepth: *out = gs.UserHacks_Limit24BitDepth; return true;
    case Id::BilinearUpscale: *out = gs.UserHacks_BilinearHack; return true;
    case Id::TrilinearFiltering: *out = gs.TriFilter; return true;
    case Id::SkipDrawStart: *out = gs.UserHacks_SkipDraw_Start; return true;
    case Id::SkipDrawEnd: *out = gs.UserHacks_SkipDraw_End; return true;
    case Id::HalfPixelOffset: *out = gs.UserHacks_HalfPixelOffset; return true;
    case Id::RoundSprite: *out = gs.UserHacks_round_sprite_offset; return true;
    case Id::NativeScaling: *out = gs.UserHacks_native_scaling; return true;
    case Id::TexturePreloading: *out = gs.texture_preloading; return true;
    case Id::Deinterlace: *out = gs.deinterlace_mode; return true;
    case Id::CPUSpriteRenderBW: *out = gs.UserHacks_CPUSpriteRenderBW; return true;
    case Id::CPUSpriteRenderLevel: *out = gs.UserHacks_CPUSpriteRenderLevel; return true;
    case Id::CPUCLUTRender: *out = gs.UserHacks_CPUCLUTRender; return true;
    case Id::GPUTargetCLUT: *out = gs.UserHacks_GPUTargetCLUTMode; return true;
    case Id::MinimumBlendingLevel: case Id::MaximumBlendingLevel: *out = gs.accurate_blending_unit; return true;
    default: return false;
    }
}

// Both ends are included, so 0 to 2 accepts three values.
bool in_range(s32 v, s32 lo, s32 hi) { return v >= lo && v <= hi; }

// Below 2 the value decides alone: 0 gives off, 1 gives on. From 2 up, paltex keeps its state, or
// turns on when texture_preloading is 2. Because the current preloading level is read, a
// TexturePreloading fix earlier in the same record can change the result: with paltex off, a level
// lowered from 2 to 1 leaves it off.
bool paltex_rule(const GSOptions& gs, s32 value) {
    return value < 2 ? value != 0 : (gs.paltex || gs.texture_preloading == 2);
}

// Writes one fix into the options: on/off fixes leave through set_flag, the rest through the
// switch. Ids without a case, such as the recommendations, change nothing here. Where a range is
// tested, a value outside it leaves the option as it was.
void apply_fix(GSOptions& gs, u32 id, s32 value) {
    bool on = false;
    if (flag(gs, id, &on)) {
        // Zero and negative values turn the option off, and any positive value turns it on.
        set_flag(gs, id, value > 0);
        return;
    }
    // For options that take the value unchecked but hold one byte: 300 becomes 44, and -1 becomes
    // 255, which the signed cast for RoundSprite turns back into -1.
    const u8 low = static_cast<u8>(value & 0xFF);
    switch (static_cast<Id>(id)) {
    case Id::AutoFlush: if (in_range(value, 0, 2)) gs.UserHacks_AutoFlushLevel = static_cast<u8>(value); break;
    case Id::TextureInsideRT: if (in_range(value, 0, 2)) gs.UserHacks_TextureInsideRt = static_cast<u8>(value); break;
    case Id::Limit24BitDepth: if (in_range(value, 0, 2)) gs.UserHacks_Limit24BitDepth = static_cast<u8>(value); break;
    case Id::BilinearUpscale: if (in_range(value, 0, 2)) gs.UserHacks_BilinearHack = static_cast<u8>(value); break;
    case Id::TrilinearFiltering:
        if (in_range(value, 0, 2)) {
            // Only an option still at -1 takes the record's value. An existing 0 stays without a
            // message, and anything above 0 stays with a warning.
            if (gs.TriFilter == -1)
                gs.TriFilter = static_cast<s8>(value);
            else if (gs.TriFilter > 0)
                LogWarning("GameDB: Game requires trilinear filtering to be disabled.");
        }
        break;
    // Neither skip-draw bound is checked against the other here, because the record may list them
    // in either order; ApplyGsHardwareFixes settles the pair after its loop.
    case Id::SkipDrawStart: gs.UserHacks_SkipDraw_Start = value; break;
    case Id::SkipDrawEnd: gs.UserHacks_SkipDraw_End = value; break;
    case Id::HalfPixelOffset: if (in_range(value, 0, 5)) gs.UserHacks_HalfPixelOffset = static_cast<u8>(value); break;
    case Id::RoundSprite: gs.UserHacks_round_sprite_offset = static_cast<s8>(low); break;
    case Id::NativeScaling: gs.UserHacks_native_scaling = low; break;
    case Id::TexturePreloading:
        // The fix is a ceiling: with a value of 1, an option of 2 drops to 1 while an option of 0
        // stays 0.
        if (in_range(value, 0, 2)) gs.texture_preloading = std::min<u8>(gs.texture_preloading, static_cast<u8>(value));
        break;
    case Id::Deinterlace:
        if (in_range(value, 0, 9)) {
            // Mode 0 is the one state the record may replace; any other mode is kept. This matters
            // because Deinterlace is also applied while manual fixes are on.
            if (gs.deinterlace_mode == 0)
                gs.deinterlace_mode = static_cast<u8>(value);
            else
                LogWarning("GameDB: Game requires different deinterlace mode but it has been overridden by user "
                           "setting.");
        }
        break;
    case Id::CPUSpriteRenderBW: gs.UserHacks_CPUSpriteRenderBW = low; break;
    case Id::CPUSpriteRenderLevel: gs.UserHacks_CPUSpriteRenderLevel = low; break;
    case Id::CPUCLUTRender: gs.UserHacks_CPUCLUTRender = low; break;
    case Id::GPUTargetCLUT: if (in_range(value, 0, 2)) gs.UserHacks_GPUTargetCLUTMode = static_cast<u8>(value); break;
    case Id::GPUPaletteConversion: gs.paltex = paltex_rule(gs, value); break;
    case Id::MinimumBlendingLevel:
        // Raises the level, never lowers it: a minimum of 3 turns 1 into 3 and leaves 4 alone.
        // With a maximum in the same record the later entry wins a conflict: minimum 4 then
        // maximum 2 ends at 2, the reverse order at 4.
        if (in_range(value, 0, 5)) gs.accurate_blending_unit = std::max<u8>(gs.accurate_blending_unit, static_cast<u8>(value));
        break;
    case Id::MaximumBlendingLevel:
        if (in_range(value, 0, 5)) gs.accurate_blending_unit = std::min<u8>(gs.accurate_blending_unit, static_cast<u8>(value));
        break;
    // The three function fixes store just a number, cut to 16 bits; nothing is looked up or called
    // at this point.
    case Id::GetSkipCount: gs.GetSkipCountFunctionId = static_cast<s16>(value); break;
    case Id::BeforeDraw: gs.BeforeDrawFunctionId = static_cast<s16>(value); break;
    case Id::MoveHandler: gs.MoveHandlerFunctionId = static_cast<s16>(value); break;
    default: break;
    }
}

// Shows or removes one recommendation message.
void recommend(bool software, bool met, const char* key, std::string text) {
    // Removing by key also clears a message queued by an earlier call, for instance after the user
    // raised the setting or switched to the software renderer.
    if (software || met)
        ImGuiManager::RemoveKeyedOSDMessage(key);
    else
        ImGuiManager::QueueOSDMessageString(key, text, 10.0f);
}

// Runs after apply_fix for the same entry, so it judges the options as changed by the entries up
// to this one. It changes no option, and ids other than the three recommendations pass through
// without effect.
void recommendations(const GSOptions& gs, u32 id, s32 value, bool software) {
    if (is(id, Id::RecommendedBlendingLevel)) {
        // A level outside 0 to 5 counts as met, which also keeps it from indexing
        // kBlendLevelNames: the text is built only when the recommendation is unmet. A value of 3
        // against an option of 1 reports "Basic" as current and "High" as recommended.
        const bool met = !in_range(value, 0, 5) || value <= gs.accurate_blending_unit;
        const std::string text = met ? std::string() : fmt::format(
            fmt::runtime(Host::TranslateStdString(
                "GameDatabase", "{0} Current Blending Accuracy is {1}.\nRecommended Blending Accuracy for this game is "
                                "{2}.\nYou can adjust the blending level in the per-game settings to improve\ngraphical "
                                "quality, but this will increase system requirements.")),
            "\xef\x87\xbc", kBlendLevelNames[std::min<u32>(gs.accurate_blending_unit, 5)], kBlendLevelNames[value]);
        recommend(software, met, "HWBlendingWarning", text);
    } else if (is(id, Id::RecommendedAccurateAlphaTest)) {
        // Only a value of exactly 1 asks for the option; with any other value the message is
        // removed.
        const bool met = !(value == 1 && !gs.HWAccurateAlphaTest);
        recommend(software, met, "HWAlphaTestWarning",
                  fmt::format(fmt::runtime(Host::TranslateStdString(
                                  "GameDatabase",
                                  "{0} Accurate Alpha Test is currently disabled.\nThis game recommends enabling "
                                  "Accurate Alpha Test.\nYou can enable it in the per-game settings to improve "
                                  "graphical\naccuracy, but this may increase system requirements.")),
                              "\xef\x87\xbc"));
    } else if (is(id, Id::RecommendedHWAA1)) {
        const bool met = !(value == 1 && !gs.HWAA1);
        recommend(software, met, "HWAA1Warning",
                  fmt::format(fmt::runtime(Host::TranslateStdString(
                                  "GameDatabase", "{0} AA1 is currently disabled.\nThis game recommends enabling "
                                                  "AA1.\nYou can enable it in the per-game settings to improve "
                                                  "graphical\naccuracy, but this may increase system requirements.")),
                              "\xef\x87\xbc"));
    }
}

} // namespace

// Used in manual mode to keep fixes the user already has out of the skipped list. Compares without
// changing gs.
bool GameRecord::GsFixMatchesSettings(u32 id, s32 value, const ZamrixConfig::GSOptions& gs) {
    // At a multiplier of 1 or less these fixes count as matched whatever their value, so the user
    // gets no notice about them.
    if (is_native(id) && gs.upscale_multiplier <= 1.0f) return true;
    bool on = false;
    if (flag(gs, id, &on)) return value == (on ? 1 : 0);
    if (is(id, Id::GPUPaletteConversion)) return gs.paltex == paltex_rule(gs, value);
    s32 option = 0;
    if (stored(gs, id, &option)) return option == value;
    // Fixes with no option to compare, such as GetSkipCount, never count as matching.
    return false;
}

// With enabled false the whole record is still walked, but each entry is only logged as skipped
// and config stays unchanged.
void GameRecord::ApplyCoreFixes(ZamrixConfig& config, bool enabled) const {
    if (!enabled) LogWarning("GameDB: Game Fixes are disabled");

    struct Round {
        u8 mode;
        ZamrixConfig::FPControlRegister* reg;
        const char* changing;
        const char* skipping;
    };
    // Each row pairs a mode with the control register it goes to. The format strings must all take
    // a number and then a name, since one call serves every row. A null skipping text means the
    // row is passed over silently when fixes are disabled.
    const Round rounds[] = {
        {ee_round_mode, &config.Cpu.FPUFPCR, "GameDB: Changing EE/FPU roundmode to %d [%s]",
         "GameDB: Skipping changing EE/FPU roundmode to %d [%s]"},
        {ee_div_round_mode, &config.Cpu.FPUDivFPCR, "GameDB: Changing EE/FPU divison roundmode to %d [%s]", nullptr},
        {vu0_round_mode, &config.Cpu.VU0FPCR, "GameDB: Changing VU0 roundmode to %d [%s]",
         "GameDB: Skipping changing VU0 roundmode to %d [%s]"},
        {vu1_round_mode, &config.Cpu.VU1FPCR, "GameDB: Changing VU1 roundmode to %d [%s]",
         "GameDB: Skipping changing VU1 roundmode to %d [%s]"},
    };
    for (const Round& r : rounds) {
        // Modes 0 to 3 are real; kRoundModeUnset is 4, so a field the record left out never
        // reaches RoundModeName or the register.
        if (r.mode >= kRoundModeUnset) continue;
        if (enabled) {
            LogInfo(r.changing, r.mode, RoundModeName(r.mode));
            r.reg->SetRoundingMode(r.mode);
        } else if (r.skipping) {
            LogWarning(r.skipping, r.mode, RoundModeName(r.mode));
        }
    }

    auto& rec = config.Cpu.Recompiler;
    struct Clamp {
        s32 mode;
        const char* unit;
        void (*set)(ZamrixConfig::RecompilerOptions&, s32);
    };
    // Clamp modes are cumulative and each setter writes all three flags of its unit. Mode 2 turns
    // the first two on and the third off, and mode 0 clears all three, which is why unset needs
    // its own value, -1.
    const Clamp clamps[] = {
        {ee_clamp_mode, "EE/FPU",
         [](ZamrixConfig::RecompilerOptions& r, s32 m) {
             r.fpuOverflow = m >= 1, r.fpuExtraOverflow = m >= 2, r.fpuFullMode = m >= 3;
         }},
        {vu0_clamp_mode, "VU0",
         [](ZamrixConfig::RecompilerOptions& r, s32 m) {
             r.vu0Overflow = m >= 1, r.vu0ExtraOverflow = m >= 2, r.vu0SignOverflow = m >= 3;
         }},
        {vu1_clamp_mode, "VU1",
         [](ZamrixConfig::RecompilerOptions& r, s32 m) {
             r.vu1Overflow = m >= 1, r.vu1ExtraOverflow = m >= 2, r.vu1SignOverflow = m >= 3;
         }},
    };
    for (const Clamp& c : clamps) {
        if (c.mode == kClampModeUnset) continue;
        if (enabled) {
            LogInfo("GameDB: Changing %s clamp mode [mode=%d]", c.unit, c.mode);
            c.set(rec, c.mode);
        } else {
            LogWarning("GameDB: Skipping changing %s clamp mode [mode=%d]", c.unit, c.mode);
        }
    }

    for (const auto& [id, value] : speed_hacks) {
        if (enabled) {
            config.Speedhacks.Set(id, value);
            LogInfo("GameDB: Setting Speedhack '%s' to [mode=%d]", SpeedHackName(id), value);
        } else {
            LogWarning("GameDB: Skipping setting Speedhack '%s' to [mode=%d]", SpeedHackName(id), value);
        }
    }

    for (const u32 id : game_fixes) {
        if (enabled) {
            config.Gamefixes.Set(id, true);
            LogInfo("GameDB: Enabled Gamefix: %s", GameFixName(id));
            // Its jumps are translated through the physical page list, which must exist before they run.
            if (id == kGamefixVebrinTlb) VtlbAllocPpmap();
        } else {
            LogWarning("GameDB: Skipping Gamefix: %s", GameFixName(id));
        }
    }
}

// Applies the entries in record order, which matters for fixes that read or bound an option set by
// an earlier one. Manual mode and the renderer are read once, before any option is changed.
void GameRecord::ApplyGsHardwareFixes(ZamrixConfig::GSOptions& gs) const {
    const bool manual = gs.UserHacks;
    const bool software = gs.Renderer == static_cast<s8>(GSRendererType::SW);
    if (manual)
        LogWarning("GameDB: Manual GS hardware renderer fixes are enabled, not using automatic hardware renderer "
                   "fixes from GameDB.");
    std::string skipped;
    for (const auto& [id, value] : gs_hw_fixes) {
        if (manual && !is_always(id)) {
            // Only real differences are reported. The line goes both to the log and to the list
            // shown on screen, where each entry after the first starts on a new line.
            if (!GsFixMatchesSettings(id, value, gs)) {
                LogWarning("GameDB: Skipping GS Hardware Fix: %s to [mode=%d]", GsHardwareFixName(id), value);
                skipped += fmt::format("{} {} = {}", skipped.empty() ? "  " : "\n  ", GsHardwareFixName(id), value);
            }
            continue;
        }
        apply_fix(gs, id, value);
        recommendations(gs, id, value, software);
        LogInfo("GameDB: Enabled GS Hardware Fix: %s to [mode=%d]", GsHardwareFixName(id), value);
    }
    // Keeps the end from lying before the start, whatever order or subset of the two was set:
    // start 3 with end 1 gives end 3. It also runs over values the user set by hand.
    gs.UserHacks_SkipDraw_End = std::max(gs.UserHacks_SkipDraw_Start, gs.UserHacks_SkipDraw_End);
    // The notice needs a hardware renderer and at least one skipped fix; otherwise one left from
    // an earlier call is taken down.
    if (!software && !skipped.empty()) {
        ImGuiManager::QueueOSDMessageString(
            "HWFixesWarning",
            fmt::format("\xee\x8b\x8a {}\n{}",
                        Host::TranslateStdString("GameDatabase", "Manual GS hardware renderer fixes are enabled, "
                                                                 "automatic fixes were not applied:"),
                        skipped),
            15.0f);
    } else {
        ImGuiManager::RemoveKeyedOSDMessage("HWFixesWarning");
    }
}

} // namespace GameDatabase
