/*
 * Four peripheral models sit on two layers of shared behaviour. PadSimpleBase supplies neutral
 * answers for the tuning and analog calls, so a caller can configure a pad through PadBase without
 * asking which model it holds. PadMotorBase adds vibration and axis tuning for the two models with
 * motors, and keeps one CommandReply for both, with small virtual hooks where they differ. The
 * guitar and the button panel skip that layer and answer the protocol themselves.
 */
#pragma once
// The guitar, jog-dial, twist and nine-button controllers: their own input mapping and protocol answers
// over the DualShock 2's conventions.

#include "core/SIO/Pad/PadBase.h"

// Shared do-nothing answers of the operations a model has no use for.
class PadSimpleBase : public PadBase {
public:
    using PadBase::PadBase;
    // The empty setters here are deliberate sinks: ApplyConfiguration sends axis, deadzone,
    // pressure and inversion settings to every slot, whatever model is in it. A model that uses
    // one of them has to override it, or the setting is dropped without notice.
    void SetRawAnalogs(const std::tuple<u8, u8>, const std::tuple<u8, u8>) override {}
    void SetRawPressureButton(u32 index, const std::tuple<bool, u8> value) override;
    void SetAxisScale(float, float) override {}
    float GetVibrationScale(u32) const override { return 0.0f; }
    void SetVibrationScale(u32, float) override {}
    float GetPressureModifier() const override { return 0.0f; }
    void SetPressureModifier(float) override {}
    void SetButtonDeadzone(float) override {}
    void SetAnalogInvertL(bool, bool) override {}
    void SetAnalogInvertR(bool, bool) override {}
    // Maps the raw 0-255 input to 0.0-1.0 with no deadzone or scale, so a raw 51 gives 0.2. Models
    // that shape an input further override this.
    float GetEffectiveInput(u32 index) const override { return GetRawInput(index) / 255.0f; }
    // 0x7F is the middle of the byte range, so a model without sticks reports them at rest and not
    // pushed to one side.
    std::tuple<u8, u8> GetRawLeftAnalog() const override { return {0x7F, 0x7F}; }
    std::tuple<u8, u8> GetRawRightAnalog() const override { return {0x7F, 0x7F}; }
    u32 GetButtons() const override { return buttons; }
    u8 GetPressure(u32) const override { return 0; }

protected:
    // The button bit of an input index, or -1 for an input without one.
    virtual int ButtonBit(u32 index) const = 0;
    void SetBit(u32 index, bool pressed);
    void LogSummary(const char* model) const;

    // Active low: a cleared bit is a held button, so all ones means nothing is pressed.
    // PadButtonPanel relies on this when it clears mask 0xE000 to hold three buttons down.
    u32 buttons = 0xFFFFFFFFu;
    bool queryIndex = false;
};

class PadGuitar final : public PadSimpleBase {
public:
    // The values are the bind indices that SetPadInput hands to Set, so reordering them would
    // remap inputs. LENGTH is the count, 11, and not an input.
    enum Inputs : u32 { UP, DOWN, SELECT, START, GREEN, RED, YELLOW, BLUE, ORANGE, WHAMMY, TILT, LENGTH };

    PadGuitar(u8 unified_slot, size_t eject_ticks);
    // Static, so the record can be had without a device; GetInfo returns the same object through
    // the virtual interface.
    static const PadControllerTypeInfo& GetControllerInfo();
    Pad::ControllerType GetType() const override { return Pad::ControllerType::Guitar; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32 index, float value) override;
    void SetAxisScale(float deadzone, float scale) override;
    void SetButtonDeadzone(float deadzone) override { buttonDeadzone = deadzone; }
    // The whammy bar's position travels through the pressure query; any other index reads 0, as
    // the guitar has no pressure-sensitive buttons.
    u8 GetPressure(u32 index) const override { return index == WHAMMY ? whammy : 0; }
    bool Freeze(StateWrapper& sw) override;

private:
    int ButtonBit(u32 index) const override;
    u8 CommandReply(u8 data) override;
    void ConfigLog() const override { LogSummary("Guitar"); }
    u8 Poll(u8 data);

    u8 whammy = 0x7F;
    float axisScale = 1.0f;
    float whammyDeadzone = 0.0f;
    float buttonDeadzone = 0.0f;
};

// The Dialer and Twister share their protocol: two motors mapped as the DualShock 2's.
class PadMotorBase : public PadSimpleBase {
public:
    using PadSimpleBase::PadSimpleBase;
    void SetAxisScale(float deadzone, float scale) override;
    // The bound check keeps a motor number above 1 from reading past the two-entry array.
    float GetVibrationScale(u32 motor) const override { return motor < 2 ? vibrationScale[motor] : 0.0f; }
    void SetVibrationScale(u32 motor, float scale) override;
    bool Freeze(StateWrapper& sw) override;

protected:
    u8 CommandReply(u8 data) override;
    // These pure virtual hooks are what a new model on this base must supply. On the two
    // light-related ones the Dialer and the Twister give opposite answers.
    virtual const char* FreezeMarker() const = 0;
    virtual u8 PollAnalog(u32 byte) = 0;
    virtual bool SwitchesModeOnLight() const = 0;
    virtual bool FixedStatusLight() const = 0;
    u8 ScaledAxisByte(float value) const;

    std::array<u8, 2> vibration{};
    // Index 0 is the large motor and index 1 the small one, the order in which ApplyConfiguration
    // sets them. 1.0 leaves the strength unscaled.
    std::array<float, 2> vibrationScale{1.0f, 1.0f};
    float axisDeadzone = 0.0f;
    float axisScale = 1.0f;
    // 0xFF is the DualShock 2's value for a motor that no command byte drives, so neither motor is
    // mapped at first.
    u8 smallMotorMap = 0xFF;
    u8 largeMotorMap = 0xFF;
};

class PadDialer final : public PadMotorBase {
public:
    // Only the two dial directions are named here, but LENGTH also counts indices 0 to 17, which
    // come before them.
    enum Inputs : u32 { DIAL_LEFT = 18, DIAL_RIGHT = 19, LENGTH = 20 };

    PadDialer(u8 unified_slot, size_t eject_ticks);
    static const PadControllerTypeInfo& GetControllerInfo();
    Pad::ControllerType GetType() const override { return Pad::ControllerType::Dialer; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32 index, float value) override;
    void SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) override;
    float GetEffectiveInput(u32 index) const override;
    // Only the left pair is overridden; the right one keeps the centred answer of PadSimpleBase.
    std::tuple<u8, u8> GetRawLeftAnalog() const override;

private:
    int ButtonBit(u32 index) const override;
    void ConfigLog() const override { LogSummary("Dialer"); }
    const char* FreezeMarker() const override { return "PadDialer"; }
    u8 PollAnalog(u32 byte) override;
    bool SwitchesModeOnLight() const override { return true; }
    bool FixedStatusLight() const override { return false; }

    s16 dial = 0;
    s16 lastDial = 0;
};

class PadTwister final : public PadMotorBase {
public:
    // EMPTY holds index 8 so that START stays at 9 and the twist directions at 12 and 13. Removing
    // it would shift every later index.
    enum Inputs : u32 {
        UP,
        RIGHT,
        DOWN,
        LEFT,
        B,
        A,
        I,
        II,
        EMPTY,
        START,
        L,
        R,
        TWIST_LEFT,
        TWIST_RIGHT,
        LENGTH
    };

    PadTwister(u8 unified_slot, size_t eject_ticks);
    static const PadControllerTypeInfo& GetControllerInfo();
    Pad::ControllerType GetType() const override { return Pad::ControllerType::Twister; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32 index, float value) override;
    void SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) override;
    float GetEffectiveInput(u32 index) const override;
    // The four analog values are packed into two stick pairs: the left holds analogI and analogII,
    // the right holds analogL and the twist.
    std::tuple<u8, u8> GetRawLeftAnalog() const override { return {analogI, analogII}; }
    std::tuple<u8, u8> GetRawRightAnalog() const override { return {analogL, twist}; }

private:
    int ButtonBit(u32 index) const override;
    void ConfigLog() const override { LogSummary("Twister"); }
    const char* FreezeMarker() const override { return "PadTwister"; }
    u8 PollAnalog(u32 byte) override;
    bool SwitchesModeOnLight() const override { return false; }
    bool FixedStatusLight() const override { return true; }

    // The first three rest at 0, while the twist rests at mid-range 0x80 because it can turn
    // either way.
    u8 analogI = 0, analogII = 0, analogL = 0, twist = 0x80;
};

class PadButtonPanel final : public PadSimpleBase {
public:
    enum Inputs : u32 {
        YELLOW_L,
        YELLOW_R,
        BLUE_L,
        BLUE_R,
        WHITE_L,
        WHITE_R,
        GREEN_L,
        GREEN_R,
        RED,
        START,
        SELECT,
        LENGTH
    };

    PadButtonPanel(u8 unified_slot, size_t eject_ticks);
    static const PadControllerTypeInfo& GetControllerInfo();
    Pad::ControllerType GetType() const override { return Pad::ControllerType::ButtonPanel; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32 index, float value) override;
    // Right, Down and Left always read pressed.
    u32 GetButtons() const override { return buttons & ~0xE000u; }
    bool Freeze(StateWrapper& sw) override;

private:
    int ButtonBit(u32 index) const override;
    u8 CommandReply(u8 data) override;
    void ConfigLog() const override;
    u8 Poll(u8 data);

    u8 reserved = 0;
    u32 responseBytes = 0;
};
