// Configuration changes of the entry layer: in place, or by re-creating device and renderer around a
// saved copy of the GS state.
#include "GS/GS/GS.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/GSCapture/GSCapture.h"
#include "GS/Renderers/HW/GSRendererHW/GSRendererHW.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "common/Assertions.h"
#include "common/Console.h"
#include "common/Host.h"

#include <fmt/format.h>

namespace {

// Needs both globals. The renderer drops its cached textures before the device empties its pool.
void purge_caches() {
    g_gs_renderer->PurgeTextureCache(true, true, true);
    g_gs_device->ReleaseWorkTextures();
    g_gs_device->PurgePool();
}

bool is_device_code(u8 code) { return code == 3 || code == 12 || code == 14 || code == 15; }

} // namespace

// Needs a live renderer and device. A lost device replaces the device alone, a renderer switch or
// a new thread count the renderer alone, and a restart option both. A renderer that is replaced
// passes its GS state on through a frozen copy in memory.
bool GSreopen(bool recreate_device, bool recreate_renderer, u8 new_renderer,
              std::optional<const ZamrixConfig::GSOptions*> old_config) {
    LogInfo("Reopening GS with %s device", recreate_device ? "new" : "existing");
    g_gs_renderer->Flush(GSFlushReopen);
    // A renderer that stays must let go of textures made by the device that is about to go. In the
    // other cases cached results can be read back, so that the frozen state includes them.
    if (recreate_device && !recreate_renderer) purge_caches();
    else if (GSConfig.UserHacks_ReadTCOnClose) g_gs_renderer->ReadbackTextureCache();

    // Name and size are taken before EndCapture, which clears the name. The capture cannot run
    // across the change, since its slots hold textures of the old device.
    std::string capture_file;
    std::pair<s32, s32> capture_size{0, 0};
    if (GSCapture::IsCapturing()) {
        capture_file = GSCapture::GetNextCaptureFileName();
        capture_size = GSCapture::GetSize();
        LogInfo("%s", fmt::format("Restarting video capture to {}.", capture_file).c_str());
        GSCapture::EndCapture();
    }

    // Fetched now because the renderer that knows the address may be destroyed below.
    u8* basemem = const_cast<u8*>(g_gs_renderer->RegsMem());
    std::vector<u8> state;
    if (recreate_renderer) {
        GSFreezeData fd;
        // The first call only reports the size, the second fills the buffer of that size. Both
        // come before Destroy, so a failure returns with the old renderer still in place.
        if (g_gs_renderer->Freeze(&fd, true) != 0) {
            LogError("(GSreopen) Failed to get GS freeze size");
            return false;
        }
        state.assign(static_cast<size_t>(fd.size), 0);
        fd.data = state.data();
        if (g_gs_renderer->Freeze(&fd, false) != 0) {
            LogError("(GSreopen) Failed to freeze GS");
            return false;
        }
        g_gs_renderer->Destroy();
        g_gs_renderer.reset();
    }

    if (recreate_device) {
        // The vsync settings are read from the old device before it is destroyed, and handed to
        // the new one.
        const u8 vsync_mode = g_gs_device->GetVSyncMode();
        const bool allow_throttle = g_gs_device->IsPresentThrottleAllowed();
        // The device follows the configured renderer, not new_renderer. A configured 13 names no
        // device and ends up as the preferred one.
        u8 code = static_cast<u8>(GSConfig.Renderer);
        while (!is_device_code(code)) code = GSGetPreferredRenderer();
        GSDestroyDevice(false);
        if (!GSCreateDevice(code, false, vsync_mode, allow_throttle)) {
            ImGuiManager::QueueOSDMessageString("GSReopenFailed",
                                          Host::TranslateStdString("GS", "Failed to reopen, restoring old configuration."),
                                          20.0f);
            // With old options at hand, the second attempt uses their renderer code. Without them
            // it repeats the current configuration once.
            if (old_config) GSConfig = **old_config;
            if (!GSCreateDevice(static_cast<u8>(GSConfig.Renderer), false, vsync_mode, allow_throttle)) {
                ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to reopen GS on old config");
                return false;
            }
        }
    }

    if (recreate_renderer) {
        // The new renderer starts blank; Defrost then gives it the state saved above.
        if (!GSCreateRenderer(new_renderer, basemem)) return false;
        GSFreezeData fd{static_cast<s32>(state.size()), state.data()};
        if (g_gs_renderer->Defrost(&fd) != 0) {
            LogError("(GSreopen) Failed to defrost");
            return false;
        }
    }

    // Comes last because the capture needs both the renderer and the device. An empty name means
    // that none was running.
    if (!capture_file.empty()) g_gs_renderer->BeginCapture(capture_file, capture_size);
    return true;
}

// Works from the most expensive change to the cheapest: restart options rebuild device and
// renderer, thread options rebuild the renderer, the rest is applied in place. The rebuilding
// branches return early, since the new objects start from GSConfig anyway. Without a renderer the
// options are just stored.
void GSUpdateConfig(const ZamrixConfig::GSOptions& new_config) {
    // A full copy, because GSConfig is overwritten next; it feeds the comparisons and serves
    // GSreopen as the configuration to fall back on.
    const ZamrixConfig::GSOptions old_config = GSConfig;
    GSConfig = new_config;
    if (!g_gs_renderer) return;

    if (GSConfig.OsdScale != old_config.OsdScale) ImGuiManager::RequestScaleUpdate();
    if (GSConfig.OsdFontPath != old_config.OsdFontPath) ImGuiManager::ReloadFonts();

    if (!GSConfig.RestartOptionsAreEqual(old_config)) {
        if (!GSreopen(true, true, GSGetRenderer(), &old_config)) ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to do full GS reopen");
        return;
    }
    // Runs before the multipliers are compared. With a limit of 6, going from 6x to 8x is capped
    // to 6x again and does not count as a change.
    GSCheckUpscaleMultiplier();
    if (GSConfig.extrathreads != old_config.extrathreads ||
        GSConfig.extrathreads_height != old_config.extrathreads_height) {
        if (!GSreopen(false, true, GSGetRenderer(), &old_config)) ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to do quick GS reopen");
        return;
    }

    if (GSConfig.UserHacks_DisableRenderFixes != old_config.UserHacks_DisableRenderFixes ||
        GSConfig.upscale_multiplier != old_config.upscale_multiplier ||
        GSConfig.GetSkipCountFunctionId != old_config.GetSkipCountFunctionId ||
        GSConfig.BeforeDrawFunctionId != old_config.BeforeDrawFunctionId ||
        GSConfig.MoveHandlerFunctionId != old_config.MoveHandlerFunctionId)
        g_gs_renderer->ApplyRenderFixes();

    g_gs_renderer->UpdateSettings(old_config);

    const auto& n = GSConfig;
    const auto& o = old_config;
    // These options alter how textures are cached or converted, so entries made under the old
    // values cannot stay. The mipmap option counts only while the hardware renderer is active.
    if ((GSIsHardwareRenderer() && n.hw_mipmap != o.hw_mipmap) || n.texture_preloading != o.texture_preloading ||
        n.paltex != o.paltex || n.preload_frame_with_gs_data != o.preload_frame_with_gs_data ||
        n.UserHacks_CPU_FB_Conversion != o.UserHacks_CPU_FB_Conversion ||
        n.UserHacks_DisableDepthSupport != o.UserHacks_DisableDepthSupport ||
        n.UserHacks_DisablePartialInvalidation != o.UserHacks_DisablePartialInvalidation ||
        n.UserHacks_TextureInsideRt != o.UserHacks_TextureInsideRt || n.TriFilter != o.TriFilter ||
        n.UserHacks_CPUSpriteRenderBW != o.UserHacks_CPUSpriteRenderBW ||
        n.UserHacks_CPUCLUTRender != o.UserHacks_CPUCLUTRender ||
        n.UserHacks_GPUTargetCLUTMode != o.UserHacks_GPUTargetCLUTMode) {
        // Must precede the purge, or results that exist only in the cache would be lost.
        if (n.UserHacks_ReadTCOnClose) g_gs_renderer->ReadbackTextureCache();
        purge_caches();
    }
    if (n.MaxAnisotropy != o.MaxAnisotropy) g_gs_device->ClearSamplerCache();
    if (GSIsHardwareRenderer() && g_texture_cache) g_texture_cache->Replacements().UpdateConfig(o);
    if (n.LoadTextureReplacements != o.LoadTextureReplacements ||
        n.DumpReplaceableTextures != o.DumpReplaceableTextures)
        g_gs_renderer->PurgeTextureCache(true, true, true);
    // Timing is requested only when its display is switched on; the statistics flag is raised for
    // a change in either direction.
    GSApplyGPUOptions(n.OsdShowGPU && !o.OsdShowGPU, n.OsdShowGPUStats != o.OsdShowGPUStats);
}

// The interlace mode is stored even if the kind of renderer stays the same. The device is kept
// across the switch.
void GSSetSoftwareRendering(bool software, u8 interlace_mode) {
    if (!g_gs_renderer) return;
    GSConfig.deinterlace_mode = interlace_mode;
    if (software == !GSIsHardwareRenderer()) return;
    u8 code = 13;
    // If the configuration itself says software, it names no hardware renderer to return to, so 13
    // becomes 255 and then the preferred code.
    if (!software) code = GSConfig.Renderer == 13 ? 255 : static_cast<u8>(GSConfig.Renderer);
    if (code == 255) code = GSGetPreferredRenderer();
    if (!GSreopen(false, true, code, std::nullopt)) ReportAssertionFailure(__FILE__, __LINE__, __func__, "Failed to reopen GS for renderer switch.");
}
