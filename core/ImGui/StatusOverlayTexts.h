#pragma once
// The texts of the small overlays beside the performance block: the paused / fast-forward / slow-motion
// indicator, the texture replacement counters, the settings-code line and the shader-compile notice with
// its fade. Plain functions of the numbers and settings they show.

#include "common/Config.h"
#include "common/Types.h"

#include <string>

namespace ImGuiOverlays {

// Icon glyphs of the OSD font.
inline constexpr const char* kIconPause = "\uF04C";
inline constexpr const char* kIconFastForward = "\uF050";
inline constexpr const char* kIconForward = "\uF04E";
inline constexpr const char* kIconSlowMotion = "\u237A";
inline constexpr const char* kIconRecord = "\u2349";
inline constexpr const char* kIconPlay = "\uF04B";
inline constexpr const char* kIconImages = "\uF302";
inline constexpr const char* kIconDownload = "\uF019";

// Empty when nothing is to be shown.
std::string StatusIndicatorText(bool paused, float target_speed, const ZamrixConfig::FramerateOptions& framerate,
                                bool synced_to_host);
std::string TextureCounterText(bool load_replacements, bool dump_replaceable, int replaced, int dumped);

struct PatchCounts {
    u32 game_db = 0, game = 0, cheats = 0;
};
// The codes of the settings that differ from the usual, without the trailing space. core is the core
// configuration, live the GS options in use.
std::string BuildSettingsCodes(const ZamrixConfig& core, const ZamrixConfig::GSOptions& live, bool hardware,
                               const PatchCounts& patches);

std::string ShaderCompileText(u32 count, double total_ms);
// Fade-in over 0.12 s from when the notice appeared, fade-out over the 1.5 s after the last compile.
float ShaderCompileAlpha(float since_visible, float since_last_compile);
inline constexpr float kShaderNoticeSeconds = 1.5f;

} // namespace ImGuiOverlays
