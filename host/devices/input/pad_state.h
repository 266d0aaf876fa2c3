#pragma once
// One PS2 pad as the game reads it, and the player-to-port mapping.

#include "runtime/core/pad_input_provider.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qor_host {

// Connected flag, active-low buttons, axes (right X, right Y, left X, left Y; 0x80 centred), pressure
// values (RIGHT LEFT UP DOWN TRIANGLE CIRCLE CROSS SQUARE L1 R1 L2 R2): the runtime's own record.
using PadState = qor_runtime::PadInputState;

enum PadButton : uint8_t {
    kPadSelect = 0,
    kPadL3,
    kPadR3,
    kPadStart,
    kPadUp,
    kPadRight,
    kPadDown,
    kPadLeft,
    kPadL2,
    kPadR2,
    kPadL1,
    kPadR1,
    kPadTriangle,
    kPadCircle,
    kPadCross,
    kPadSquare,
};

// Released, centred, pressure values present.
PadState pad_state_init(uint8_t connected);
// Connected 0, buttons 0xFFFF, axes centred, no pressure values.
inline PadState pad_state_empty() {
    return PadState{};
}
void pad_set_button(PadState& s, unsigned bit, bool pressed);
std::optional<unsigned> pad_button_from_name(std::string_view name);
const char* pad_button_name(unsigned bit);
uint8_t pad_axis_from_float(float v);
// Index into PadState::pressure of button bit 4-15; -1 for the others.
int pad_pressure_index(unsigned bit);
// Keyboard (a) and gamepad (b) together.
PadState pad_state_merge(const PadState& a, const PadState& b);

struct PadPortSlot {
    bool valid = false;
    uint32_t port = 0;
    uint32_t slot = 0;
};
PadPortSlot pad_port_slot(int player, int multitap_mode);

} // namespace qor_host
