/*
 * Holds the binding tables and the behaviour of four simpler pads: guitar, dialer, twister and
 * button panel. Set stores an input in rawInputs or an axis field and, for a button, changes its
 * bit in buttons through ButtonBit and SetBit. When the console sends command 0x42, CommandReply
 * answers from that state, choosing the byte by commandBytesReceived. Other commands go to the
 * shared ReplyCommand, along with the model's traits and pointers to the state it may use.
 */
#include "core/SIO/Pad/PadModels.h"

#include "core/SIO/Pad/PadDualshock2.h"

#include "common/Console.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace {

using Type = InputBindingInfo::Type;
using G = GenericInputBinding;
using ST = SettingDescriptor::Type;

// The clamp comes before the cast because converting a float outside the range of u8 is undefined.
// The fraction is dropped: 0.5 * 255 = 127.5 gives 127.
u8 clamp_byte(float v) {
    return static_cast<u8>(std::clamp(v, 0.0f, 255.0f));
}

constexpr InputBindingInfo kGuitarBindings[] = {
    {"Up", "Strum Up", nullptr, Type::Button, PadGuitar::UP, G::DPadUp},
    {"Down", "Strum Down", nullptr, Type::Button, PadGuitar::DOWN, G::DPadDown},
    {"Select", "Select", nullptr, Type::Button, PadGuitar::SELECT, G::Select},
    {"Start", "Start", nullptr, Type::Button, PadGuitar::START, G::Start},
    {"Green", "Green Fret", nullptr, Type::Button, PadGuitar::GREEN, G::R2},
    {"Red", "Red Fret", nullptr, Type::Button, PadGuitar::RED, G::Circle},
    {"Yellow", "Yellow Fret", nullptr, Type::Button, PadGuitar::YELLOW, G::Triangle},
    {"Blue", "Blue Fret", nullptr, Type::Button, PadGuitar::BLUE, G::Cross},
    {"Orange", "Orange Fret", nullptr, Type::Button, PadGuitar::ORANGE, G::Square},
    {"Whammy", "Whammy Bar", nullptr, Type::HalfAxis, PadGuitar::WHAMMY, G::LeftStickUp},
    {"Tilt", "Tilt Up", nullptr, Type::Button, PadGuitar::TILT, G::L2},
};
constexpr SettingDescriptor kGuitarSettings[] = {
    {ST::Float, "Deadzone", "Whammy Bar Deadzone", "0.00", "0.00", "1.00", "0.01"},
    {ST::Float, "AxisScale", "Whammy Bar Sensitivity", "1.0", "0.01", "2.00", "0.01"},
};
constexpr PadControllerTypeInfo kGuitarInfo = {Pad::ControllerType::Guitar,
                                               "Guitar",
                                               "Guitar",
                                               "\u2443",
                                               kGuitarBindings,
                                               kGuitarSettings,
                                               Pad::VibrationCapabilities::NoVibration};

// The Dialer's first fourteen are the DualShock 2's, with L2 and R2 as plain buttons.
constexpr InputBindingInfo kDialerBindings[] = {
    {"Up", "D-Pad Up", "\u219F", Type::Button, 0, G::DPadUp},
    {"Right", "D-Pad Right", "\u21A0", Type::Button, 1, G::DPadRight},
    {"Down", "D-Pad Down", "\u21A1", Type::Button, 2, G::DPadDown},
    {"Left", "D-Pad Left", "\u219E", Type::Button, 3, G::DPadLeft},
    {"Triangle", "Triangle", "\u21E1", Type::Button, 4, G::Triangle},
    {"Circle", "Circle", "\u21E2", Type::Button, 5, G::Circle},
    {"Cross", "Cross", "\u21E3", Type::Button, 6, G::Cross},
    {"Square", "Square", "\u21E0", Type::Button, 7, G::Square},
    {"Select", "Select", "\u21F7", Type::Button, 8, G::Select},
    {"Start", "Start", "\u21F8", Type::Button, 9, G::Start},
    {"L1", "L1 (Left Bumper)", "\u21B0", Type::Button, 10, G::L1},
    {"L2", "L2 (Left Trigger)", "\u21B2", Type::Button, 11, G::L2},
    {"R1", "R1 (Right Bumper)", "\u21B1", Type::Button, 12, G::R1},
    {"R2", "R2 (Right Trigger)", "\u21B3", Type::Button, 13, G::R2},
    {},
    {},
    {},
    {},
    {"DialLeft", "Dial (Left)", nullptr, Type::HalfAxis, PadDialer::DIAL_LEFT, G::LeftStickLeft},
    {"DialRight", "Dial (Right)", nullptr, Type::HalfAxis, PadDialer::DIAL_RIGHT, G::LeftStickRight},
    {"LargeMotor", "Large (Low Frequency) Motor", nullptr, Type::Motor, 0, G::LargeMotor},
    {"SmallMotor", "Small (High Frequency) Motor", nullptr, Type::Motor, 0, G::SmallMotor},
};
constexpr SettingDescriptor kDialerSettings[] = {
    {ST::Float, "Deadzone", "Dial Deadzone", "0.00", "0.00", "1.00", "0.01"},
    {ST::Float, "AxisScale", "Dial Sensitivity", "1.0", "0.01", "2.00", "0.01"},
};
constexpr PadControllerTypeInfo kDialerInfo = {Pad::ControllerType::Dialer,
                                               "Dialer",
                                               "Dialer",
                                               "\u2446",
                                               kDialerBindings,
                                               kDialerSettings,
                                               Pad::VibrationCapabilities::LargeSmallMotors};

// The blank ninth row lines up with the -1 in the ninth place of PadTwister::ButtonBit, so later
// rows keep their positions.
constexpr InputBindingInfo kTwisterBindings[] = {
    {"Up", "D-Pad Up", "\u219F", Type::Button, PadTwister::UP, G::DPadUp},
    {"Right", "D-Pad Right", "\u21A0", Type::Button, PadTwister::RIGHT, G::DPadRight},
    {"Down", "D-Pad Down", "\u21A1", Type::Button, PadTwister::DOWN, G::DPadDown},
    {"Left", "D-Pad Left", "\u219E", Type::Button, PadTwister::LEFT, G::DPadLeft},
    {"B", "B Button", "\u21D2", Type::Button, PadTwister::B, G::Triangle},
    {"A", "A Button", "\u21D3", Type::Button, PadTwister::A, G::Circle},
    {"I", "I Button", nullptr, Type::Button, PadTwister::I, G::Cross},
    {"II", "II Button", nullptr, Type::Button, PadTwister::II, G::Square},
    {},
    {"Start", "Start", "\u21F8", Type::Button, PadTwister::START, G::Start},
    {"L", "L (Left Bumper)", "\u21B0", Type::Button, PadTwister::L, G::L2},
    {"R", "R (Right Bumper)", "\u21B1", Type::Button, PadTwister::R, G::R2},
    {"TwistLeft", "Twist (Left)", nullptr, Type::HalfAxis, PadTwister::TWIST_LEFT, G::LeftStickLeft},
    {"TwistRight", "Twist (Right)", nullptr, Type::HalfAxis, PadTwister::TWIST_RIGHT, G::LeftStickRight},
    {"LargeMotor", "Large (Low Frequency) Motor", nullptr, Type::Motor, 0, G::LargeMotor},
    {"SmallMotor", "Small (High Frequency) Motor", nullptr, Type::Motor, 0, G::SmallMotor},
};
constexpr SettingDescriptor kTwisterSettings[] = {
    {ST::Float, "Deadzone", "Twist Deadzone", "0.00", "0.00", "1.00", "0.01"},
    {ST::Float, "AxisScale", "Twist Sensitivity", "1.0", "0.01", "2.00", "0.01"},
};
constexpr PadControllerTypeInfo kTwisterInfo = {Pad::ControllerType::Twister,
                                                "Twister",
                                                "Twister",
                                                "\u244B",
                                                kTwisterBindings,
                                                kTwisterSettings,
                                                Pad::VibrationCapabilities::LargeSmallMotors};

// The generic input on each row is the standard button whose bit PadButtonPanel::ButtonBit gives:
// Yellow (Left) is Circle, bit 5. Change the two together.
constexpr InputBindingInfo kPanelBindings[] = {
    {"YellowL", "Yellow (Left)", "\u22C4", Type::Button, PadButtonPanel::YELLOW_L, G::Circle},
    {"YellowR", "Yellow (Right)", "\u22C5", Type::Button, PadButtonPanel::YELLOW_R, G::DPadUp},
    {"BlueL", "Blue (Left)", "\u22C0", Type::Button, PadButtonPanel::BLUE_L, G::Cross},
    {"BlueR", "Blue (Right)", "\u22C1", Type::Button, PadButtonPanel::BLUE_R, G::Square},
    {"WhiteL", "White (Left)", "\u22C6", Type::Button, PadButtonPanel::WHITE_L, G::Triangle},
    {"WhiteR", "White (Right)", "\u22C7", Type::Button, PadButtonPanel::WHITE_R, G::L2},
    {"GreenL", "Green (Left)", "\u22C2", Type::Button, PadButtonPanel::GREEN_L, G::R1},
    {"GreenR", "Green (Right)", "\u22C3", Type::Button, PadButtonPanel::GREEN_R, G::R2},
    {"Red", "Red", "\u22C8", Type::Button, PadButtonPanel::RED, G::L1},
    {"Start", "Start", "\u21F8", Type::Button, PadButtonPanel::START, G::Start},
    {"Select", "Select", "\u21F7", Type::Button, PadButtonPanel::SELECT, G::Select},
};
constexpr const char* kPanelName = "Button Controller";
constexpr PadControllerTypeInfo kPanelInfo = {
    Pad::ControllerType::ButtonPanel,       "ButtonPanel", kPanelName, "\u22BF", kPanelBindings, {},
    Pad::VibrationCapabilities::NoVibration};

} // namespace

// Buttons are active low: a press clears the bit and a release sets it. Indexes without a button
// bit come in as -1 and must stop here, since shifting by a negative count is undefined.
void PadSimpleBase::SetBit(u32 index, bool pressed) {
    const int bit = ButtonBit(index);
    if (bit < 0) return;
    if (pressed)
        buttons &= ~(1u << bit);
    else
        buttons |= 1u << bit;
}

// The pressed flag is taken as given and not worked out from the pressure byte, so the two can
// disagree. An index inside rawInputs but without a button bit still has its byte stored.
void PadSimpleBase::SetRawPressureButton(u32 index, const std::tuple<bool, u8> value) {
    if (index >= rawInputs.size()) return;
    rawInputs[index] = std::get<1>(value);
    SetBit(index, std::get<0>(value));
}

void PadSimpleBase::LogSummary(const char* model) const {
    // Port and slot count from zero here, hence the + 1 in the logged text.
    const auto [port, slot] = Mcd::SlotToPortAndSlot(unifiedSlot);
    LogFmt(LogLevel::Info, LogColour::Default, "Pad: {} Config Finished - P{}/S{} - AL: {} - AB: {}", model,
           port + 1, slot + 1, analogLight ? "On" : "Off", analogLocked ? "Locked" : "Usable");
}

// Guitar.

PadGuitar::PadGuitar(u8 unified_slot, size_t eject_ticks) : PadSimpleBase(unified_slot, eject_ticks) {
    // Digital mode, the same value as PadDualshock2::MODE_DIGITAL.
    currentMode = 0x41;
}

const PadControllerTypeInfo& PadGuitar::GetControllerInfo() {
    return kGuitarInfo;
}

int PadGuitar::ButtonBit(u32 index) const {
    // Bit positions in the 16-bit button word, in index order. Green is bit 1 and Start bit 11; -1
    // is the whammy bar, which is sent as a byte of its own.
    constexpr int kBits[] = {12, 14, 8, 11, 1, 5, 4, 6, 7, -1, 0};
    return index < std::size(kBits) ? kBits[index] : -1;
}

void PadGuitar::SetAxisScale(float deadzone, float scale) {
    whammyDeadzone = deadzone;
    axisScale = scale;
}

void PadGuitar::Set(u32 index, float value) {
    if (index > TILT) return;
    if (index == WHAMMY) {
        // Rest is 127 and full travel is 0. At scale 1 an input of 0.25 gives 127 - 63.75, stored
        // as 63, and anything from about 0.5 up gives 0. With a dead zone of 0.1, a stored 115
        // (12/127, about 0.094) returns to rest while 114 (about 0.102) stays.
        whammy = static_cast<u8>(std::clamp(value * axisScale * -255.0f + 127.0f, 0.0f, 127.0f));
        // The bar's deflection (0 at rest, -1 at full travel) inside the dead zone puts it back to rest.
        if (whammyDeadzone > 0.0f && std::fabs((whammy - 127) / 127.0f) < whammyDeadzone) whammy = 0x7F;
        return;
    }
    // Below the dead zone counts as released; a value equal to it still counts as pressed.
    const float v = value < buttonDeadzone ? 0.0f : value;
    rawInputs[index] = clamp_byte(255.0f * v);
    // The bit follows v and not the stored byte, so a press of 0.001 sets the button although its
    // byte truncates to 0.
    SetBit(index, v > 0.0f);
}

bool PadGuitar::Freeze(StateWrapper& sw) {
    // The marker is reached only if the base state succeeded. The order of the Do calls below is
    // the layout of the saved state, so moving, adding or removing one changes the format.
    if (!PadBase::Freeze(sw) || !sw.DoMarker("PadGuitar")) return false;
    sw.Do(&whammy);
    sw.Do(&analogLight);
    sw.Do(&analogLocked);
    sw.Do(&queryIndex);
    sw.Do(&axisScale);
    sw.Do(&whammyDeadzone);
    sw.Do(&buttonDeadzone);
    return !sw.HasError();
}

u8 PadGuitar::Poll(u8 data) {
    switch (commandBytesReceived) {
    case 3:
        // The mask clears bit 15 of the button word, and a clear bit reads as pressed: 0xFF goes
        // out as 0x7F.
        return static_cast<u8>((buttons >> 8) & 0x7F); // Left is always held
    case 4:
        return static_cast<u8>(buttons);
    case 5:
    case 6:
    case 7:
        return 0x7F;
    case 8:
        return whammy;
    default:
        LogPollFailsafe(data);
        return 0;
    }
}

u8 PadGuitar::CommandReply(u8 data) {
    static constexpr CommandTraits kTraits = {false, false, true, 0x01, false, false, false, false};
    if (currentCommand == 0x42) return Poll(data);
    // The guitar lends ReplyCommand just its queryIndex, having no motor maps or response mask to
    // offer.
    return ReplyCommand(data, kTraits, {&queryIndex});
}

// Dialer and Twister.

void PadMotorBase::SetAxisScale(float deadzone, float scale) {
    axisDeadzone = deadzone;
    axisScale = scale;
}

void PadMotorBase::SetVibrationScale(u32 motor, float scale) {
    // Motor numbers other than 0 and 1 are ignored, which keeps the write inside the array.
    if (motor < 2) vibrationScale[motor] = scale;
}

u8 PadMotorBase::ScaledAxisByte(float value) const {
    // The dead zone cuts off small values but doesn't stretch the rest, so output jumps at its
    // edge. With a dead zone of 0.2 and a scale of 1.5, 0.1 gives 0, 0.5 gives 191 (191.25 cut),
    // and 0.75 is limited to 255.
    const float v = (axisDeadzone > 0.0f && value < axisDeadzone) ? 0.0f : value;
    return clamp_byte(v * axisScale * 255.0f);
}

bool PadMotorBase::Freeze(StateWrapper& sw) {
    // FreezeMarker gives the model's own marker, so this one body serves both the Dialer and the
    // Twister.
    if (!PadBase::Freeze(sw) || !sw.DoMarker(FreezeMarker())) return false;
    sw.Do(&analogLight);
    sw.Do(&analogLocked);
    sw.Do(&queryIndex);
    sw.Do(&vibration);
    sw.Do(&smallMotorMap);
    sw.Do(&largeMotorMap);
    return !sw.HasError();
}

u8 PadMotorBase::CommandReply(u8 data) {
    if (currentCommand != 0x42) {
        // The Dialer's light switches the mode and it reports the light; the Twister does neither.
        const CommandTraits traits = {false, false, SwitchesModeOnLight(), 0x03, FixedStatusLight(), false,
                                      true,  false};
        return ReplyCommand(data, traits, {&queryIndex, &smallMotorMap, &largeMotorMap});
    }
    // Each exchange goes both ways: the console's motor byte comes in while a button byte goes
    // out.
    if (commandBytesReceived == 3) {
        vibration[0] = data;
        return static_cast<u8>(buttons >> 8);
    }
    if (commandBytesReceived == 4) {
        vibration[1] = data;
        // Sent here and not a byte earlier because the motor maps may refer to either of the two
        // vibration bytes, and the second has just arrived.
        SendVibration(vibration, smallMotorMap, largeMotorMap, vibrationScale);
        return static_cast<u8>(buttons);
    }
    // Bytes 5 to 8 are the four axis bytes, which each model lays out in its own PollAnalog.
    if (commandBytesReceived <= 8) return PollAnalog(static_cast<u32>(commandBytesReceived));
    LogPollFailsafe(data);
    return 0;
}

PadDialer::PadDialer(u8 unified_slot, size_t eject_ticks) : PadMotorBase(unified_slot, eject_ticks) {
    // The low digit 3 announces three 16-bit words, which are the two button bytes and the four
    // from PollAnalog.
    currentMode = 0xE3;
}

const PadControllerTypeInfo& PadDialer::GetControllerInfo() {
    return kDialerInfo;
}

int PadDialer::ButtonBit(u32 index) const {
    // The bits follow the DualShock 2 button order, Up to R2. The dial directions and the blank
    // rows lie past the end of the array and get -1 from the check below.
    constexpr int kBits[] = {12, 13, 14, 15, 4, 5, 6, 7, 8, 11, 2, 0, 3, 1};
    return index < std::size(kBits) ? kBits[index] : -1;
}

void PadDialer::Set(u32 index, float value) {
    if (index > DIAL_RIGHT) return;
    if (index == DIAL_LEFT || index == DIAL_RIGHT) {
        rawInputs[index] = ScaledAxisByte(value);
        // Right is positive and left negative, and right wins if both are held. Left at 0.5 with
        // right released is stored as 127 and makes the dial -127.
        dial = rawInputs[DIAL_RIGHT] != 0 ? static_cast<s16>(rawInputs[DIAL_RIGHT])
                                          : static_cast<s16>(-static_cast<s16>(rawInputs[DIAL_LEFT]));
        return;
    }
    // Rejects the blank rows between R2 and the dial before anything is stored for them.
    if (ButtonBit(index) < 0) return;
    rawInputs[index] = clamp_byte(255.0f * value);
    SetBit(index, rawInputs[index] != 0);
}

void PadDialer::SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8>) {
    // The left pair is the dial as one signed word, low byte first: 0x81, 0xFF is 0xFF81, or -127.
    // GetRawLeftAnalog splits it the same way, so the two round-trip.
    dial = static_cast<s16>(static_cast<u16>(std::get<0>(left) | (std::get<1>(left) << 8)));
}

std::tuple<u8, u8> PadDialer::GetRawLeftAnalog() const {
    const u16 word = static_cast<u16>(dial);
    return {static_cast<u8>(word), static_cast<u8>(word >> 8)};
}

float PadDialer::GetEffectiveInput(u32 index) const {
    // Set keeps the dial within 255 either way, giving 0 to 1 here. SetRawAnalogs can store any
    // 16-bit value, so the result may then go above 1.
    if (index == DIAL_LEFT) return dial < 0 ? -dial / 255.0f : 0.0f;
    if (index == DIAL_RIGHT) return dial > 0 ? dial / 255.0f : 0.0f;
    return GetRawInput(index);
}

u8 PadDialer::PollAnalog(u32 byte) {
    const u16 word = static_cast<u16>(dial);
    switch (byte) {
    case 5:
        return static_cast<u8>(word);
    case 6:
        return static_cast<u8>(word >> 8);
    case 7: {
        // This is the movement since byte 7 was last read, not the side the dial is on: going from
        // -127 back to 0 reports 1. lastDial changes only here, so a poll that ends earlier leaves
        // the movement for the next one.
        const u8 direction = dial > lastDial ? 1 : dial < lastDial ? 2 : 0;
        lastDial = dial;
        return direction;
    }
    default:
        return 0x00;
    }
}

PadTwister::PadTwister(u8 unified_slot, size_t eject_ticks) : PadMotorBase(unified_slot, eject_ticks) {
    // As with the Dialer, the low digit 3 stands for six reply bytes: two of buttons and four from
    // PollAnalog.
    currentMode = 0x23;
}

const PadControllerTypeInfo& PadTwister::GetControllerInfo() {
    return kTwisterInfo;
}

int PadTwister::ButtonBit(u32 index) const {
    constexpr int kBits[] = {12, 13, 14, 15, 4, 5, 6, 7, -1, 11, 2, 3};
    return index < std::size(kBits) ? kBits[index] : -1;
}

void PadTwister::Set(u32 index, float value) {
    // EMPTY is the blank row of the table and has no state to set.
    if (index > TWIST_RIGHT || index == EMPTY) return;
    if (index == TWIST_LEFT || index == TWIST_RIGHT) {
        rawInputs[index] = ScaledAxisByte(value);
        // Both halves are folded into one byte, and right wins if both are held. Right at 100
        // gives 127 + 50 = 177, left at 100 gives 127 - 49 = 78.
        const u8 right = rawInputs[TWIST_RIGHT], left = rawInputs[TWIST_LEFT];
        // Both released reads 0x80, full left 0, full right 255.
        if (right != 0)
            twist = static_cast<u8>(127 + (right + 1) / 2);
        else
            twist = left == 0 ? 0x80 : static_cast<u8>(127 - (left - 1) / 2);
        return;
    }
    rawInputs[index] = clamp_byte(255.0f * value);
    // I, II and L are sent both as a button bit and as an analog byte, so each keeps a copy for
    // PollAnalog. R has only its bit.
    if (index == I)
        analogI = rawInputs[index];
    else if (index == II)
        analogII = rawInputs[index];
    else if (index == L)
        analogL = rawInputs[index];
    SetBit(index, rawInputs[index] != 0);
}

void PadTwister::SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) {
    // The order here is I, II, then L, twist, while PollAnalog sends twist first. The button bits
    // and rawInputs aren't touched.
    std::tie(analogI, analogII) = left;
    std::tie(analogL, twist) = right;
}

float PadTwister::GetEffectiveInput(u32 index) const {
    switch (index) {
    case I:
        return analogI;
    case II:
        return analogII;
    case L:
        return analogL;
    case TWIST_LEFT:
        // 127 and 128 both count as centre, so neither direction reports anything there. Each side
        // then runs from 1/127 to 1: 126 down to 0 for left, 129 up to 255 for right.
        return twist <= 126 ? (127 - twist) / 127.0f : 0.0f;
    case TWIST_RIGHT:
        return twist >= 129 ? (twist - 128) / 127.0f : 0.0f;
    default:
        return GetRawInput(index);
    }
}

u8 PadTwister::PollAnalog(u32 byte) {
    switch (byte) {
    case 5:
        return twist;
    case 6:
        return analogI;
    case 7:
        return analogII;
    case 8:
        return analogL;
    default:
        return 0x00;
    }
}

// Button controller.

PadButtonPanel::PadButtonPanel(u8 unified_slot, size_t eject_ticks)
    : PadSimpleBase(unified_slot, eject_ticks) {
    currentMode = 0x41;
}

const PadControllerTypeInfo& PadButtonPanel::GetControllerInfo() {
    return kPanelInfo;
}

int PadButtonPanel::ButtonBit(u32 index) const {
    // Positions in the button word, in the order of kPanelBindings. The panel's colours are spread
    // over both bytes, with Yellow (Right) on bit 12, the D-pad's Up.
    constexpr int kBits[] = {5, 12, 6, 7, 4, 0, 3, 1, 2, 11, 8};
    return index < std::size(kBits) ? kBits[index] : -1;
}

void PadButtonPanel::Set(u32 index, float value) {
    if (index > SELECT) return;
    rawInputs[index] = clamp_byte(255.0f * value);
    // Any value other than zero is a press, with no dead zone, even when it's too small to give a
    // nonzero byte.
    SetBit(index, value != 0.0f);
}

bool PadButtonPanel::Freeze(StateWrapper& sw) {
    if (!PadBase::Freeze(sw) || !sw.DoMarker("PadButtonPanel")) return false;
    sw.Do(&analogLight);
    sw.Do(&analogLocked);
    sw.Do(&reserved);
    sw.Do(&queryIndex);
    sw.Do(&responseBytes);
    return !sw.HasError();
}

// Logs what LogSummary does plus the response mask, by name and as eight hex digits.
void PadButtonPanel::ConfigLog() const {
    const auto [port, slot] = Mcd::SlotToPortAndSlot(unifiedSlot);
    LogFmt(LogLevel::Info, LogColour::Default,
           "Pad: {} Config Finished - P{}/S{} - AL: {} - AB: {} - RB: {} (0x{:08X})", kPanelName, port + 1,
           slot + 1, analogLight ? "On" : "Off", analogLocked ? "Locked" : "Usable",
           ResponseBytesName(responseBytes), responseBytes);
}

u8 PadButtonPanel::Poll(u8 data) {
    // The mask clears bits 13 to 15, so Right, Down and Left of the D-pad always read as held. Bit
    // 12 passes through because Yellow (Right) uses it.
    if (commandBytesReceived == 3) return static_cast<u8>((buttons >> 8) & 0x1F);
    if (commandBytesReceived == 4) {
        if (currentMode == 0x41) Acknowledge();
        return static_cast<u8>(buttons);
    }
    LogPollFailsafe(data);
    return 0;
}

u8 PadButtonPanel::CommandReply(u8 data) {
    static constexpr CommandTraits kTraits = {true, true, true, 0x03, false, true, false, true};
    if (currentCommand == 0x42) return Poll(data);
    // The two null pointers stand where the Dialer and Twister pass their motor maps; the panel
    // has no motors. The response mask comes last and is the value ConfigLog prints.
    return ReplyCommand(data, kTraits, {&queryIndex, nullptr, nullptr, &responseBytes});
}
