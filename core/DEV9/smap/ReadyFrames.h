#pragma once
// Frames for the guest that an adapter made before the receive side had room for them, oldest first, in a
// fixed ring: making one costs no allocation, and handing it over is one copy.

#include "core/DEV9/packets/Payload.h"

#include <array>
#include <cstring>

template <int Capacity>
class ReadyFrames {
public:
    bool Full() const { return count == Capacity; }
    bool Empty() const { return count == 0; }
    // The room for the next frame, kept only by Push.
    NetPacket& Back() { return frames[(head + count) % Capacity]; }
    void Push() { ++count; }
    // The oldest frame into `out`; false when there is none.
    bool Pop(NetPacket* out) {
        if (count == 0) return false;
        const NetPacket& oldest = frames[head];
        out->size = oldest.size;
        std::memcpy(out->buffer, oldest.buffer, static_cast<size_t>(oldest.size));
        head = (head + 1) % Capacity;
        --count;
        return true;
    }
    void Clear() { head = count = 0; }

private:
    std::array<NetPacket, Capacity> frames;
    int head = 0;
    int count = 0;
};
