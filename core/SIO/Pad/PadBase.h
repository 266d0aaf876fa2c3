#pragma once
// What every emulated controller is: host input written in, the pad protocol driven one byte at a time,
// and its save state.

#include "core/SIO/Pad/PadTypes.h"
#include "core/StateWrapper/StateWrapper.h"

#include <array>
#include <tuple>

// What a pad tells the machine around it. The serial port and the input manager install their own;
// without them the acknowledge line and the motors go nowhere.
struct PadHooks {
    void (*set_acknowledge)(bool ack) = nullptr;
    void (*set_vibration)(u32 unified_slot, float large, float small) = nullptr;
};
void SetPadHooks(const PadHooks& hooks);
const PadHooks& GetPadHooks();

class PadBase {
public:
    PadBase(u8 unified_slot, size_t eject_ticks);
    virtual ~PadBase();

    virtual Pad::ControllerType GetType() const = 0;
    virtual const PadControllerTypeInfo& GetInfo() const = 0;
    virtual void Set(u32 index, float value) = 0;
    virtual void SetRawAnalogs(const std::tuple<u8, u8> left, const std::tuple<u8, u8> right) = 0;
    virtual void SetRawPressureButton(u32 index, const std::tuple<bool, u8> value) = 0;
    virtual void SetAxisScale(float deadzone, float scale) = 0;
    virtual float GetVibrationScale(u32 motor) const = 0;
    virtual void SetVibrationScale(u32 motor, float scale) = 0;
    virtual float GetPressureModifier() const = 0;
    virtual void SetPressureModifier(float mod) = 0;
    virtual void SetButtonDeadzone(float deadzone) = 0;
    virtual void SetAnalogInvertL(bool x, bool y) = 0;
    virtual void SetAnalogInvertR(bool x, bool y) = 0;
    virtual float GetEffectiveInput(u32 index) const = 0;
    u8 GetRawInput(u32 index) const;
    virtual std::tuple<u8, u8> GetRawLeftAnalog() const = 0;
    virtual std::tuple<u8, u8> GetRawRightAnalog() const = 0;
    virtual u32 GetButtons() const = 0;
    virtual u8 GetPressure(u32 index) const = 0;
    bool IsAnalogLightOn() const { return analogLight; }
    bool IsAnalogLocked() const { return analogLocked; }
    virtual bool Freeze(StateWrapper& sw);
    // Bytes 0 to 2 and the tail past byte 8 are the same for every model; the model answers the rest.
    virtual u8 SendCommandByte(u8 data);

    // The serial port has taken the address byte itself: the next byte is the command.
    void BeginCommand() { commandBytesReceived = 1; }

    u8 GetUnifiedSlot() const { return unifiedSlot; }
    u8 GetCurrentMode() const { return currentMode; }
    bool IsInConfig() const { return isInConfig; }
    size_t ejectTicks;

protected:
    // The reply to byte 3 and up of the current command.
    virtual u8 CommandReply(u8 data) = 0;
    static void Acknowledge();
    // The reply mask of command 0x4F as the configuration summary names it.
    static const char* ResponseBytesName(u32 mask);
    void LogConfigOnlyCommand(const char* function) const;
    // Enter or leave configuration mode for command 0x43 byte 3; true when it was left.
    bool ConfigEnterOrLeave(u8 data);
    // The model's summary line on leaving configuration mode.
    virtual void ConfigLog() const {}

    // How a model answers the commands other than the poll, where models differ from the DualShock 2.
    struct CommandTraits {
        bool mask_by_mode;       // 0x41 follows the mode (else the analog answer always)
        bool ack;                // the acknowledge line drops where the DualShock 2 drops it
        bool light_sets_mode;    // 0x44's light also switches the mode
        u8 status_first;         // 0x45's first byte
        bool fixed_status_light; // 0x45 reports the light on whatever it is
        bool index0_is_0a;       // 0x46's last byte for index 0 is 0x0A (else 0x14)
        bool vibration_map;      // 0x4D sets the motor maps (else answers 0xFF)
        bool response_mask;      // 0x4F sets the reply mask and mode (else answers 0x00)
    };
    struct CommandState {
        bool* query_index;
        u8* small_map = nullptr;
        u8* large_map = nullptr;
        u32* response_bytes = nullptr;
    };
    u8 ReplyCommand(u8 data, const CommandTraits& traits, const CommandState& state);

    // Replies of bytes 3 and up that several models share; `ack` says whether the model drops the
    // acknowledge line where the DualShock 2 does.
    u8 ReplyConstant40() const;
    u8 ReplyMask(bool by_mode, bool ack) const;
    u8 ReplyConfig(u8 data, bool ack);
    u8 ReplyModeSwitch(u8 data, bool sets_mode, bool ack);
    u8 ReplyStatusInfo(u8 first, bool fixed_light, bool ack) const;
    u8 ReplyConstant1(u8 data, bool& query_index, bool index0_is_0a, bool ack) const;
    u8 ReplyConstant2(bool ack) const;
    u8 ReplyConstant3(u8 data, bool& query_index, bool ack) const;
    u8 ReplyVibrationMap(u8 data, u8& small_map, u8& large_map, bool ack) const;
    u8 ReplyResponseBytes(u8 data, u32& mask);
    void LogPollFailsafe(u8 data) const;
    // Motor levels from the two poll bytes through the maps, as the DualShock 2 drives them.
    void SendVibration(const std::array<u8, 2>& bytes, u8 small_map, u8 large_map,
                       const std::array<float, 2>& scale) const;

    std::array<u8, 32> rawInputs{};
    u8 unifiedSlot;
    bool isInConfig = false;
    u8 currentMode = 0;
    u8 currentCommand = 0;
    u64 commandBytesReceived = 0;
    bool analogLight = false;
    bool analogLocked = false;
};
