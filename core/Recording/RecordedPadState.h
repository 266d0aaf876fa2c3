#pragma once
// One pad state of a recording: the 18 bytes a frame holds for a port, in the order of the DualShock 2's
// pressure reply, taken from a live pad or put back into one.

#include "common/Types.h"

#include <array>
#include <string>

class PadBase;

struct RecordedPadState {
    static constexpr size_t kSize = 18;
    // The pressure buttons in the order of bytes 6-17: Right, Left, Up, Down, Triangle, Circle, Cross,
    // Square, L1, R1, L2, R2.
    static constexpr size_t kPressureButtons = 12;
    using Bytes = std::array<u8, kSize>;

    struct Pressure {
        u8 value = 0;
        bool pressed = false;
    };

    RecordedPadState(u32 port, u32 slot);

    static RecordedPadState fromPad(const PadBase& pad, u32 port, u32 slot);
    static RecordedPadState fromBytes(const Bytes& bytes, u32 port, u32 slot);
    Bytes toBytes() const;
    void applyToPad(PadBase& pad) const;
    // The controller log's text: pressed buttons with their pressures, then the sticks.
    std::string describe() const;

    u32 unified_slot;
    u32 port;
    u32 slot;
    std::array<u8, 2> buttons = {0xFF, 0xFF};
    u8 right_x = 127, right_y = 127, left_x = 127, left_y = 127;
    std::array<Pressure, kPressureButtons> pressures{};
    bool start = false, select = false, l3 = false, r3 = false;

private:
    // The pressed flags follow the active-low button bits.
    void decodeButtons();
};
