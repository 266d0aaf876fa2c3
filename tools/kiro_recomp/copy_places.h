// The places of a loop's checked copy where inner loops run as copies of their bodies (inner_unroll.h): an
// address and which copy of each inner loop it lies in, so that what holds in one copy is followed apart from
// another's (a register stepped by a constant per copy, a word stored in one copy and loaded in the next).
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"

#include <cstdint>
#include <vector>

namespace kiro {

class CopyPlaces {
public:
    explicit CopyPlaces(const std::vector<UnrolledLoop>& unrolled);
    // A place: its address, and inside inner loops run as copies, which copies (the passes from 0: an inner
    // loop's pass is a digit of as many values as its passes, above those of the loops around it).
    static uint64_t place(uint32_t a, uint32_t copies) { return uint64_t(copies) << 32 | a; }
    // The place an edge a -> b leads to from copies c; false where the copies never take it (the back branch
    // past the last copy, the way out before it).
    bool edge_to(uint32_t a, uint32_t c, uint32_t b, uint64_t& to) const;
    // Whether a -> b goes round an inner loop into its next copy: in the loop's proven copy no host runs there
    // (once it ran, the copy goes on in the loop's own copy).
    bool into_next_copy(uint32_t a, uint32_t b) const;
    bool in_inner(uint32_t a) const;

private:
    const std::vector<UnrolledLoop>& unrolled_;
    std::vector<uint32_t> weight_;
};

} // namespace kiro
