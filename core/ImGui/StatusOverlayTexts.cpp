/*
 * Builds the short texts of the status overlays from values passed in, and keeps no state between
 * calls. Sentences meant for the user pass through tr_format and are formatted at run time, while
 * the setting codes are fixed abbreviations that are not translated. BuildSettingsCodes takes two
 * sets of graphics options, the configured ones inside core and the live ones, and which of them a
 * code uses matters. ShaderCompileText and ShaderCompileAlpha supply the wording and the opacity
 * of the same notice.
 */
#include "core/ImGui/StatusOverlayTexts.h"

#include "common/Host.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace ImGuiOverlays {
namespace {

std::string tr_format(const char* text) { return std::string(Host::TranslateView("ImGuiOverlays", text)); }

// The flags are tested from the highest mode down, so with both fpuOverflow and fpuExtraOverflow
// set the result is 2. vu0_clamp_mode works the same way.
u32 ee_clamp_mode(const ZamrixConfig::RecompilerOptions& r) {
    return r.fpuFullMode ? 3 : r.fpuExtraOverflow ? 2 : r.fpuOverflow ? 1 : 0;
}

u32 vu0_clamp_mode(const ZamrixConfig::RecompilerOptions& r) {
    return r.vu0SignOverflow ? 3 : r.vu0ExtraOverflow ? 2 : r.vu0Overflow ? 1 : 0;
}

} // namespace

std::string StatusIndicatorText(bool paused, float target, const ZamrixConfig::FramerateOptions& fr, bool synced) {
    if (paused) return fmt::format(fmt::runtime(tr_format("{} Paused")), kIconPause);
    // Comes before the other speeds, so a slow or turbo scalar equal to the nominal one shows no
    // icon. The comparisons are exact: a target that differs even slightly from all three scalars
    // ends up with kIconForward.
    if (target == fr.NominalScalar || synced) return {};
    if (target == fr.SlomoScalar) return kIconSlowMotion;
    if (target == fr.TurboScalar) return kIconFastForward;
    return kIconForward;
}

std::string TextureCounterText(bool load, bool dump, int replaced, int dumped) {
    std::string text;
    if (load) text = fmt::format(fmt::runtime(tr_format("{} Replaced: {}")), kIconImages, replaced);
    if (dump) {
        // The separator is added only if the first part is there, so dumping alone does not start
        // with a bar.
        if (!text.empty()) text += " | ";
        text += fmt::format(fmt::runtime(tr_format("{} Dumped: {}")), kIconDownload, dumped);
    }
    return text;
}

std::string BuildSettingsCodes(const ZamrixConfig& core, const ZamrixConfig::GSOptions& live, bool hardware,
                               const PatchCounts& patches) {
    std::string t;
    // Appends all its parts in order if the condition holds. Each code brings its own trailing
    // space, and the last one is removed at the end.
    const auto add = [&t](bool on, auto&&... parts) {
        if (on) (t.append(parts), ...);
    };
    // This part ends in a bar, which is never left dangling because the EER group below is always
    // written.
    if (core.GS.OsdshowPatches && patches.game_db + patches.game + patches.cheats != 0)
        t += fmt::format("DB={} P={} C={} | ", patches.game_db, patches.game, patches.cheats);
    const auto& sh = core.Speedhacks;
    if (sh.EECycleRate != 0) t += fmt::format("CR={} ", sh.EECycleRate);
    if (sh.EECycleSkip != 0) t += fmt::format("CS={} ", sh.EECycleSkip);
    add(sh.fastCDVD, "FCDVD ");
    add(sh.vu1Instant, "IVU ");
    add(sh.vuThread, "VU1Thread ");
    add(core.GS.VsyncEnable, "VSYNC ");
    const auto& rec = core.Cpu.Recompiler;
    t += fmt::format("EER={} EEC={} VUR={} VUC={} VQS={} ", core.Cpu.FPUFPCR.RoundingMode(), ee_clamp_mode(rec),
                     core.Cpu.VU0FPCR.RoundingMode(), vu0_clamp_mode(rec), live.VsyncQueueSize);
    if (hardware) {
        const float ir = live.upscale_multiplier;
        // Whole multipliers are printed without decimals: 3 gives "IR=3" and 1.5 gives "IR=1.50".
        // A fraction up to 0.01 is treated as float noise and dropped.
        if (ir - std::floor(ir) > 0.01f) t += fmt::format("IR={:.2f} ", ir);
        else t += fmt::format("IR={} ", static_cast<int>(ir));
        t += fmt::format("BL={} TPL={} ", live.accurate_blending_unit, live.texture_preloading);
        add(live.paltex, "PLTX ");
        if (live.HWDownloadMode != 0) t += fmt::format("HWDM={} ", live.HWDownloadMode);
        add(live.hw_mipmap, "MM ");
        add(live.HWAccurateAlphaTest, "AAT ");
        add(live.HWAA1, "AA1 ");
        add(live.HWROV, "ROV ");
        add(live.HWROVBarriersVK, "RBVK ");
        // The filter tests read the core section and show the live value; anisotropy the other way round.
        if (core.GS.filter != 2) t += fmt::format("BF={} ", live.filter);
        if (core.GS.TriFilter != -1) t += fmt::format("TF={} ", live.TriFilter);
        if (live.MaxAnisotropy >= 2) t += fmt::format("AF={} ", core.GS.MaxAnisotropy);
        // The value left out is 2, not 0, so a setting of 0 does appear, as "DI=0".
        if (live.dithering_ps2 != 2) t += fmt::format("DI={} ", live.dithering_ps2);
        if (live.UserHacks_HalfPixelOffset != 0) t += fmt::format("HPO={} ", live.UserHacks_HalfPixelOffset);
        // Unlike its neighbours this one tests for greater than 0, so a negative value would stay
        // hidden.
        if (live.UserHacks_round_sprite_offset > 0) t += fmt::format("RS={} ", live.UserHacks_round_sprite_offset);
        if (live.UserHacks_native_scaling != 0) t += fmt::format("NS={} ", live.UserHacks_native_scaling);
        // Either offset is enough to print both, so X = 0 and Y = 8 reads "TCO=0/8". The sprite
        // render level further down differs: it appears only if the bandwidth is not 0.
        if (live.UserHacks_TCOffsetX != 0 || live.UserHacks_TCOffsetY != 0)
            t += fmt::format("TCO={}/{} ", live.UserHacks_TCOffsetX, live.UserHacks_TCOffsetY);
        if (live.UserHacks_CPUSpriteRenderBW != 0)
            t += fmt::format("CSBW={}/{} ", live.UserHacks_CPUSpriteRenderBW, live.UserHacks_CPUSpriteRenderLevel);
        if (live.UserHacks_CPUCLUTRender != 0) t += fmt::format("CCLUT={} ", live.UserHacks_CPUCLUTRender);
        if (live.UserHacks_GPUTargetCLUTMode != 0) t += fmt::format("GCLUT={} ", live.UserHacks_GPUTargetCLUTMode);
        if (live.UserHacks_SkipDraw_Start != 0 || live.UserHacks_SkipDraw_End != 0)
            t += fmt::format("SD={}/{} ", live.UserHacks_SkipDraw_Start, live.UserHacks_SkipDraw_End);
        if (live.UserHacks_TextureInsideRt != 0) t += fmt::format("TexRT={} ", live.UserHacks_TextureInsideRt);
        if (live.UserHacks_Limit24BitDepth != 0) t += fmt::format("LDR={} ", live.UserHacks_Limit24BitDepth);
        if (live.UserHacks_BilinearHack != 0) t += fmt::format("BLU={} ", live.UserHacks_BilinearHack);
        add(live.UserHacks_ForceEvenSpritePosition, "FESP ");
        add(live.UserHacks_NativePaletteDraw, "NPD ");
        add(live.UserHacks_merge_pp_sprite, "MS ");
        add(live.UserHacks_align_sprite_X, "AS ");
        if (live.UserHacks_AutoFlushLevel != 0) t += fmt::format("ATFL={} ", live.UserHacks_AutoFlushLevel);
        add(live.UserHacks_CPU_FB_Conversion, "FBC ");
        add(live.UserHacks_ReadTCOnClose, "RTOC ");
        add(live.UserHacks_DisableDepthSupport, "DDC ");
        add(live.UserHacks_DisablePartialInvalidation, "DPIV ");
        add(live.UserHacks_Disable_Safe_Features, "DSF ");
        add(live.UserHacks_DisableRenderFixes, "DRF ");
        add(live.preload_frame_with_gs_data, "PLFD ");
        add(live.UserHacks_EstimateTextureRegion, "ETR ");
        add(live.UserHacks_DrawBuffering, "DRWB ");
        add(live.HWSpinGPUForReadbacks, "RBSG ");
        add(live.HWSpinCPUForReadbacks, "RBSC ");
    }
    if (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

std::string ShaderCompileText(u32 count, double total_ms) {
    // Fractions are cut off and the result is at least 1, so 0.4 reads as 1ms and 12.9 as 12ms.
    const u64 ms = std::max<u64>(1, static_cast<u64>(total_ms));
    // Singular and plural are two complete sentences, each translated on its own. The numbered
    // arguments let a translation change their order.
    return fmt::format(fmt::runtime(tr_format(count == 1 ? "Compiled {0} shader in {1}ms" : "Compiled {0} shaders in {1}ms")),
                       count, ms);
}

float ShaderCompileAlpha(float since_visible, float since_last_compile) {
    // Rises from 0 to 1 over the first 0.12 s of the notice; 0.06 s gives 0.5.
    const float fade_in = std::min(1.0f, since_visible / 0.12f);
    const float fade_out = 1.0f - since_last_compile / kShaderNoticeSeconds;
    // The two fades are multiplied, so a half-finished fade-in at half of kShaderNoticeSeconds
    // gives 0.25. Beyond that time fade_out is negative, and the clamp turns it into fully
    // transparent.
    return std::clamp(fade_in * fade_out, 0.0f, 1.0f);
}

} // namespace ImGuiOverlays
