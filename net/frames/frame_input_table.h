#pragma once
// The per-game store of every player's input by frame; the frame exchange drives it on every machine.
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "net/datagrams/net_message.h"

namespace qor_net {

struct FrameSlot {
    std::array<NetInput, 4> inputs{};
    std::array<bool, 4> have{};
    bool complete = false;
};

class FrameInputTable {
public:
    // A peer may name frames at most this far above the confirmed frame; later ones are ignored, so that a
    // hostile peer cannot grow the table without bound.
    static constexpr uint32_t kMaxFramesAhead = 600;

    FrameInputTable(int players, int local_player, int delay);

    uint32_t submitLocal(uint32_t blank, const NetInput& input);
    void setRemote(int player, uint32_t frame, const NetInput& input);
    bool isReady(uint32_t frame) const;
    // inputs: `players` consecutive records, or null to complete from what the slot holds.
    void complete(uint32_t frame, const NetInput* inputs);
    bool isComplete(uint32_t frame) const;
    NetInput input(uint32_t frame, int player) const;
    uint8_t missingMask(uint32_t frame) const;
    std::vector<std::pair<uint32_t, NetInput>> unacknowledged(size_t max) const;
    void acknowledge(uint32_t frame);
    uint32_t confirmedFrame() const { return confirmed_; }
    void discardBelow(uint32_t frame);

    int players() const { return players_; }
    int localPlayer() const { return local_; }
    uint32_t delay() const { return delay_; }
    size_t storedFrames() const { return frames_.size(); }

private:
    // Frames at or below the delay are never stored, nor those below the floor or too far ahead.
    bool storable(uint32_t frame) const;

    int players_;
    int local_;
    uint32_t delay_;
    uint32_t floor_ = 0;
    uint32_t confirmed_;
    uint32_t acknowledged_;
    std::map<uint32_t, FrameSlot> frames_;
    std::map<uint32_t, NetInput> own_;
};

} // namespace qor_net
