#pragma once

#include "common/Types.h"

#include <optional>
#include <string>
#include <string_view>

class SettingsWrapper;

// What the configuration record needs of the controller, memory-card, sound, USB and trace-log code.

struct PadControllerInfo {
    u8 type;
    const char* name;
};

// Types above 4 give the record of type 5.
const PadControllerInfo& GetControllerInfo(u8 type);
const PadControllerInfo* FindControllerInfoByName(std::string_view name);
u8 GetDefaultControllerType(u32 port);

bool IsMultitapSlot(u32 index);
u32 GetMultitapPort(u32 index);
u32 GetMultitapSlot(u32 index);
std::string GetDefaultMemoryCardName(u32 index);

const char* GetAudioBackendName(u8 backend);
std::optional<u8> ParseAudioBackendName(std::string_view name);
const char* GetExpansionModeName(u8 mode);
std::optional<u8> ParseExpansionMode(std::string_view name);

struct AudioStreamParameters {
    u8 expansion_mode = 0;
    bool minimal_output_latency = false;
    u16 buffer_ms = 50;
    u16 output_latency_ms = 20;
    u16 stretch_sequence_length_ms = 30;
    u16 stretch_seekwindow_ms = 20;
    u16 stretch_overlap_ms = 10;
    bool stretch_use_quickseek = false;
    bool stretch_use_aa_filter = false;
    float expand_circular_wrap = 90.0f;
    float expand_shift = 0.0f;
    float expand_depth = 1.0f;
    float expand_focus = 0.0f;
    float expand_center_image = 1.0f;
    float expand_front_separation = 1.0f;
    float expand_rear_separation = 1.0f;
    u16 expand_block_size = 2048;
    u8 expand_low_cutoff = 40;
    u8 expand_high_cutoff = 90;

    void LoadSave(SettingsWrapper& wrap, const char* section);
    bool operator==(const AudioStreamParameters& other) const;
    bool operator!=(const AudioStreamParameters& other) const { return !(*this == other); }
};

// USB device types by name and index: none until the USB registry installs its lookups.
std::string GetUSBDeviceTypeName(s32 type);
s32 FindUSBDeviceTypeByName(std::string_view name);
void SetUSBDeviceTypeLookup(std::string (*name)(s32 type), s32 (*find)(std::string_view name));

