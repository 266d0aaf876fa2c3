/*
 * Builds and combines pad states in which a cleared button bit means pressed and an axis rests at
 * 128. The name table, the pressure table and the button word share one bit numbering, so a change
 * to one must be carried into the others. pad_set_button keeps the button bit and its pressure in
 * step, and pad_state_merge joins two sources into one pad.
 */
#include "host/devices/input/pad_state.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace qor_host {
namespace {
const char* const kNames[16] = {"SELECT", "L3", "R3", "START", "UP",       "RIGHT",  "DOWN",  "LEFT",
                                "L2",     "R2", "L1", "R1",    "TRIANGLE", "CIRCLE", "CROSS", "SQUARE"};
// Indexed by button bit minus 4: UP is bit 4 and has pressure 2, CROSS is bit 14 and has pressure
// 6. Bits 0 to 3 have no pressure, so pad_pressure_index gives -1 for them.
constexpr int kPressureOf[12] = {2, 0, 3, 1, 10, 11, 8, 9, 4, 5, 6, 7};
} // namespace

PadState pad_state_init(uint8_t connected) {
    PadState s;
    s.connected = connected;
    s.pressure_valid = 1;
    return s;
}

int pad_pressure_index(unsigned bit) {
    return bit >= 4 && bit < 16 ? kPressureOf[bit - 4] : -1;
}

void pad_set_button(PadState& s, unsigned bit, bool pressed) {
    if (bit > 15) return;
    // Pressing clears the bit: START is bit 3, so 0xFFFF becomes 0xFFF7.
    if (pressed)
        s.buttons = static_cast<uint16_t>(s.buttons & ~(1u << bit));
    else
        s.buttons = static_cast<uint16_t>(s.buttons | (1u << bit));
    const int p = pad_pressure_index(bit);
    if (p >= 0) s.pressure[p] = pressed ? 255 : 0;
}

std::optional<unsigned> pad_button_from_name(std::string_view name) {
    std::string upper(name);
    // Names match in any letter case, since the table is in capitals.
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (unsigned i = 0; i < 16; ++i)
        if (upper == kNames[i]) return i;
    return std::nullopt;
}

const char* pad_button_name(unsigned bit) {
    return bit < 16 ? kNames[bit] : "?";
}

uint8_t pad_axis_from_float(float v) {
    v = std::clamp(v, -1.0f, 1.0f);
    // Rounds to the nearest step: -0.5 gives 64 and 0.5 gives 192.
    return static_cast<uint8_t>(std::floor(v * (v < 0 ? 128.0f : 127.0f) + 128.5f));
}

namespace {
// Pressure of each of the 12 buttons, 255/0 from the button word when the state has no values.
uint8_t effective_pressure(const PadState& s, int index) {
    if (s.pressure_valid) return s.pressure[index];
    for (unsigned bit = 4; bit < 16; ++bit)
        if (kPressureOf[bit - 4] == index) return (s.buttons & (1u << bit)) ? 0 : 255;
    return 0;
}
// The squared distance from the centre is enough for comparing, so no root is needed.
int distance2(uint8_t x, uint8_t y) {
    return (x - 128) * (x - 128) + (y - 128) * (y - 128);
}
} // namespace

PadState pad_state_merge(const PadState& a, const PadState& b) {
    if (!a.connected && !b.connected) return pad_state_empty();
    if (!b.connected) return a;
    if (!a.connected) return b;
    PadState o;
    o.connected = 1;
    // With pressed as 0, the AND leaves a button pressed if either pad presses it.
    o.buttons = a.buttons & b.buttons;
    o.pressure_valid = (a.pressure_valid || b.pressure_valid) ? 1 : 0;
    for (int i = 0; i < 12; ++i)
        o.pressure[i] = std::max(effective_pressure(a, i), effective_pressure(b, i));
    for (int pair = 0; pair < 2; ++pair) {
        const int x = pair * 2, y = x + 1;
        // Each stick is taken whole from the pad that pushes it further, since mixing x from one
        // with y from the other would give a direction nobody chose. On a tie a wins.
        const PadState& w = distance2(b.axes[x], b.axes[y]) > distance2(a.axes[x], a.axes[y]) ? b : a;
        o.axes[x] = w.axes[x];
        o.axes[y] = w.axes[y];
    }
    return o;
}

PadPortSlot pad_port_slot(int player, int mode) {
    if (player < 0) return {};
    // Mode 1 puts players 0 to 3 on the slots of port 0, and mode 0 gives players 0 and 1 a port
    // each. Other combinations get the default result.
    if (mode == 1 && player <= 3) return {true, 0, static_cast<uint32_t>(player)};
    if (mode == 0 && player <= 1) return {true, static_cast<uint32_t>(player), 0};
    return {};
}

} // namespace qor_host
