/*
 * Drives the byte-at-a-time pad protocol that controller models share. A byte counter in the pad
 * selects the reply: the first three bytes and the tail of commands other than the poll are
 * answered here, and the bytes between go to the model's CommandReply, which can hand them to
 * ReplyCommand with a set of traits. Config mode, the current mode and the analog light persist
 * between commands and steer later replies. Acknowledge and vibration leave through hooks that are
 * skipped while unset.
 */
#include "core/SIO/Pad/PadBase.h"

#include "common/Console.h"
#include "common/Host.h"

#include <algorithm>

namespace {

PadHooks& hooks() {
    static PadHooks h;
    return h;
}

} // namespace

void SetPadHooks(const PadHooks& h) {
    hooks() = h;
}
const PadHooks& GetPadHooks() {
    return hooks();
}

const char* PadControllerTypeInfo::GetTranslatedName() const {
    return Host::TranslateCStr("Pad", display_name);
}

// Unified slots 0 and 1 are the first slots of the two ports, 2 to 4 the remaining slots of port 0
// and 5 to 7 those of port 1: 3 gives {0, 2} and 5 gives {1, 1}.
std::pair<u32, u32> Mcd::SlotToPortAndSlot(u32 slot) {
    if (slot == 0) return {0, 0};
    if (slot == 1) return {1, 0};
    if (slot <= 4) return {0, slot - 1};
    return {1, slot - 4};
}

// Inverse of SlotToPortAndSlot: port 0 slot 2 gives 3, port 1 slot 1 gives 5.
u32 Mcd::PortAndSlotToSlot(u32 port, u32 slot) {
    if (slot == 0) return port;
    return port == 0 ? slot + 1 : slot + 4;
}

bool Mcd::IsMultitapSlot(u32 slot) {
    return slot >= 2;
}

PadBase::PadBase(u8 unified_slot, size_t eject_ticks) : ejectTicks(eject_ticks), unifiedSlot(unified_slot) {}

PadBase::~PadBase() = default;

u8 PadBase::GetRawInput(u32 index) const {
    return index < rawInputs.size() ? rawInputs[index] : 0;
}

// The order of the fields is the layout of the save state. The light and lock flags are not
// written here; a model that needs them adds them in its own Freeze.
bool PadBase::Freeze(StateWrapper& sw) {
    if (!sw.DoMarker("PadBase")) return false;
    sw.Do(&unifiedSlot);
    sw.Do(&isInConfig);
    sw.Do(&currentMode);
    sw.Do(&currentCommand);
    sw.Do(&commandBytesReceived);
    return !sw.HasError();
}

void PadBase::Acknowledge() {
    if (const auto ack = GetPadHooks().set_acknowledge) ack(false);
}

void PadBase::LogConfigOnlyCommand(const char* function) const {
    LogWarning("%s(%02X) Config-only command was sent to a pad outside of config mode!", function,
               currentCommand);
}

// The tests run in order: past byte 8 a command other than the poll 0x42 gets a fixed filler and
// does not reach the model, while a poll goes on to the model for its pressure bytes. The counter
// is raised after the reply, so handlers see the index of the byte being answered.
u8 PadBase::SendCommandByte(u8 data) {
    u8 reply;
    if (commandBytesReceived == 0) {
        reply = 0x00;
    } else if (commandBytesReceived == 1) {
        currentCommand = data;
        if (data != 0x42 && data != 0x43 && !isInConfig) LogConfigOnlyCommand("SendCommandByte");
        reply = isInConfig ? 0xF3 : currentMode;
    } else if (commandBytesReceived == 2) {
        reply = 0x5A;
    } else if (commandBytesReceived > 8 && currentCommand != 0x42) {
        reply = currentCommand == 0x4D ? 0xFF : 0x00;
    } else if (currentCommand < 0x40 || currentCommand > 0x4F) {
        reply = 0x00;
    } else {
        reply = CommandReply(data);
    }
    ++commandBytesReceived;
    return reply;
}

// Returns true only for a real exit, so the caller logs its summary once; a repeated enter or a
// stray exit leaves the flag as it was.
bool PadBase::ConfigEnterOrLeave(u8 data) {
    if (data != 0) {
        if (isInConfig)
            LogWarning("%s(%02X) Unexpected enter while already in config mode", "Config", data);
        else
            isInConfig = true;
        return false;
    }
    if (!isInConfig) {
        LogWarning("%s(%02X) Unexpected exit while not in config mode", "Config", data);
        return false;
    }
    isInConfig = false;
    return true;
}

const char* PadBase::ResponseBytesName(u32 mask) {
    if (mask == 0) return "D";
    if (mask == 0x3FFFF) return "D+A+P";
    if (mask == 0x3F) return "D+A";
    return "U";
}

namespace {
// The low digit of a mode byte counts the 16-bit words that follow byte 2 of a poll: 0x41 means 2
// bytes, 0x73 means 6 and 0x79 means 18, which ends at byte 20.
constexpr u8 MODE_DIGITAL = 0x41;
constexpr u8 MODE_ANALOG = 0x73;
constexpr u8 MODE_DS2_NATIVE = 0x79;
} // namespace

u8 PadBase::ReplyConstant40() const {
    switch (commandBytesReceived) {
    case 5:
        return 0x02;
    case 8:
        return 0x5A;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyMask(bool by_mode, bool ack) const {
    const bool analog = !by_mode || currentMode == MODE_ANALOG || currentMode == MODE_DS2_NATIVE;
    switch (commandBytesReceived) {
    case 3:
    case 4:
        return analog ? 0xFF : 0x00;
    case 5:
        return analog ? 0x03 : 0x00;
    case 8:
        if (ack) Acknowledge();
        return analog ? 0x5A : 0x00;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyConfig(u8 data, bool ack) {
    if (commandBytesReceived == 3 && ConfigEnterOrLeave(data)) ConfigLog();
    // Byte 3 has already changed isInConfig when this test sees byte 4 or 8, so it acknowledges
    // after an enter and not after an exit.
    if (ack && isInConfig &&
        ((currentMode == MODE_DIGITAL && commandBytesReceived == 4) ||
         (currentMode == MODE_ANALOG && commandBytesReceived == 8)))
        Acknowledge();
    return 0x00;
}

u8 PadBase::ReplyModeSwitch(u8 data, bool sets_mode, bool ack) {
    if (commandBytesReceived == 3) {
        analogLight = data != 0;
        if (sets_mode) currentMode = analogLight ? MODE_ANALOG : MODE_DIGITAL;
    } else if (commandBytesReceived == 4) {
        analogLocked = data == 3;
    } else if (commandBytesReceived == 8 && ack) {
        Acknowledge();
    }
    return 0x00;
}

u8 PadBase::ReplyStatusInfo(u8 first, bool fixed_light, bool ack) const {
    switch (commandBytesReceived) {
    case 3:
        return first;
    case 4:
        return 0x02;
    case 5:
        return (fixed_light || analogLight) ? 0x01 : 0x00;
    case 6:
        return 0x02;
    case 7:
        return 0x01;
    case 8:
        if (ack) Acknowledge();
        return 0x00;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyConstant1(u8 data, bool& query_index, bool index0_is_0a, bool ack) const {
    switch (commandBytesReceived) {
    case 3:
        // Kept in the caller's storage because later bytes of the same command choose their reply
        // by it.
        query_index = data != 0;
        return 0x00;
    case 5:
        return 0x01;
    case 6:
        return query_index ? 0x01 : 0x02;
    case 7:
        return query_index ? 0x01 : 0x00;
    case 8:
        if (ack) Acknowledge();
        // With index0_is_0a set, index 0 ends in 0x0A and index 1 in 0x14; with it cleared the two
        // swap.
        return (query_index != index0_is_0a) ? 0x0A : 0x14;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyConstant2(bool ack) const {
    switch (commandBytesReceived) {
    case 5:
        return 0x02;
    case 7:
        return 0x01;
    case 8:
        if (ack) Acknowledge();
        return 0x00;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyConstant3(u8 data, bool& query_index, bool ack) const {
    switch (commandBytesReceived) {
    case 3:
        query_index = data != 0;
        return 0x00;
    case 6:
        return query_index ? 0x07 : 0x04;
    case 8:
        if (ack) Acknowledge();
        return 0x00;
    default:
        return 0x00;
    }
}

u8 PadBase::ReplyVibrationMap(u8 data, u8& small_map, u8& large_map, bool ack) const {
    u8 old = 0xFF;
    switch (commandBytesReceived) {
    case 3:
        old = small_map;
        small_map = data;
        return old;
    case 4:
        old = large_map;
        large_map = data;
        return old;
    case 8:
        if (ack) Acknowledge();
        return 0xFF;
    default:
        return 0xFF;
    }
}

// The mask arrives low byte first and takes effect at byte 5: FF FF 03 makes 0x3FFFF and mode
// 0x79, 3F 00 00 makes 0x3F and mode 0x73, and any other value falls back to digital.
u8 PadBase::ReplyResponseBytes(u8 data, u32& mask) {
    switch (commandBytesReceived) {
    case 3:
        mask = data;
        return 0x00;
    case 4:
        mask |= static_cast<u32>(data) << 8;
        return 0x00;
    case 5:
        mask |= static_cast<u32>(data) << 16;
        analogLight = mask == 0x3FFFF || mask == 0x3F;
        currentMode = mask == 0x3FFFF ? MODE_DS2_NATIVE : mask == 0x3F ? MODE_ANALOG : MODE_DIGITAL;
        return 0x00;
    case 8:
        return 0x5A;
    default:
        return 0x00;
    }
}

void PadBase::LogPollFailsafe(u8 data) const {
    LogWarning("%s(%02X) Did not reach a valid return path! Returning zero as a failsafe!", "Poll", data);
}

void PadBase::SendVibration(const std::array<u8, 2>& bytes, u8 small_map, u8 large_map,
                            const std::array<float, 2>& scale) const {
    // A map of 0 or 1 picks the poll byte that drives the motor; any other value, such as 0xFF,
    // stops it.
    const auto select = [&bytes](u8 map) -> u8 { return map < 2 ? bytes[map] : 0; };
    const u8 large = select(large_map);
    // The small motor is on or off by bit 0, while the large one uses its whole byte: 128 at scale
    // 2.0 comes to about 1.004 and is capped at 1.
    const u8 small = (select(small_map) & 1) ? 255 : 0;
    if (const auto set = GetPadHooks().set_vibration)
        set(unifiedSlot, std::min(1.0f, large * scale[0] / 255.0f),
            std::min(1.0f, small * scale[1] / 255.0f));
}

// st.query_index must be set for 0x46 and 0x4C; the map and mask pointers are read only when their
// trait is true, so a model without them may leave them null.
u8 PadBase::ReplyCommand(u8 data, const CommandTraits& t, const CommandState& st) {
    switch (currentCommand) {
    case 0x40:
        return ReplyConstant40();
    case 0x41:
        return ReplyMask(t.mask_by_mode, t.ack);
    case 0x43:
        return ReplyConfig(data, t.ack);
    case 0x44:
        return ReplyModeSwitch(data, t.light_sets_mode, t.ack);
    case 0x45:
        return ReplyStatusInfo(t.status_first, t.fixed_status_light, t.ack);
    case 0x46:
        return ReplyConstant1(data, *st.query_index, t.index0_is_0a, t.ack);
    case 0x47:
        return ReplyConstant2(t.ack);
    case 0x4C:
        return ReplyConstant3(data, *st.query_index, t.ack);
    case 0x4D:
        return t.vibration_map ? ReplyVibrationMap(data, *st.small_map, *st.large_map, t.ack) : 0xFF;
    case 0x4F:
        return t.response_mask ? ReplyResponseBytes(data, *st.response_bytes) : 0x00;
    default:
        return 0x00; // 0x48-0x4B and 0x4E
    }
}
