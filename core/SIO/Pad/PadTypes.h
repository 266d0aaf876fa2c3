#pragma once
// The constant record of each controller model, and the slot and type facts the pad units share.

#include "core/Input/InputBindingKey.h"

#include "common/Config.h"

#include <span>
#include <string>
#include <utility>

namespace Pad {

enum class ControllerType : u8 {
    NotConnected = 0,
    DualShock2 = 1,
    Guitar = 2,
    Dialer = 3,
    Twister = 4,
    ButtonPanel = 5,
    Count = 6,
};

enum class VibrationCapabilities : u32 {
    NoVibration = 0,
    LargeSmallMotors = 1,
    SingleMotor = 2,
};

constexpr u32 NUM_CONTROLLER_PORTS = 8;

} // namespace Pad

struct PadControllerTypeInfo {
    Pad::ControllerType type;
    const char* name;
    const char* display_name;
    const char* icon_name;
    std::span<const InputBindingInfo> bindings;
    std::span<const SettingDescriptor> settings;
    Pad::VibrationCapabilities vibration_caps;

    // The display name translated in the "Pad" context.
    const char* GetTranslatedName() const;
};

namespace Mcd {
// Unified slot 0..7: 0 port 0, 1 port 1, 2..4 port 0 slots 1..3, 5..7 port 1 slots 1..3.
std::pair<u32, u32> SlotToPortAndSlot(u32 slot);
u32 PortAndSlotToSlot(u32 port, u32 slot);
bool IsMultitapSlot(u32 slot);
} // namespace Mcd
