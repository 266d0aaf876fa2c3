/*
 * Packs a device, one input on it and the way its value is read into a single integer, so that a
 * key can be stored, compared and hashed as a plain u64. MakeInputBindingKey fills the identifying
 * fields, callers set a modifier or flag afterwards, and MaskDirection strips those again for
 * lookups. The enumerators live in narrow bit-fields, so a new one must fit the width given to it
 * here.
 */
#pragma once
// One 64-bit name for every bindable host input, and the small enumerations that travel with it.

#include "common/Types.h"

enum class InputSourceType : u32 {
    Keyboard = 0,
    Pointer = 1,
    SDL = 2,
    DInput = 3,
    XInput = 4,
    Count = 5,
};

enum class InputSubtype : u32 {
    Button = 0,
    Axis = 1,
    Hat = 2,
    Motor = 3,
    Haptic = 4,
};

enum class InputModifier : u32 {
    None = 0,
    Negate = 1,
    FullAxis = 2,
};

union InputBindingKey {
    struct {
        InputSourceType source_type : 4;
        u32 source_index : 8;
        InputSubtype source_subtype : 3;
        InputModifier modifier : 2;
        u32 invert : 1;
        u32 migrate : 1;
        u32 unused : 13;
        u32 data;
    };
    // Type, index and subtype take 4 + 8 + 3 bits, so modifier, invert and migrate sit at bits 15
    // to 18. MaskDirection's shift depends on that order and those widths.
    u64 bits;

    // The identity every binding table is keyed by: modifier, invert and migrate cleared.
    constexpr u64 MaskDirection() const { return bits & ~(u64{0xF} << 15); }
    // Compares the whole word: X+ and X- of one pointer differ here, though both have the same
    // MaskDirection.
    bool operator==(const InputBindingKey& other) const { return bits == other.bits; }
};
static_assert(sizeof(InputBindingKey) == 8);

inline InputBindingKey MakeInputBindingKey(InputSourceType type, u32 index, InputSubtype subtype, u32 data) {
    InputBindingKey key{};
    key.bits = 0;
    key.source_type = type;
    // The field is eight bits wide, so index 256 becomes 0.
    key.source_index = index & 0xFF;
    key.source_subtype = subtype;
    key.data = data;
    return key;
}

enum class GenericInputBinding : u8 {
    Unknown = 0,
    DPadUp,
    DPadRight,
    DPadLeft,
    DPadDown,
    LeftStickUp,
    LeftStickRight,
    LeftStickDown,
    LeftStickLeft,
    L3,
    RightStickUp,
    RightStickRight,
    RightStickDown,
    RightStickLeft,
    R3,
    Triangle,
    Circle,
    Cross,
    Square,
    Select,
    Start,
    System,
    L1,
    L2,
    R1,
    R2,
    SmallMotor,
    LargeMotor,
    Count,
};

// One bindable input of a controller type or USB device.
struct InputBindingInfo {
    enum class Type : u8 {
        Unknown = 0,
        Button = 1,
        Axis = 2,
        HalfAxis = 3,
        Motor = 4,
        Pointer = 5,
        Keyboard = 6,
        Device = 7,
        Macro = 8,
    };

    const char* name;
    const char* display_name;
    const char* icon_name;
    Type bind_type;
    u16 bind_index;
    GenericInputBinding generic_mapping;
};

enum class InputLayout : u8 {
    Unknown = 0,
    Xbox = 1,
    Playstation = 2,
    Nintendo = 3,
};
