/*
 * Holds the parts the device sources share: the default way to drive two motors, and the builders
 * that pack a device index and a control number into a binding key.
 */
#include "core/Input/InputSource.h"

#include "common/HostSettings.h"

InputSource::~InputSource() = default;

void InputSource::UpdateMotorStatePair(InputBindingKey large_key, InputBindingKey small_key,
                                       float large_intensity, float small_intensity) {
    // A key with no bits set is an unbound motor and is skipped.
    if (large_key.bits != 0) UpdateMotorState(large_key, large_intensity);
    if (small_key.bits != 0) UpdateMotorState(small_key, small_intensity);
}

namespace {

InputBindingKey make_key(InputSourceType type, u32 index, InputSubtype subtype, u32 data) {
    // The type is cut to its low 4 bits before it goes into the key.
    return MakeInputBindingKey(static_cast<InputSourceType>(static_cast<u32>(type) & 0xF), index, subtype,
                               data);
}

} // namespace

InputBindingKey InputSource::MakeAxisKey(InputSourceType type, u32 index, s32 axis) {
    return make_key(type, index, InputSubtype::Axis, static_cast<u32>(axis));
}

InputBindingKey InputSource::MakeButtonKey(InputSourceType type, u32 index, s32 button) {
    return make_key(type, index, InputSubtype::Button, static_cast<u32>(button));
}

InputBindingKey InputSource::MakeHatKey(InputSourceType type, u32 index, s32 hat, u8 direction,
                                        u32 direction_count) {
    // Hats are laid end to end: hat 1, direction 2 of 4 gives 1 * 4 + 2 = 6. The direction must
    // stay below direction_count or it lands in the next hat.
    return make_key(type, index, InputSubtype::Hat, static_cast<u32>(hat) * direction_count + direction);
}

InputBindingKey InputSource::MakeMotorKey(InputSourceType type, u32 index, s32 motor) {
    return make_key(type, index, InputSubtype::Motor, static_cast<u32>(motor));
}

bool InputSource::IsInversionIgnored() {
    return Host::GetBaseBoolSettingValue("InputSources", "IgnoreInversion", false);
}
