/*
 * Inputs arrive through Set or the SetRaw calls, and replies leave a byte at a time through
 * CommandReply. Stick directions come in as eight half-axis inputs, but the console reads one byte
 * per axis from analogs, so UpdateStick works on a whole stick at a time. The scale, dead zone and
 * inversion settings sit beside that state.
 */
#pragma once
// The DualShock 2: digital, analog and pressure modes, the configuration protocol, two motors.

#include "core/SIO/Pad/PadBase.h"

class PadDualshock2 final : public PadBase {
public:
    // These values are the bind indexes given to Set. The Dialer's bindings use 0 to 13 in the
    // same order, so moving one of the first fourteen breaks that match.
    enum Inputs : u32 {
        PAD_UP,
        PAD_RIGHT,
        PAD_DOWN,
        PAD_LEFT,
        PAD_TRIANGLE,
        PAD_CIRCLE,
        PAD_CROSS,
        PAD_SQUARE,
        PAD_SELECT,
        PAD_START,
        PAD_L1,
        PAD_L2,
        PAD_R1,
        PAD_R2,
        PAD_L3,
        PAD_R3,
        PAD_ANALOG,
        PAD_PRESSURE,
        PAD_L_UP,
        PAD_L_RIGHT,
        PAD_L_DOWN,
        PAD_L_LEFT,
        PAD_R_UP,
        PAD_R_RIGHT,
        PAD_R_DOWN,
        PAD_R_LEFT,
        LENGTH,
    };

    // The low digit counts the 16-bit words of a poll reply: 1 is the two button bytes, 3 adds
    // four stick bytes, and 9 adds twelve pressure bytes.
    static constexpr u8 MODE_DIGITAL = 0x41;
    static constexpr u8 MODE_ANALOG = 0x73;
    static constexpr u8 MODE_DS2_NATIVE = 0x79;

    PadDualshock2(u8 unified_slot, size_t eject_ticks);

    static const PadControllerTypeInfo& GetControllerInfo();

    Pad::ControllerType GetType() const override { return Pad::ControllerType::DualShock2; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32 index, float value) override;
    void SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) override;
    void SetRawPressureButton(u32 index, const std::tuple<bool, u8> value) override;
    void SetAxisScale(float deadzone, float scale) override;
    float GetVibrationScale(u32 motor) const override;
    void SetVibrationScale(u32 motor, float scale) override;
    float GetPressureModifier() const override { return pressureModifier; }
    void SetPressureModifier(float mod) override { pressureModifier = mod; }
    void SetButtonDeadzone(float deadzone) override { buttonDeadzone = deadzone; }
    void SetAnalogInvertL(bool x, bool y) override;
    void SetAnalogInvertR(bool x, bool y) override;
    float GetEffectiveInput(u32 index) const override;
    std::tuple<u8, u8> GetRawLeftAnalog() const override { return {analogs.lx, analogs.ly}; }
    std::tuple<u8, u8> GetRawRightAnalog() const override { return {analogs.rx, analogs.ry}; }
    u32 GetButtons() const override { return buttons; }
    u8 GetPressure(u32 index) const override;
    bool Freeze(StateWrapper& sw) override;

private:
    struct Analogs {
        // 0x7F is the centre of an axis, so a new pad has both sticks at rest.
        u8 lx = 0x7F, ly = 0x7F, rx = 0x7F, ry = 0x7F;
    };

    void UpdateStick(bool left);
    u8 CommandReply(u8 data) override;
    void ConfigLog() const override;
    u8 Poll(u8 data);

    // A clear bit is a held button, so all ones means nothing is pressed.
    u32 buttons = 0xFFFFFFFFu;
    Analogs analogs;
    bool invertLX = false, invertLY = false, invertRX = false, invertRY = false;
    bool analogPressLatch = false;
    bool queryIndex = false;
    u32 responseBytes = 0;
    std::array<u8, 2> vibration{};
    float axisScale = 1.0f;
    float axisDeadzone = 0.0f;
    std::array<float, 2> vibrationScale{1.0f, 1.0f};
    float pressureModifier = 0.5f;
    float buttonDeadzone = 0.0f;
    u8 smallMotorMap = 0xFF;
    u8 largeMotorMap = 0xFF;
};
