/*
 * Converts a pad's state between a live pad, the recorded bytes and readable text. fromPad and
 * fromBytes fill the raw button bytes first, decodeButtons then derives the pressed flags from
 * them, and the pressures come last. toBytes writes the raw button bytes back, while applyToPad
 * and describe go by the derived flags, so a change made to one side alone does not reach the
 * other.
 */
#include "core/Recording/RecordedPadState.h"

#include "core/SIO/Pad/PadBase.h"
#include "core/SIO/Pad/PadDualshock2.h"

#include <fmt/format.h>

namespace {

using DS2 = PadDualshock2;

struct PressureButton {
    u32 bind; // the DualShock 2's input index
    u8 byte;  // 0 or 1: the button byte holding its bit
    u8 bit;   // its bit there, active low
};
// In the order of bytes 6-17.
constexpr PressureButton kPressureTable[RecordedPadState::kPressureButtons] = {
    {DS2::PAD_RIGHT, 0, 5},    {DS2::PAD_LEFT, 0, 7},   {DS2::PAD_UP, 0, 4},    {DS2::PAD_DOWN, 0, 6},
    {DS2::PAD_TRIANGLE, 1, 4}, {DS2::PAD_CIRCLE, 1, 5}, {DS2::PAD_CROSS, 1, 6}, {DS2::PAD_SQUARE, 1, 7},
    {DS2::PAD_L1, 1, 2},       {DS2::PAD_R1, 1, 3},     {DS2::PAD_L2, 1, 0},    {DS2::PAD_R2, 1, 1},
};

// The controller log's order of the pressure buttons (indexes into the table above) and their names.
struct Named {
    size_t index;
    const char* name;
};
// The index also selects the pressure: 7 for Square means pressures[7], which is byte 13 of the
// recorded state.
constexpr Named kDescribeOrder[] = {
    {7, "Square"}, {6, "Cross"}, {5, "Circle"}, {4, "Triangle"}, {0, "D-Right"}, {1, "D-Left"},
    {2, "D-Up"},   {3, "D-Down"}, {9, "R1"},     {8, "L1"},       {11, "R2"},     {10, "L2"},
};

// A clear bit means pressed: with buttons[1] at 0xBF, bit 6 is 0 and Cross counts as held.
bool pressed(const std::array<u8, 2>& buttons, u8 byte, u8 bit) {
    return !(buttons[byte] & (1u << bit));
}

} // namespace

RecordedPadState::RecordedPadState(u32 port, u32 slot)
    : unified_slot(Mcd::PortAndSlotToSlot(port, slot)), port(port), slot(slot) {}

void RecordedPadState::decodeButtons() {
    for (size_t i = 0; i < kPressureButtons; i++)
        pressures[i].pressed = pressed(buttons, kPressureTable[i].byte, kPressureTable[i].bit);
    select = pressed(buttons, 0, 0);
    l3 = pressed(buttons, 0, 1);
    r3 = pressed(buttons, 0, 2);
    start = pressed(buttons, 0, 3);
}

RecordedPadState RecordedPadState::fromPad(const PadBase& pad, u32 port, u32 slot) {
    RecordedPadState s(port, slot);
    const u32 mask = pad.GetButtons();
    // The mask's high byte becomes byte 0: a mask of 0xDFFF gives 0xDF and 0xFF, and the clear bit
    // 5 of the first is Right.
    s.buttons = {static_cast<u8>(mask >> 8), static_cast<u8>(mask)};
    std::tie(s.right_x, s.right_y) = pad.GetRawRightAnalog();
    std::tie(s.left_x, s.left_y) = pad.GetRawLeftAnalog();
    s.decodeButtons();
    // The pressure is read apart from the button mask, so a button's flag and its value come from
    // two sources.
    for (size_t i = 0; i < kPressureButtons; i++) s.pressures[i].value = pad.GetRawInput(kPressureTable[i].bind);
    return s;
}

RecordedPadState RecordedPadState::fromBytes(const Bytes& bytes, u32 port, u32 slot) {
    RecordedPadState s(port, slot);
    s.buttons = {bytes[0], bytes[1]};
    s.right_x = bytes[2];
    s.right_y = bytes[3];
    s.left_x = bytes[4];
    s.left_y = bytes[5];
    s.decodeButtons();
    for (size_t i = 0; i < kPressureButtons; i++) s.pressures[i].value = bytes[6 + i];
    return s;
}

RecordedPadState::Bytes RecordedPadState::toBytes() const {
    Bytes b{};
    b[0] = buttons[0];
    b[1] = buttons[1];
    b[2] = right_x;
    b[3] = right_y;
    b[4] = left_x;
    b[5] = left_y;
    for (size_t i = 0; i < kPressureButtons; i++) b[6 + i] = pressures[i].value;
    return b;
}

void RecordedPadState::applyToPad(PadBase& pad) const {
    // Left goes first here, although the recorded bytes hold the right stick before the left.
    pad.SetRawAnalogs({left_x, left_y}, {right_x, right_y});
    for (size_t i = 0; i < kPressureButtons; i++)
        pad.SetRawPressureButton(kPressureTable[i].bind, {pressures[i].pressed, pressures[i].value});
    // These four buttons have no pressure byte in the recording, so they are passed as fully on or
    // fully off.
    pad.Set(DS2::PAD_START, start ? 1.0f : 0.0f);
    pad.Set(DS2::PAD_SELECT, select ? 1.0f : 0.0f);
    pad.Set(DS2::PAD_R3, r3 ? 1.0f : 0.0f);
    pad.Set(DS2::PAD_L3, l3 ? 1.0f : 0.0f);
}

std::string RecordedPadState::describe() const {
    std::string pressed_text;
    // The flag decides, not the pressure, so a pressed button is listed even at 0; Cross held at
    // 255 adds "Cross:255".
    for (const Named& n : kDescribeOrder)
        if (pressures[n.index].pressed) pressed_text += fmt::format(" {}:{}", n.name, pressures[n.index].value);
    const std::pair<bool, const char*> digital[] = {{start, "Start"}, {select, "Select"}, {r3, "R3"}, {l3, "L3"}};
    for (const auto& [on, name] : digital)
        if (on) pressed_text += fmt::format(" {}", name);
    const std::string sticks = fmt::format("Left: [{}, {}] | Right: [{}, {}]", left_x, left_y, right_x, right_y);
    return fmt::format("[PAD {}:{}]\n\t[Buttons]: {}\n\t[Analogs]: {}\n", port, slot, pressed_text, sticks);
}
