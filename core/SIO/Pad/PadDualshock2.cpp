/*
 * Emulates the DualShock 2: host input goes in through Set or the raw setters, and the game reads
 * it through the poll command. A button is held twice, as an active-low bit in buttons and as a
 * pressure byte in rawInputs, while UpdateStick merges the stick halves in rawInputs into axis
 * bytes. The poll sends bits, axes and pressures in that order and takes two motor bytes in
 * return; other commands go to the shared replies of PadBase. Axis scale, dead zones and inversion
 * apply when input is set, so a changed setting shows at the next Set.
 */
#include "core/SIO/Pad/PadDualshock2.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"
#include "common/Host.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace {

using Type = InputBindingInfo::Type;
using G = GenericInputBinding;

// The first string of a row is the settings key under which its binding is stored, so renaming one
// loses saved bindings.
constexpr InputBindingInfo kBindings[] = {
    {"Up", "D-Pad Up", "\u219F", Type::Button, PadDualshock2::PAD_UP, G::DPadUp},
    {"Right", "D-Pad Right", "\u21A0", Type::Button, PadDualshock2::PAD_RIGHT, G::DPadRight},
    {"Down", "D-Pad Down", "\u21A1", Type::Button, PadDualshock2::PAD_DOWN, G::DPadDown},
    {"Left", "D-Pad Left", "\u219E", Type::Button, PadDualshock2::PAD_LEFT, G::DPadLeft},
    {"Triangle", "Triangle", "\u21E1", Type::Button, PadDualshock2::PAD_TRIANGLE, G::Triangle},
    {"Circle", "Circle", "\u21E2", Type::Button, PadDualshock2::PAD_CIRCLE, G::Circle},
    {"Cross", "Cross", "\u21E3", Type::Button, PadDualshock2::PAD_CROSS, G::Cross},
    {"Square", "Square", "\u21E0", Type::Button, PadDualshock2::PAD_SQUARE, G::Square},
    {"Select", "Select", "\u21F7", Type::Button, PadDualshock2::PAD_SELECT, G::Select},
    {"Start", "Start", "\u21F8", Type::Button, PadDualshock2::PAD_START, G::Start},
    {"L1", "L1 (Left Bumper)", "\u21B0", Type::Button, PadDualshock2::PAD_L1, G::L1},
    {"L2", "L2 (Left Trigger)", "\u21B2", Type::HalfAxis, PadDualshock2::PAD_L2, G::L2},
    {"R1", "R1 (Right Bumper)", "\u21B1", Type::Button, PadDualshock2::PAD_R1, G::R1},
    {"R2", "R2 (Right Trigger)", "\u21B3", Type::HalfAxis, PadDualshock2::PAD_R2, G::R2},
    {"L3", "L3 (Left Stick Button)", "\u21BA", Type::Button, PadDualshock2::PAD_L3, G::L3},
    {"R3", "R3 (Right Stick Button)", "\u21BB", Type::Button, PadDualshock2::PAD_R3, G::R3},
    {"Analog", "Analog Toggle", "\u21D4", Type::Button, PadDualshock2::PAD_ANALOG, G::System},
    {"Pressure", "Apply Pressure", "\u21F3", Type::Button, PadDualshock2::PAD_PRESSURE, G::Unknown},
    {"LUp", "Left Stick Up", "\u21BE", Type::HalfAxis, PadDualshock2::PAD_L_UP, G::LeftStickUp},
    {"LRight", "Left Stick Right", "\u21C0", Type::HalfAxis, PadDualshock2::PAD_L_RIGHT, G::LeftStickRight},
    {"LDown", "Left Stick Down", "\u21C2", Type::HalfAxis, PadDualshock2::PAD_L_DOWN, G::LeftStickDown},
    {"LLeft", "Left Stick Left", "\u21BC", Type::HalfAxis, PadDualshock2::PAD_L_LEFT, G::LeftStickLeft},
    {"RUp", "Right Stick Up", "\u21BF", Type::HalfAxis, PadDualshock2::PAD_R_UP, G::RightStickUp},
    {"RRight", "Right Stick Right", "\u21C1", Type::HalfAxis, PadDualshock2::PAD_R_RIGHT, G::RightStickRight},
    {"RDown", "Right Stick Down", "\u21C3", Type::HalfAxis, PadDualshock2::PAD_R_DOWN, G::RightStickDown},
    {"RLeft", "Right Stick Left", "\u21BD", Type::HalfAxis, PadDualshock2::PAD_R_LEFT, G::RightStickLeft},
    {"LargeMotor", "Large (Low Frequency) Motor", nullptr, Type::Motor, 0, G::LargeMotor},
    {"SmallMotor", "Small (High Frequency) Motor", nullptr, Type::Motor, 0, G::SmallMotor},
};

using ST = SettingDescriptor::Type;
constexpr SettingDescriptor kSettings[] = {
    {ST::IntegerList, "InvertL", "Invert Left Stick", "0", "0", "3", nullptr},
    {ST::IntegerList, "InvertR", "Invert Right Stick", "0", "0", "3", nullptr},
    {ST::Float, "Deadzone", "Analog Deadzone", "0.00", "0.00", "1.00", "0.01"},
    {ST::Float, "AxisScale", "Analog Sensitivity", "1.33", "0.01", "2.00", "0.01"},
    {ST::Float, "LargeMotorScale", "Large Motor Vibration Scale", "1.00", "0.00", "2.00", "0.01"},
    {ST::Float, "SmallMotorScale", "Small Motor Vibration Scale", "1.00", "0.00", "2.00", "0.01"},
    {ST::Float, "ButtonDeadzone", "Button/Trigger Deadzone", "0.00", "0.00", "1.00", "0.01"},
    {ST::Float, "PressureModifier", "Pressure Modifier Amount", "0.50", "0.01", "1.00", "0.01"},
};

constexpr PadControllerTypeInfo kInfo = {Pad::ControllerType::DualShock2,
                                         "DualShock2",
                                         "DualShock 2",
                                         "\u2441",
                                         kBindings,
                                         kSettings,
                                         Pad::VibrationCapabilities::LargeSmallMotors};

// The button bit of each input index; the Analog and Pressure bits never reach the game.
constexpr u8 kButtonBits[] = {12, 13, 14, 15, 4, 5, 6, 7, 8, 11, 2, 0, 3, 1, 9, 10, 16, 17};

// Clamps before the cast, since converting an out-of-range float to u8 is undefined. The fraction
// is cut: 127.5 becomes 127.
u8 clamp_byte(float v) {
    return static_cast<u8>(std::clamp(v, 0.0f, 255.0f));
}

// The word is active low, as the game reads it: a pressed button clears its bit.
void set_bit(u32& word, u32 bit, bool pressed) {
    if (pressed)
        word &= ~(1u << bit);
    else
        word |= 1u << bit;
}

const char* motor_map_name(u8 map, bool large) {
    if (map == 0xFF) return "Disabled";
    if (map == 0x00) return large ? "Inverted" : "Normal";
    if (map == 0x01) return large ? "Normal" : "Inverted";
    return "Undefined";
}

} // namespace

const PadControllerTypeInfo& PadDualshock2::GetControllerInfo() {
    return kInfo;
}

PadDualshock2::PadDualshock2(u8 unified_slot, size_t eject_ticks) : PadBase(unified_slot, eject_ticks) {
    currentMode = MODE_DIGITAL;
}

// Works from the stored halves, not from the changed one alone, because the opposite half and the
// other axis affect the result too. Inversion swaps the roles of the two halves.
void PadDualshock2::UpdateStick(bool left) {
    const u32 up = left ? PAD_L_UP : PAD_R_UP, right = left ? PAD_L_RIGHT : PAD_R_RIGHT;
    const u32 down = left ? PAD_L_DOWN : PAD_R_DOWN, lft = left ? PAD_L_LEFT : PAD_R_LEFT;
    const bool inv_x = left ? invertLX : invertRX, inv_y = left ? invertLY : invertRY;
    // The increasing direction wins when both halves are pushed.
    const u32 inc_x = inv_x ? lft : right, dec_x = inv_x ? right : lft;
    const u32 inc_y = inv_y ? up : down, dec_y = inv_y ? down : up;
    // The centre is 127: with both halves at 0 the second return gives 255 / 2 = 127. An
    // increasing half of 1 gives 128 and one of 255 gives 255; a decreasing half of 255 gives 0.
    const auto axis = [this](u32 inc, u32 dec) -> u8 {
        if (rawInputs[inc] != 0) return static_cast<u8>((rawInputs[inc] + 1) / 2 + 127);
        return static_cast<u8>((255 - rawInputs[dec]) / 2);
    };
    u8& sx = left ? analogs.lx : analogs.rx;
    u8& sy = left ? analogs.ly : analogs.ry;
    sx = axis(inc_x, dec_x);
    sy = axis(inc_y, dec_y);
    if (axisDeadzone <= 0.0f) return;
    const auto frac = [this](u32 inc, u32 dec) -> float {
        if (rawInputs[inc] != 0) return rawInputs[inc] / 255.0f;
        return -(rawInputs[dec] / 255.0f);
    };
    // With x = 0.3, y = 0.4 and a dead zone of 0.6 the circle's point is (0.36, 0.48), so the
    // stick is centred. With a dead zone of 0.4 it is (0.24, 0.32), and the axis bytes stay as
    // computed, without rescaling.
    const float x = frac(inc_x, dec_x), y = frac(inc_y, dec_y);
    if (x == 0.0f && y == 0.0f) return;
    // A circular dead zone: the stick is inside when neither component passes the circle at its angle.
    // The circle's components carry the stick's signs; their magnitudes keep a rounded cosine near an axis
    // from flipping the test.
    const float theta = std::atan2(y, x);
    const float cx = std::fabs(std::cos(theta) * axisDeadzone),
                cy = std::fabs(std::sin(theta) * axisDeadzone);
    const bool in_x = x >= 0.0f ? x <= cx : -x < cx;
    const bool in_y = y >= 0.0f ? y <= cy : -y < cy;
    if (in_x && in_y) sx = sy = 0x7F;
}

// The range tests rely on the order of the indices: buttons first, then the left stick halves,
// then the right ones. An index past PAD_R_LEFT is ignored.
void PadDualshock2::Set(u32 index, float value) {
    if (index > PAD_R_LEFT) return;
    if (index >= PAD_L_UP) {
        // The sensitivity is applied before the clamp, so at the default 1.33 a push of just over
        // 0.75 already gives 255.
        rawInputs[index] = clamp_byte(value * axisScale * 255.0f);
        UpdateStick(index <= PAD_L_LEFT);
        return;
    }
    // Triggers bypass the pressure modifier, which is why the rescaling loop further down skips
    // them as well.
    if (index == PAD_L2 || index == PAD_R2) {
        float v = std::clamp(value, 0.0f, 1.0f);
        if (buttonDeadzone > 0.0f && v < buttonDeadzone) v = 0.0f;
        rawInputs[index] = static_cast<u8>(255.0f * v);
        set_bit(buttons, kButtonBits[index], v > 0.0f);
        return;
    }
    // A set bit means the modifier is released and gives full pressure; while it is held, a full
    // press at modifier 0.5 stores 127.
    const float m = (buttons & (1u << kButtonBits[PAD_PRESSURE])) ? 1.0f : pressureModifier;
    const float v = value < buttonDeadzone ? 0.0f : value;
    rawInputs[index] = clamp_byte(m * v * 255.0f);
    set_bit(buttons, kButtonBits[index], v > 0.0f);

    if (index == PAD_ANALOG) {
        // The latch turns a held button into one toggle: while it is set, another positive value
        // for Analog changes nothing. It is set even when the game has locked the mode, so that
        // press is used up.
        if (value > 0.0f && !analogPressLatch) {
            analogPressLatch = true;
            if (!analogLocked) {
                analogLight = !analogLight;
                currentMode = analogLight ? MODE_ANALOG : MODE_DIGITAL;
                const auto [port, slot] = Mcd::SlotToPortAndSlot(unifiedSlot);
                const std::string_view text =
                    analogLight
                        ? Host::TranslateView("Pad", "Analog light is now on for port {0} / slot {1}")
                        : Host::TranslateView("Pad", "Analog light is now off for port {0} / slot {1}");
                ImGuiManager::QueueOSDMessageString(fmt::format("PadAnalogButtonChange{}{}", port, slot),
                                              fmt::format(fmt::runtime(text), port + 1, slot + 1), 5.0f);
            }
        } else {
            analogPressLatch = false;
        }
        return;
    }
    if (index == PAD_PRESSURE) {
        // The bit was updated above, so this is the new state. Buttons already down are rescaled
        // at once and need not be pressed again; the division on release needs a nonzero modifier.
        const bool held = !(buttons & (1u << kButtonBits[PAD_PRESSURE]));
        const float f = held ? pressureModifier : 1.0f / pressureModifier;
        for (u32 i = 0; i <= PAD_ANALOG; ++i) {
            if (i == PAD_L2 || i == PAD_R2) continue;
            const u8 b = rawInputs[i];
            // The added half makes up for truncation: at modifier 0.5 a stored 255 becomes 127 on
            // pressing and (127 + 0.5) * 2 = 255 on release, where 127 * 2 would give 254. Zero
            // stays zero, so released buttons gain no pressure.
            rawInputs[i] = clamp_byte((b + (b != 0 ? 0.5f : 0.0f)) * f);
        }
    }
    analogPressLatch = false;
}

// Writes the axis bytes directly, past inversion, scale and dead zone. rawInputs is not touched,
// so the next Set on the same stick replaces these values with ones built from the stored halves.
void PadDualshock2::SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) {
    std::tie(analogs.lx, analogs.ly) = left;
    std::tie(analogs.rx, analogs.ry) = right;
}

// State and pressure are stored as given and need not agree. Stick halves have no button bit and
// are ignored.
void PadDualshock2::SetRawPressureButton(u32 index, const std::tuple<bool, u8> value) {
    if (index >= std::size(kButtonBits)) return;
    const auto [pressed, pressure] = value;
    rawInputs[index] = pressure;
    set_bit(buttons, kButtonBits[index], pressed);
}

void PadDualshock2::SetAxisScale(float deadzone, float scale) {
    axisDeadzone = deadzone;
    axisScale = scale;
}

float PadDualshock2::GetVibrationScale(u32 motor) const {
    return motor < 2 ? vibrationScale[motor] : 0.0f;
}

void PadDualshock2::SetVibrationScale(u32 motor, float scale) {
    if (motor < 2) vibrationScale[motor] = scale;
}

void PadDualshock2::SetAnalogInvertL(bool x, bool y) {
    invertLX = x;
    invertLY = y;
}

void PadDualshock2::SetAnalogInvertR(bool x, bool y) {
    invertRX = x;
    invertRY = y;
}

// Stick directions are read back from the merged axis bytes as signed fractions: 255 gives 1.0, 0
// gives -1.0, and at 127 both directions give 0. Other inputs return their raw byte, 0 to 255.
float PadDualshock2::GetEffectiveInput(u32 index) const {
    const auto increasing = [](u8 b) { return b >= 128 ? (b - 127) / 128.0f : 0.0f; };
    const auto decreasing = [](u8 b) { return b <= 126 ? (127 - b) / -127.0f : 0.0f; };
    switch (index) {
    case PAD_L_RIGHT:
        return increasing(analogs.lx);
    case PAD_L_DOWN:
        return increasing(analogs.ly);
    case PAD_R_RIGHT:
        return increasing(analogs.rx);
    case PAD_R_DOWN:
        return increasing(analogs.ry);
    case PAD_L_LEFT:
        return decreasing(analogs.lx);
    case PAD_L_UP:
        return decreasing(analogs.ly);
    case PAD_R_LEFT:
        return decreasing(analogs.rx);
    case PAD_R_UP:
        return decreasing(analogs.ry);
    default:
        return GetRawInput(index);
    }
}

u8 PadDualshock2::GetPressure(u32 index) const {
    switch (index) {
    case PAD_L_UP:
    case PAD_L_DOWN:
        return analogs.ly;
    case PAD_L_RIGHT:
    case PAD_L_LEFT:
        return analogs.lx;
    case PAD_R_UP:
    case PAD_R_DOWN:
        return analogs.ry;
    case PAD_R_RIGHT:
    case PAD_R_LEFT:
        return analogs.rx;
    default:
        return GetRawInput(index);
    }
}

// The base fields come first, and the order is the layout of the state. Buttons, pressures and
// axis bytes are not stored, so a load leaves them as host input last set them.
bool PadDualshock2::Freeze(StateWrapper& sw) {
    if (!PadBase::Freeze(sw) || !sw.DoMarker("PadDualshock2")) return false;
    sw.Do(&analogLight);
    sw.Do(&analogLocked);
    sw.Do(&analogPressLatch);
    sw.Do(&queryIndex);
    sw.Do(&responseBytes);
    sw.Do(&vibration);
    sw.Do(&smallMotorMap);
    sw.Do(&largeMotorMap);
    return !sw.HasError();
}

void PadDualshock2::ConfigLog() const {
    const auto [port, slot] = Mcd::SlotToPortAndSlot(unifiedSlot);
    LogFmt(
        LogLevel::Info, LogColour::Default,
        "Pad: DS2 Config Finished - P{0}/S{1} - AL: {2} - AB: {3} - VS: {4} - VL: {5} - RB: {6} (0x{7:08X})",
        port + 1, slot + 1, analogLight ? "On" : "Off", analogLocked ? "Locked" : "Usable",
        motor_map_name(smallMotorMap, false), motor_map_name(largeMotorMap, true),
        ResponseBytesName(responseBytes), responseBytes);
}

// A digital poll ends with byte 4, an analog one with byte 8 and a native one with byte 20. The
// button word goes out high byte first: Cross held alone clears bit 6, so byte 3 is 0xFF and byte
// 4 is 0xBF.
u8 PadDualshock2::Poll(u8 data) {
    switch (commandBytesReceived) {
    case 3:
        vibration[0] = data;
        return static_cast<u8>(buttons >> 8);
    case 4:
        vibration[1] = data;
        // The maps can point either motor at either byte, so vibration has to wait until both have
        // arrived.
        SendVibration(vibration, smallMotorMap, largeMotorMap, vibrationScale);
        if (currentMode == MODE_DIGITAL) Acknowledge();
        return static_cast<u8>(buttons);
    case 5:
        return analogs.rx;
    case 6:
        return analogs.ry;
    case 7:
        return analogs.lx;
    case 8:
        Acknowledge();
        return analogs.ly;
    default:
        break;
    }
    if (commandBytesReceived >= 9 && commandBytesReceived <= 20) {
        constexpr u32 kOrder[] = {PAD_RIGHT, PAD_LEFT,   PAD_UP, PAD_DOWN, PAD_TRIANGLE, PAD_CIRCLE,
                                  PAD_CROSS, PAD_SQUARE, PAD_L1, PAD_R1,   PAD_L2,       PAD_R2};
        const u32 input = kOrder[commandBytesReceived - 9];
        // Byte 9 is Right and byte 15 is Cross. The bit decides first, so a released button reads
        // 0 whatever pressure rawInputs still holds.
        return (buttons & (1u << kButtonBits[input])) ? 0 : rawInputs[input];
    }
    LogPollFailsafe(data);
    return 0;
}

u8 PadDualshock2::CommandReply(u8 data) {
    static constexpr CommandTraits kTraits = {true, true, true, 0x03, false, true, true, true};
    // The poll is taken out first because ReplyCommand has no case for 0x42 and would answer 0x00.
    if (currentCommand == 0x42) return Poll(data);
    return ReplyCommand(data, kTraits, {&queryIndex, &smallMotorMap, &largeMotorMap, &responseBytes});
}
