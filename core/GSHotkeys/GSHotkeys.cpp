/*
 * Runs the graphics hotkeys: a table maps each name to a handler that takes the key state.
 * Handlers act when that state is 0, the release, except the multi frame dump, which uses both
 * ends of the key press. Option keys change the configured settings in EmuConfig and then either
 * have MTGS apply them or queue a copy into GSConfig, the live options. Work on the renderer from
 * the handlers is mostly queued to the GS thread, where the renderer pointer is tested before use.
 * The name lookups at the end turn option values into the text shown on screen.
 */
#include "core/GSHotkeys/GSHotkeys.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/GSCapture/GSCapture.h"
#include "common/Host.h"
#include "core/MTGS/MTGS.h"

#include <algorithm>
#include <cstring>
#include <fmt/format.h>

namespace GSHotkeys {
namespace {

// Indexed by the option's value. The ten entries must agree with the count in cycle_interlace and
// the bound in DeinterlaceModeName; a new mode means changing all three.
constexpr const char* kDeinterlace[] = {"Automatic", "Off", "Weave (Top Field First)", "Weave (Bottom Field First)",
                                        "Bob (Top Field First)", "Bob (Bottom Field First)", "Blend (Top Field First)",
                                        "Blend (Bottom Field First)", "Adaptive (Top Field First)",
                                        "Adaptive (Bottom Field First)"};
constexpr const char* kTVShaders[] = {"None (Default)",    "Scanline Filter", "Diagonal Filter",
                                      "Triangular Filter", "Wave Filter",     "CRT Shadow Mask",
                                      "4x Supersampling",  "Nx Supersampling"};
constexpr const char* kBlending[] = {"Minimum", "Basic", "Medium", "High", "Full", "Maximum"};
constexpr const char* kAspect[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7"};

void message(const char* key, const std::string& text, float seconds) { ImGuiManager::QueueOSDMessageString(key, text, seconds); }

std::string tr(const char* context, const char* text) { return Host::TranslateStdString(context, text); }

// The format string is known only after translation, so fmt checks it at run time. A translation
// must keep to the placeholders the arguments can fill, since fmt throws on a bad format.
std::string trf(const char* context, const char* text, const auto&... args) {
    return fmt::format(fmt::runtime(tr(context, text)), args...);
}

ZamrixConfig::GSOptions& configured() { return EmuConfig.GS; }

void screenshot(s32 pressed) {
    // The second argument tells the snapshot keys apart: 0 here, 1 for a single frame dump, -1 for
    // a dump that goes on until EndDumpFrames.
    if (pressed == 0) MTGS::RunOnGSThread([] { GSQueueSnapshot(std::string(), 0); });
}

void toggle_video_capture(s32 pressed) {
    if (pressed != 0) return;
    // Whether to start or stop is decided on the GS thread, after the work already queued there,
    // not at the moment the key is handled.
    MTGS::RunOnGSThread([] {
        if (GSCapture::IsCapturing()) {
            GSCapture::EndCapture();
            return;
        }
        if (!g_gs_renderer) return;
        // The container setting doubles as the file extension: "mp4" gives "capture.mp4".
        const std::string name = fmt::format("{}.{}", "capture", GSConfig.CaptureContainer);
        // No size: the renderer takes its output size or the configured one by VideoCaptureAutoResolution.
        g_gs_renderer->BeginCapture(name, {0, 0});
    });
    MTGS::WaitGS(false);
}

void dump_single_frame(s32 pressed) {
    if (pressed == 0) MTGS::RunOnGSThread([] { GSQueueSnapshot(std::string(), 1); });
}

// Called for both ends of the key press: a value above 0 starts the dump, anything else ends it.
// An early return for one of the two states, as in the other handlers, would break this pairing.
void dump_multi_frame(s32 pressed) {
    if (pressed > 0) MTGS::RunOnGSThread([] { GSQueueSnapshot(std::string(), -1); });
    else MTGS::RunOnGSThread([] {
        if (g_gs_renderer) g_gs_renderer->EndDumpFrames();
    });
}

void toggle_software(s32 pressed) {
    if (pressed == 0) MTGS::ToggleSoftwareRendering();
}

void increase_upscale(s32 pressed) {
    if (pressed == 0) GSChangeUpscaleMultiplier(1);
}

void decrease_upscale(s32 pressed) {
    if (pressed == 0) GSChangeUpscaleMultiplier(-1);
}

void toggle_osd(s32 pressed) {
    if (pressed != 0) return;
    // Only the live options change. The configured ones serve as the reference for what may be
    // switched and as the source for restoring the positions.
    MTGS::RunOnGSThread([] {
        const auto& c = EmuConfig.GS;
        auto& g = GSConfig;
        // Flags the configuration leaves off stay as they are.
        if (c.OsdShowSettings) g.OsdShowSettings = !g.OsdShowSettings;
        if (c.OsdshowPatches) g.OsdshowPatches = !g.OsdshowPatches;
        if (c.OsdShowInputs) g.OsdShowInputs = !g.OsdShowInputs;
        if (c.OsdShowVideoCapture) g.OsdShowVideoCapture = !g.OsdShowVideoCapture;
        if (c.OsdShowInputRec) g.OsdShowInputRec = !g.OsdShowInputRec;
        if (c.OsdShowTextureReplacements) g.OsdShowTextureReplacements = !g.OsdShowTextureReplacements;
        // 0 hides the messages, and the next press brings back the configured position: configured
        // 1 and live 1 gives 0, then 1 again. With 0 configured, it stays at 0.
        g.OsdMessagesPos = g.OsdMessagesPos != 0 ? 0 : c.OsdMessagesPos;
        g.OsdPerformancePos = g.OsdPerformancePos != 0 ? 0 : c.OsdPerformancePos;
    });
}

void cycle_aspect(s32 pressed) {
    if (pressed != 0) return;
    // Steps through the five entries of kAspect and wraps: 4 ("10:7") gives 5 % 5 = 0 ("Stretch").
    // The value sits in EmuConfig itself, outside the GS options that cycle works on.
    EmuConfig.CurrentAspectRatio = static_cast<u8>((EmuConfig.CurrentAspectRatio + 1) % 5);
    message("CycleAspectRatio", trf("Hotkeys", "Aspect ratio set to '{}'.", AspectRatioName(EmuConfig.CurrentAspectRatio)),
            2.5f);
}

// Flips a configured flag (bit fields: through the given function), says so and applies the settings.
void toggle(s32 pressed, bool (*flip)(), const char* key, const char* enabled, const char* disabled) {
    if (pressed != 0) return;
    // The flip happens while the message's argument is built, so the flag already has its new
    // value when the settings are applied below.
    message(key, tr("Hotkeys", flip() ? enabled : disabled), 5.0f);
    MTGS::ApplySettings();
}

void toggle_mipmap(s32 pressed) {
    // C++ has no pointer to a bit field member, so the field can't be passed the way cycle takes
    // one. The lambda returns the value just assigned, which picks the message.
    toggle(pressed, [] { return static_cast<bool>(configured().hw_mipmap = !configured().hw_mipmap); },
           "ToggleMipmapMode", "Hardware mipmapping is now enabled.", "Hardware mipmapping is now disabled.");
}

// Steps a configured option round its values and copies the new one into the live options.
void cycle(s32 pressed, u8 ZamrixConfig::GSOptions::*field, u8 count, const char* key, const char* text,
           const char* (*name)(u32)) {
    if (pressed != 0) return;
    // With a count of 6, value 5 gives 6 % 6 = 0, so the last option leads back to the first. The
    // modulo also brings a configured value beyond the range back into it.
    const u8 value = static_cast<u8>((configured().*field + 1) % count);
    configured().*field = value;
    message(key, trf("Hotkeys", text, name(value)), 2.5f);
    // Field and value are captured by copy, because the lambda may run after this function has
    // returned.
    MTGS::RunOnGSThread([field, value] { GSConfig.*field = value; });
}

void cycle_interlace(s32 pressed) {
    cycle(pressed, &ZamrixConfig::GSOptions::deinterlace_mode, 10, "CycleInterlaceMode", "Deinterlace mode set to '{}'.",
          DeinterlaceModeName);
}

void cycle_tv_shader(s32 pressed) {
    cycle(pressed, &ZamrixConfig::GSOptions::TVShader, 8, "CycleTVShader", "TV shader set to '{}'.", TVShaderName);
}

void cycle_blending(s32 pressed) {
    cycle(pressed, &ZamrixConfig::GSOptions::accurate_blending_unit, 6, "CycleBlendingAccuracy",
          "Blending Accuracy set to {}.", BlendingAccuracyName);
}

void toggle_texture_dumping(s32 pressed) {
    toggle(pressed,
           [] { return static_cast<bool>(configured().DumpReplaceableTextures = !configured().DumpReplaceableTextures); },
           "ToggleTextureReplacements", "Texture dumping is now enabled.", "Texture dumping is now disabled.");
}

void toggle_texture_replacements(s32 pressed) {
    toggle(pressed,
           [] { return static_cast<bool>(configured().LoadTextureReplacements = !configured().LoadTextureReplacements); },
           "ToggleTextureReplacements", "Texture replacements are now enabled.",
           "Texture replacements are now disabled.");
}

void reload_texture_replacements(s32 pressed) {
    if (pressed != 0) return;
    // Without replacements enabled the cache is left alone and the key only explains itself.
    if (!configured().LoadTextureReplacements) {
        message("ReloadTextureReplacements", tr("Hotkeys", "Texture replacements are not enabled."), 5.0f);
        return;
    }
    message("ReloadTextureReplacements", tr("Hotkeys", "Reloading texture replacements..."), 5.0f);
    // No replacement packs are loaded yet, so a reload only empties what the cache holds.
    MTGS::RunOnGSThread([] {
        if (g_gs_renderer) g_gs_renderer->PurgeTextureCache(true, false, true);
    });
}

} // namespace

// FindHotkey walks this table until it meets a null name, so new rows belong above the last one.
// The first column is the lookup key and has to be unique, as the first match wins.
const HotkeyInfo g_gs_hotkeys[] = {
    {"Screenshot", "Graphics", "Save Screenshot", screenshot},
    {"ToggleVideoCapture", "Graphics", "Toggle Video Capture", toggle_video_capture},
    {"GSDumpSingleFrame", "Graphics", "Save Single Frame GS Dump", dump_single_frame},
    {"GSDumpMultiFrame", "Graphics", "Save Multi Frame GS Dump", dump_multi_frame},
    {"ToggleSoftwareRendering", "Graphics", "Toggle Software Rendering", toggle_software},
    {"IncreaseUpscaleMultiplier", "Graphics", "Increase Upscale Multiplier", increase_upscale},
    {"DecreaseUpscaleMultiplier", "Graphics", "Decrease Upscale Multiplier", decrease_upscale},
    {"ToggleOSD", "Graphics", "Toggle On-Screen Display", toggle_osd},
    {"CycleAspectRatio", "Graphics", "Cycle Aspect Ratio", cycle_aspect},
    {"ToggleMipmapMode", "Graphics", "Toggle Hardware Mipmapping", toggle_mipmap},
    {"CycleInterlaceMode", "Graphics", "Cycle Deinterlace Mode", cycle_interlace},
    {"CycleTVShader", "Graphics", "Cycle TV Shader", cycle_tv_shader},
    {"CycleBlendingAccuracy", "Graphics", "Cycle Blending Accuracy", cycle_blending},
    {"ToggleTextureDumping", "Graphics", "Toggle Texture Dumping", toggle_texture_dumping},
    {"ToggleTextureReplacements", "Graphics", "Toggle Texture Replacements", toggle_texture_replacements},
    {"ReloadTextureReplacements", "Graphics", "Reload Texture Replacements", reload_texture_replacements},
    {nullptr, nullptr, nullptr, nullptr},
};

// Compares names exactly, case included. The name must not be null; an unknown one gives null, and
// a found row stays valid for the whole run because the table is static.
const HotkeyInfo* FindHotkey(const char* name) {
    for (const HotkeyInfo* h = g_gs_hotkeys; h->name; ++h)
        if (std::strcmp(h->name, name) == 0) return h;
    return nullptr;
}

void GSChangeUpscaleMultiplier(s32 step) {
    if (!g_gs_renderer) return;
    const u8 code = GSGetRenderer();
    if (code == 13 || code == 11) {
        message("UpscaleMultiplierChanged", tr("GS", "Upscaling can only be changed while using the Hardware Renderer."),
                2.5f);
        return;
    }
    // The cast drops a fraction before stepping: 2.5 raised by 1 gives 3, and lowered by 1 gives
    // 1.
    s32 value = static_cast<s32>(configured().upscale_multiplier) + step;
    const s32 device_limit = g_gs_device ? GSGetMaxUpscaleMultiplier(g_gs_device->GetMaxTextureSize()) : 1;
    const s32 option_limit = configured().ExtendedUpscalingMultipliers ? 25 : 12;
    // The device's limit counts as at least 10, then the option's limit caps it. A device limit of
    // 6 gives 10, one of 16 gives 12, or 16 with the extended multipliers on. Without a device the
    // result is 10.
    const s32 limit = std::min(option_limit, std::max(device_limit, 10));
    std::string text;
    // Landing exactly on an end counts as reaching it: stepping from 2 down to 1 reports native
    // resolution, and stepping from 11 to a limit of 12 reports the maximum.
    if (value <= 1) {
        value = 1;
        text = tr("GS", "Upscale multiplier set to native resolution.");
    } else if (value >= limit) {
        value = limit;
        text = trf("GS", "Upscale multiplier maximized to {}x.", value);
    } else {
        text = trf("GS", "Upscale multiplier {} to {}x.", step > 0 ? "increased" : "decreased", value);
    }
    int width = 0, height = 0;
    g_gs_renderer->m_pcrtc.GetResolution(width, height);
    // The size shown is the display resolution times the new multiplier: 640 x 448 at 3 reads 1920
    // x 1344.
    text = fmt::format("{} ({} x {})", text, width * value, height * value);
    message("UpscaleMultiplierChanged", text, 2.5f);
    configured().upscale_multiplier = static_cast<float>(value);
    MTGS::ApplySettings();
}

// These lookups return an empty string for a value outside their table, so a caller can print the
// result without testing for null.
const char* DeinterlaceModeName(u32 mode) { return mode < 10 ? kDeinterlace[mode] : ""; }
const char* TVShaderName(u32 shader) { return shader < 8 ? kTVShaders[shader] : ""; }
const char* BlendingAccuracyName(u32 level) { return level < 6 ? kBlending[level] : ""; }
const char* AspectRatioName(u32 ratio) { return ratio < 5 ? kAspect[ratio] : ""; }

} // namespace GSHotkeys
