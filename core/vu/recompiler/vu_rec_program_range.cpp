/*
 * Records which stretches of micro memory the current program was compiled from, in a deque whose
 * front is the range in use. An opening call brings a range to the front, and a closing call acts
 * on whatever range is there, so each close has to come while its own block's range is still in
 * front. Closes that change a range copy its words from the unit into the program.
 */
#include "core/vu/recompiler/vu_rec_program_range.h"

#include <algorithm>
#include <cstring>

#include "common/Console.h"

namespace qor::vu::rec {

namespace {
// Keeps the program's copy of micro memory over [start, end).
void copy_words(VuRecState& s, const ProgramRange& r) {
    const s32 limit = s32(s.microMemBytes);
    const s32 start = std::clamp(r.start, 0, limit), end = std::clamp(r.end, 0, limit);
    if (end > start)
        std::memcpy(&s.prog.current->words[start / 4], s.unit->Micro + start, size_t(end - start) & ~size_t(3));
}

bool inside(s32 v, const ProgramRange& r) { return v >= r.start && v <= r.end; }
}  // namespace

void setupProgramRange(VuRecState& s, s32 address, bool open) {
    CachedProgram& program = *s.prog.current;
    if (!program.ranges) program.ranges = std::make_unique<std::deque<ProgramRange>>();
    std::deque<ProgramRange>& ranges = *program.ranges;
    const s32 limit = s32(s.microMemBytes);
    if (address < 0 || address > limit) {
        LogDev("VU%d recompiler: PC outside of VU memory PC=0x%04x", int(s.vuIndex), unsigned(address));
        address = std::clamp(address, 0, limit);
    }
    if (open) {
        for (auto it = ranges.begin(); it != ranges.end(); ++it) {
            if (it->start != it->end && it->start <= address && address <= it->end) {
                // Copied out first, since erase destroys the element that push_front puts back.
                const ProgramRange found = *it;
                ranges.erase(it);
                ranges.push_front(found);
                return;
            }
        }
        // The end of -1 marks a range not yet closed: no clamped address passes the test above,
        // and the first close is always greater.
        ranges.push_front({address, -1});
        return;
    }
    if (ranges.empty()) return;
    ProgramRange& front = ranges.front();
    if (address == 0 && front.start > 0) address = limit;  // the block ran to the end of memory
    if (front.end >= address) return;
    if (address < front.start) {
        // The block wrapped to the start of memory: the front runs to the end, a new range from 0.
        front.end = limit;
        LogDevColour(LogColour::Green, "VU%d recompiler: Prog Range Wrap [%04x] [%04x] PC %x", int(s.vuIndex),
                     unsigned(front.start), unsigned(front.end), unsigned(address));
        copy_words(s, front);
        ranges.push_front({0, address});
        copy_words(s, ranges.front());
        return;
    }
    front.end = address;
    for (auto it = ranges.begin() + 1; it != ranges.end();) {
        // Both bounds count as inside, so ranges that only touch merge: 0x100-0x180 and
        // 0x180-0x200 become 0x100-0x200. The front is fetched anew each time because erasing from
        // a deque can invalidate references.
        if (inside(it->start, ranges.front()) || inside(it->end, ranges.front())) {
            ranges.front().start = std::min(ranges.front().start, it->start);
            ranges.front().end = std::max(ranges.front().end, it->end);
            it = ranges.erase(it);
        } else {
            ++it;
        }
    }
    copy_words(s, ranges.front());
}

}  // namespace qor::vu::rec
