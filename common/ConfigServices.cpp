#include "common/ConfigServices.h"

#include "common/SettingsWrapper.h"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <limits>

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

namespace {
// An integer setting: first within its type's range, then, when loading, within [low, high].
template <typename T>
void audio_integer(SettingsWrapper& wrap, const char* section, const char* key, T& value, u32 low = 0,
                   u32 high = std::numeric_limits<T>::max()) {
    s32 v = static_cast<s32>(value);
    wrap.Entry(section, key, v, v);
    u32 limited = static_cast<u32>(std::clamp<s32>(v, 0, std::numeric_limits<T>::max()));
    if (wrap.IsLoading()) limited = std::clamp(limited, low, high);
    value = static_cast<T>(limited);
}
void audio_float(SettingsWrapper& wrap, const char* section, const char* key, float& value, float low, float high) {
    wrap.Entry(section, key, value, value);
    if (wrap.IsLoading()) value = std::clamp(value, low, high);
}
} // namespace

void AudioStreamParameters::LoadSave(SettingsWrapper& wrap, const char* section) {
    std::string mode = GetExpansionModeName(expansion_mode);
    wrap.Entry(section, "ExpansionMode", mode, mode);
    if (wrap.IsLoading()) {
        if (const std::optional<u8> parsed = ParseExpansionMode(mode)) expansion_mode = *parsed;
    }
    minimal_output_latency =
        wrap.BitBoolEntry(section, "OutputLatencyMinimal", minimal_output_latency, minimal_output_latency);
    // A buffer of 0 ms would leave the stream's ring without a frame: at least 1 ms.
    audio_integer(wrap, section, "BufferMS", buffer_ms, 1);
    audio_integer(wrap, section, "OutputLatencyMS", output_latency_ms);
    audio_integer(wrap, section, "StretchSequenceLengthMS", stretch_sequence_length_ms, 20, 100);
    audio_integer(wrap, section, "StretchSeekWindowMS", stretch_seekwindow_ms, 10, 30);
    audio_integer(wrap, section, "StretchOverlapMS", stretch_overlap_ms, 5, 15);
    stretch_use_quickseek =
        wrap.BitBoolEntry(section, "StretchUseQuickSeek", stretch_use_quickseek, stretch_use_quickseek);
    stretch_use_aa_filter =
        wrap.BitBoolEntry(section, "StretchUseAAFilter", stretch_use_aa_filter, stretch_use_aa_filter);
    audio_integer(wrap, section, "ExpandBlockSize", expand_block_size);
    if (wrap.IsLoading())
        expand_block_size = static_cast<u16>(std::clamp<u32>(std::bit_ceil(std::max<u32>(expand_block_size, 1)), 128, 8192));
    audio_float(wrap, section, "ExpandCircularWrap", expand_circular_wrap, 0.0f, 360.0f);
    audio_float(wrap, section, "ExpandShift", expand_shift, -1.0f, 1.0f);
    audio_float(wrap, section, "ExpandDepth", expand_depth, 0.0f, 5.0f);
    audio_float(wrap, section, "ExpandFocus", expand_focus, -1.0f, 1.0f);
    audio_float(wrap, section, "ExpandCenterImage", expand_center_image, 0.0f, 1.0f);
    audio_float(wrap, section, "ExpandFrontSeparation", expand_front_separation, 0.0f, 10.0f);
    audio_float(wrap, section, "ExpandRearSeparation", expand_rear_separation, 0.0f, 10.0f);
    audio_integer(wrap, section, "ExpandLowCutoff", expand_low_cutoff, 0, 100);
    audio_integer(wrap, section, "ExpandHighCutoff", expand_high_cutoff, 0, 100);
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

namespace {
struct UsbTypeLookup {
    std::string (*name)(s32) = nullptr;
    s32 (*find)(std::string_view) = nullptr;
};
UsbTypeLookup& usb_lookup() {
    static UsbTypeLookup lookup;
    return lookup;
}
} // namespace

std::string GetUSBDeviceTypeName(s32 type) {
    if (usb_lookup().name) return usb_lookup().name(type);
    return type < 0 ? "None" : "";
}

s32 FindUSBDeviceTypeByName(std::string_view name) {
    return usb_lookup().find ? usb_lookup().find(name) : -1;
}

void SetUSBDeviceTypeLookup(std::string (*name)(s32), s32 (*find)(std::string_view)) {
    usb_lookup() = {name, find};
}
