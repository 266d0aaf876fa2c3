#pragma once

#include "common/Types.h"

#include <vector>

// How long the GPU should spin in the gap after each submitted command buffer while readbacks happen:
// the current frame is matched with a recent one whose measured gaps predict the next, and the spin
// rate (cycles per GPU time unit) is learnt from completed spins.
class GPUSpinPredictor {
public:
    struct Submission {
        u32 id;
        u32 spin_cycles;
    };

    Submission SubmitCommandBuffer(s64 command_count);
    void CommandBufferCompleted(u32 id, s32 begin, s32 end);
    void RecordSync();
    void NextFrame();
    void SpinCompleted(u32 spin_cycles, s32 begin, s32 end);

    double SpinRate() const { return m_spin_rate; }
    u32 ReferenceFrame() const { return m_reference_frame; }
    u32 ReferencePosition() const { return m_reference_position; }
    u32 CurrentFrame() const { return m_current_frame; }

private:
    struct Event {
        s64 size; // command count, or kSync
        s32 begin;
        s32 end;

        bool IsSync() const { return size == kSync; }
        bool HasTimes() const { return begin != end; }
    };
    static constexpr s64 kSync = -1;
    static constexpr u32 kUncalibratedSpin = 128;

    const Event* FindNext(u32 frame, u32 position) const;
    static s32 Similarity(const std::vector<Event>& x, const std::vector<Event>& y);

    double m_spin_rate = 0;
    double m_decayed_time = 0;
    double m_decayed_cycles = 0;
    std::vector<Event> m_frames[3];
    u32 m_current_frame = 0;
    u32 m_reference_frame = 0;
    u32 m_reference_position = 0;
};
