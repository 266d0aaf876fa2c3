/*
 * Stands in for a controller where none is attached, so code that walks the slots can call the
 * full PadBase interface without a special case. Input and tuning are discarded, queries give
 * zeros, and SendCommandByte overrides the base so that the reply never depends on the command.
 */
#pragma once
// An empty port: every byte answers 0xFF.

#include "core/SIO/Pad/PadBase.h"

class PadNotConnected final : public PadBase {
public:
    // The tick count is accepted so that make_device can build this type like the others.
    PadNotConnected(u8 unified_slot, size_t eject_ticks = 0) : PadBase(unified_slot, eject_ticks) {}

    static const PadControllerTypeInfo& GetControllerInfo();

    Pad::ControllerType GetType() const override { return Pad::ControllerType::NotConnected; }
    const PadControllerTypeInfo& GetInfo() const override { return GetControllerInfo(); }
    void Set(u32, float) override {}
    void SetRawAnalogs(const std::tuple<u8, u8>, const std::tuple<u8, u8>) override {}
    void SetRawPressureButton(u32, const std::tuple<bool, u8>) override {}
    void SetAxisScale(float, float) override {}
    float GetVibrationScale(u32) const override { return 0.0f; }
    void SetVibrationScale(u32, float) override {}
    float GetPressureModifier() const override { return 0.0f; }
    void SetPressureModifier(float) override {}
    void SetButtonDeadzone(float) override {}
    void SetAnalogInvertL(bool, bool) override {}
    void SetAnalogInvertR(bool, bool) override {}
    float GetEffectiveInput(u32) const override { return 0.0f; }
    std::tuple<u8, u8> GetRawLeftAnalog() const override { return {0, 0}; }
    std::tuple<u8, u8> GetRawRightAnalog() const override { return {0, 0}; }
    u32 GetButtons() const override { return 0; }
    u8 GetPressure(u32) const override { return 0; }
    // The byte counter never advances.
    u8 SendCommandByte(u8) override { return 0xFF; }

private:
    // PadBase's interface needs this function, but SendCommandByte above answers without calling
    // it.
    u8 CommandReply(u8) override { return 0xFF; }
};
