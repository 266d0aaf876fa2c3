/*
 * Estimates a spin amount for each submitted command buffer from the idle gap that followed the
 * matching buffer in an earlier frame. Three frame slots are reused in turn: submissions and syncs
 * append events, completions fill in their times later, and NextFrame picks the slot to compare
 * with and moves on. SpinCompleted measures spin cycles per unit of time, which turns a gap into
 * cycles. Ids from SubmitCommandBuffer go back to CommandBufferCompleted unchanged.
 */
#include "common/GPUSpinPredictor.h"

namespace {

u32 Prev(u32 frame) {
    return (frame + 2) % 3;
}
u32 Next(u32 frame) {
    return (frame + 1) % 3;
}

} // namespace

// The first command buffer after position in the frame, else the first of the frame after it.
const GPUSpinPredictor::Event* GPUSpinPredictor::FindNext(u32 frame, u32 position) const {
    const std::vector<Event>& events = m_frames[frame];
    for (size_t i = position + 1; i < events.size(); i++)
        if (!events[i].IsSync()) return &events[i];
    for (const Event& e : m_frames[Next(frame)])
        if (!e.IsSync()) return &e;
    return nullptr;
}

GPUSpinPredictor::Submission GPUSpinPredictor::SubmitCommandBuffer(s64 command_count) {
    std::vector<Event>& current = m_frames[m_current_frame];
    // Slot in the top bits, index in the low 28, taken before the event is added: slot 2, index 5
    // gives 0x20000005.
    const u32 id = m_current_frame << 28 | static_cast<u32>(current.size());
    current.push_back({command_count, 0, 0});
    u32 spin = 0;

    const std::vector<Event>& reference = m_frames[m_reference_frame];
    if (m_reference_frame != m_current_frame && m_reference_position < reference.size() &&
        !reference[m_reference_position].IsSync()) {
        const Event* matching = &reference[m_reference_position];
        const Event* next = FindNext(m_reference_frame, m_reference_position);
        // The latest frame may still lack times, as completions arrive after submission; the same
        // position one frame further back then stands in.
        if (m_reference_frame == Prev(m_current_frame) &&
            (!next || !matching->HasTimes() || !next->HasTimes())) {
            const u32 older = Prev(m_reference_frame);
            const std::vector<Event>& frame = m_frames[older];
            if (m_reference_position < frame.size() && !frame[m_reference_position].IsSync()) {
                matching = &frame[m_reference_position];
                next = FindNext(older, m_reference_position);
            }
        }
        const s32 duration = matching->end - matching->begin;
        // Sizes may differ by about a factor of two: against 100 recorded commands, 50 to 201
        // pass.
        const bool counts_alike = !(command_count / 2 > matching->size || matching->size / 2 > command_count);
        if (next && duration != 0 && next->HasTimes() && m_spin_rate != 0 && counts_alike) {
            // An eighth of the duration is held back: a buffer from 1000 to 1800 followed by one
            // at 2500 leaves 2500 - 1900 = 600, and a rate of 2 gives 1200 cycles.
            const s64 gap = s64{next->begin} - (s64{matching->end} + (duration >> 3));
            if (gap > 0) spin = static_cast<u32>(m_spin_rate * static_cast<double>(gap));
        }
        m_reference_position++;
    }
    if (m_spin_rate == 0) spin = kUncalibratedSpin;
    return {id, spin};
}

void GPUSpinPredictor::CommandBufferCompleted(u32 id, s32 begin, s32 end) {
    if (id > 0x2FFFFFFF) return;
    std::vector<Event>& frame = m_frames[id >> 28];
    const u32 index = id & 0x0FFFFFFF;
    if (index >= frame.size()) return;
    frame[index].begin = begin;
    frame[index].end = end;
}

void GPUSpinPredictor::RecordSync() {
    m_frames[m_current_frame].push_back({kSync, 0, 0});
    const std::vector<Event>& reference = m_frames[m_reference_frame];
    // Moves past the next sync of the reference so that both frames line up again even if their
    // buffer counts differ; with no sync left, nothing more is matched until NextFrame.
    u32 p = m_reference_position;
    while (p < reference.size() && !reference[p].IsSync()) p++;
    m_reference_position = p < reference.size() ? p + 1 : static_cast<u32>(reference.size());
}

// Walks both lists and lines them up on syncs, skipping surplus buffers. Lists {100, sync} and
// {120, sync} score 16 + 65536 + 16 + 4096 + 4096 = 73760.
s32 GPUSpinPredictor::Similarity(const std::vector<Event>& x, const std::vector<Event>& y) {
    auto syncs = [](const std::vector<Event>& events) {
        size_t n = 0;
        for (const Event& e : events) n += e.IsSync();
        return n;
    };
    s32 score = 16 - static_cast<s32>(x.size() > y.size() ? x.size() - y.size() : y.size() - x.size());
    if (syncs(x) == syncs(y)) score += 65536;
    size_t i = 0, j = 0;
    while (i < x.size() && j < y.size()) {
        const Event& a = x[i];
        const Event& b = y[j];
        if (!a.IsSync() && b.IsSync()) {
            i++;
        } else if (a.IsSync() && b.IsSync()) {
            score += 4096;
            i++;
            j++;
        } else if (a.IsSync()) {
            j++;
        } else {
            if (a.size == b.size) score += 256;
            else if (a.size >= b.size / 2 && b.size >= a.size / 2) score += 16;
            i++;
            j++;
        }
    }
    if (j >= y.size()) score += 4096;
    return score;
}

void GPUSpinPredictor::NextFrame() {
    const u32 previous = Prev(m_current_frame);
    const u32 before_previous = Prev(previous);
    const std::vector<Event>& current = m_frames[m_current_frame];
    // A frame closer to the one two back than to the last suggests alternating frames, so the
    // coming one is compared with the last; otherwise with the one just ended. The slot two back
    // is the one cleared below, so the scores must be taken first.
    if (Similarity(current, m_frames[before_previous]) > Similarity(current, m_frames[previous]))
        m_reference_frame = previous;
    else
        m_reference_frame = m_current_frame;
    m_reference_position = 0;
    m_current_frame = Next(m_current_frame);
    m_frames[m_current_frame].clear();
}

void GPUSpinPredictor::SpinCompleted(u32 spin_cycles, s32 begin, s32 end) {
    // Older measurements fade by 15/16 at each call. From zero totals, 1000 cycles in 500 units
    // give a rate of 2; another 1000 in 250 make it 1937.5 / 718.75, about 2.7.
    m_decayed_time = m_decayed_time * 0.9375 + (end - begin);
    m_decayed_cycles = m_decayed_cycles * 0.9375 + spin_cycles;
    m_spin_rate = m_decayed_cycles / m_decayed_time;
}
