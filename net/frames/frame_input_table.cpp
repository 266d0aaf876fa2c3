/*
 * Holds the inputs of the players frame by frame and tracks how far the game may advance. Inputs
 * arrive through submitLocal and setRemote, and complete then freezes a frame, after which its
 * inputs do not change. The confirmed frame is the end of the unbroken run of complete frames.
 * Local inputs are also kept in a separate list until acknowledged, so that they can be sent
 * again. Frames up to the delay have no slot and count as complete and neutral.
 */
#include "net/frames/frame_input_table.h"

#include <algorithm>

namespace qor_net {

// confirmed_ and acknowledged_ are initialised from delay_, so delay_ must be declared before them
// in the class.
FrameInputTable::FrameInputTable(int players, int local_player, int delay)
    : players_(std::clamp(players, 2, 4)),
      local_(std::clamp(local_player, 0, 3)),
      delay_(static_cast<uint32_t>(std::clamp(delay, 1, 10))),
      confirmed_(delay_),
      acknowledged_(delay_) {}

// The upper bound limits how many slots stray frame numbers can create, and the lower one stops a
// late input from bringing back a discarded frame.
bool FrameInputTable::storable(uint32_t frame) const {
    return frame > delay_ && frame >= floor_ && (frame <= confirmed_ || frame - confirmed_ <= kMaxFramesAhead);
}

uint32_t FrameInputTable::submitLocal(uint32_t blank, const NetInput& input) {
    const uint32_t f = blank + delay_;
    // try_emplace keeps the first input given for a frame, since that one may already have been
    // sent.
    if (f > acknowledged_) own_.try_emplace(f, input);
    if (local_ < players_ && storable(f)) {
        FrameSlot& slot = frames_[f];
        if (!slot.complete && !slot.have[local_]) {
            slot.inputs[local_] = input;
            slot.have[local_] = true;
        }
    }
    return f;
}

void FrameInputTable::setRemote(int player, uint32_t frame, const NetInput& input) {
    if (player < 0 || player >= players_ || !storable(frame)) return;
    FrameSlot& slot = frames_[frame];
    if (slot.complete || slot.have[player]) return;
    slot.inputs[player] = input;
    slot.have[player] = true;
}

bool FrameInputTable::isReady(uint32_t frame) const {
    if (frame <= delay_) return true;
    const auto it = frames_.find(frame);
    if (it == frames_.end()) return false;
    if (it->second.complete) return true;
    return std::all_of(it->second.have.begin(), it->second.have.begin() + players_, [](bool b) { return b; });
}

void FrameInputTable::complete(uint32_t frame, const NetInput* inputs) {
    // Must come before the isReady test, which is true for frames within the delay; without this
    // line they would get a slot.
    if (frame <= delay_ || frame < floor_) return;
    if (!inputs && !isReady(frame)) return;
    if (!storable(frame)) return;
    FrameSlot& slot = frames_[frame];
    if (slot.complete) return;
    if (inputs) {
        for (int p = 0; p < players_; ++p) {
            slot.inputs[p] = inputs[p];
            slot.have[p] = true;
        }
    }
    slot.complete = true;
    // Carries confirmed_ over frames that were completed early. With 5 confirmed and 7 and 8
    // complete, completing 6 moves it to 8; the key comparison stops the run at the first gap.
    for (auto it = frames_.find(confirmed_ + 1); it != frames_.end() && it->first == confirmed_ + 1 &&
                                                 it->second.complete;
         ++it)
        ++confirmed_;
}

bool FrameInputTable::isComplete(uint32_t frame) const {
    if (frame <= delay_) return true;
    const auto it = frames_.find(frame);
    return it != frames_.end() && it->second.complete;
}

NetInput FrameInputTable::input(uint32_t frame, int player) const {
    if (player < 0 || player >= players_ || frame <= delay_) return neutral_input();
    const auto it = frames_.find(frame);
    if (it == frames_.end() || !it->second.complete) return neutral_input();
    return it->second.inputs[player];
}

// Bit p stands for player p. With 3 players and just player 1 missing the mask is 2; a frame
// without a slot reports all three, 7.
uint8_t FrameInputTable::missingMask(uint32_t frame) const {
    if (frame <= delay_) return 0;
    const auto it = frames_.find(frame);
    uint8_t mask = 0;
    for (int p = 0; p < players_; ++p) {
        if (it == frames_.end() || (!it->second.complete && !it->second.have[p])) mask |= uint8_t(1u << p);
    }
    return mask;
}

std::vector<std::pair<uint32_t, NetInput>> FrameInputTable::unacknowledged(size_t max) const {
    std::vector<std::pair<uint32_t, NetInput>> out;
    for (auto it = own_.upper_bound(acknowledged_); it != own_.end() && out.size() < max; ++it)
        out.emplace_back(it->first, it->second);
    return out;
}

void FrameInputTable::acknowledge(uint32_t frame) {
    // A relay that arrives late must not move the mark back.
    if (frame <= acknowledged_) return;
    acknowledged_ = frame;
    own_.erase(own_.begin(), own_.upper_bound(frame));
}

// The floor just rises, and storable refuses frames below it. A discarded frame then reads as
// incomplete, and input() returns neutral for it.
void FrameInputTable::discardBelow(uint32_t frame) {
    if (frame <= floor_) return;
    floor_ = frame;
    frames_.erase(frames_.begin(), frames_.lower_bound(frame));
}

} // namespace qor_net
