#include "common/ConfigServices.h"

#include "common/SettingsWrapper.h"

#include <fmt/format.h>

namespace {

constexpr PadControllerInfo s_controllers[] = {
    {0, "None"}, {1, "DualShock2"}, {2, "Guitar"}, {3, "Dialer"}, {4, "Twister"}, {5, "ButtonPanel"},
};

constexpr const char* s_audio_backends[] = {"Null", "Cubeb", "SDL"};
constexpr const char* s_expansion_modes[] = {"Disabled",        "StereoLFE",  "Quadraphonic",
                                             "QuadraphonicLFE", "Surround51", "Surround71"};

} // namespace

const PadControllerInfo& GetControllerInfo(u8 type) {
    return s_controllers[type > 4 ? 5 : type];
}

const PadControllerInfo* FindControllerInfoByName(std::string_view name) {
    for (const PadControllerInfo& info : s_controllers) {
        if (name == info.name) return &info;
    }
    return nullptr;
}

u8 GetDefaultControllerType(u32 port) {
    return port == 0 ? 1 : 0;
}

bool IsMultitapSlot(u32 index) {
    return index >= 2 && index <= 7;
}

u32 GetMultitapPort(u32 index) {
    static constexpr u32 ports[8] = {0, 1, 0, 0, 0, 1, 1, 1};
    return ports[index & 7];
}

u32 GetMultitapSlot(u32 index) {
    static constexpr u32 slots[8] = {0, 0, 1, 2, 3, 1, 2, 3};
    return slots[index & 7];
}

std::string GetDefaultMemoryCardName(u32 index) {
    if (index < 2) return fmt::format("Mcd{:03}.ps2", index + 1);
    if (index >= 5) return fmt::format("Mcd-Multitap{}-Slot{:02}.ps2", 2, index - 3);
    return fmt::format("Mcd-Multitap{}-Slot{:02}.ps2", 1, index);
}

// A value past the table has no name rather than reading past its end.
const char* GetAudioBackendName(u8 backend) {
    return backend < std::size(s_audio_backends) ? s_audio_backends[backend] : "";
}

std::optional<u8> ParseAudioBackendName(std::string_view name) {
    for (u8 i = 0; i < std::size(s_audio_backends); i++) {
        if (name == s_audio_backends[i]) return i;
    }
    return std::nullopt;
}

const char* GetExpansionModeName(u8 mode) {
    return mode < std::size(s_expansion_modes) ? s_expansion_modes[mode] : "";
}

std::optional<u8> ParseExpansionMode(std::string_view name) {
    for (u8 i = 0; i < std::size(s_expansion_modes); i++) {
        if (name == s_expansion_modes[i]) return i;
    }
    return std::nullopt;
}

void AudioStreamParameters::LoadSave(SettingsWrapper& wrap, const char* section) {
    std::string mode = GetExpansionModeName(expansion_mode);
    wrap.Entry(section, "ExpansionMode", mode, mode);
    if (wrap.IsLoading()) {
        if (const std::optional<u8> parsed = ParseExpansionMode(mode)) expansion_mode = *parsed;
    }
    minimal_output_latency =
        wrap.BitBoolEntry(section, "OutputLatencyMinimal", minimal_output_latency, minimal_output_latency);
    wrap.BitInt(section, "BufferMS", buffer_ms, buffer_ms);
    wrap.BitInt(section, "OutputLatencyMS", output_latency_ms, output_latency_ms);
    wrap.BitInt(section, "StretchSequenceLengthMS", stretch_sequence_length_ms, stretch_sequence_length_ms);
    wrap.BitInt(section, "StretchSeekWindowMS", stretch_seekwindow_ms, stretch_seekwindow_ms);
    wrap.BitInt(section, "StretchOverlapMS", stretch_overlap_ms, stretch_overlap_ms);
    stretch_use_quickseek =
        wrap.BitBoolEntry(section, "StretchUseQuickSeek", stretch_use_quickseek, stretch_use_quickseek);
    stretch_use_aa_filter =
        wrap.BitBoolEntry(section, "StretchUseAAFilter", stretch_use_aa_filter, stretch_use_aa_filter);
    wrap.BitInt(section, "ExpandBlockSize", expand_block_size, expand_block_size);
    wrap.Entry(section, "ExpandCircularWrap", expand_circular_wrap, expand_circular_wrap);
    wrap.Entry(section, "ExpandShift", expand_shift, expand_shift);
    wrap.Entry(section, "ExpandDepth", expand_depth, expand_depth);
    wrap.Entry(section, "ExpandFocus", expand_focus, expand_focus);
    wrap.Entry(section, "ExpandCenterImage", expand_center_image, expand_center_image);
    wrap.Entry(section, "ExpandFrontSeparation", expand_front_separation, expand_front_separation);
    wrap.Entry(section, "ExpandRearSeparation", expand_rear_separation, expand_rear_separation);
    wrap.BitInt(section, "ExpandLowCutoff", expand_low_cutoff, expand_low_cutoff);
    wrap.BitInt(section, "ExpandHighCutoff", expand_high_cutoff, expand_high_cutoff);
}

bool AudioStreamParameters::operator==(const AudioStreamParameters& o) const {
    return expansion_mode == o.expansion_mode && minimal_output_latency == o.minimal_output_latency &&
           buffer_ms == o.buffer_ms && output_latency_ms == o.output_latency_ms &&
           stretch_sequence_length_ms == o.stretch_sequence_length_ms &&
           stretch_seekwindow_ms == o.stretch_seekwindow_ms && stretch_overlap_ms == o.stretch_overlap_ms &&
           stretch_use_quickseek == o.stretch_use_quickseek &&
           stretch_use_aa_filter == o.stretch_use_aa_filter &&
           expand_circular_wrap == o.expand_circular_wrap && expand_shift == o.expand_shift &&
           expand_depth == o.expand_depth && expand_focus == o.expand_focus &&
           expand_center_image == o.expand_center_image &&
           expand_front_separation == o.expand_front_separation &&
           expand_rear_separation == o.expand_rear_separation && expand_block_size == o.expand_block_size &&
           expand_low_cutoff == o.expand_low_cutoff && expand_high_cutoff == o.expand_high_cutoff;
}

std::string GetUSBDeviceTypeName(s32 type) {
    return type < 0 ? "None" : "";
}

s32 FindUSBDeviceTypeByName(std::string_view name) {
    return -1;
}

TraceLogSources& GetTraceLogSources() {
    static TraceLogSources s_sources;
    return s_sources;
}
