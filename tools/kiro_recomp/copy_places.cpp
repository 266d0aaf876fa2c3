/*
 * Packs the copy numbers of nested inner loops into one integer, a digit per loop, and steps those
 * digits along the edges between addresses.
 */
#include "tools/kiro_recomp/copy_places.h"

#include <algorithm>

namespace kiro {

// The list is held by reference and must outlive this object.
CopyPlaces::CopyPlaces(const std::vector<UnrolledLoop>& unrolled) : unrolled_(unrolled) {
    for (const UnrolledLoop& u : unrolled) {
        // Loops around u weigh less: an outer loop of 4 passes weighs 1 and the loop inside it 4,
        // so copies 6 is outer pass 2, inner pass 1.
        uint32_t w = 1;
        for (const UnrolledLoop& v : unrolled)
            if (&v != &u && v.head <= u.head && u.end <= v.end) w *= v.passes;
        weight_.push_back(w);
    }
}

bool CopyPlaces::edge_to(uint32_t a, uint32_t c, uint32_t b, uint64_t& to) const {
    uint32_t copies = c;
    for (size_t i = 0; i < unrolled_.size(); ++i) {
        const UnrolledLoop& u = unrolled_[i];
        const uint32_t digit = c / weight_[i] % u.passes;
        const bool from = a >= u.head && a < u.end, into = b >= u.head && b < u.end;
        if (from && into && a == u.back + 4 && b == u.head) {
            if (digit + 1 >= u.passes) return false;
            copies += weight_[i];
        } else if (from && !into) {
            if (a == u.back + 4 && digit + 1 != u.passes) return false;
            // Leaving zeroes the digit, so a later entry starts at pass 0 again.
            copies -= digit * weight_[i];
        }
    }
    to = place(b, copies);
    return true;
}

bool CopyPlaces::into_next_copy(uint32_t a, uint32_t b) const {
    return std::any_of(unrolled_.begin(), unrolled_.end(),
                       [&](const UnrolledLoop& u) { return a == u.back + 4 && b == u.head; });
}

bool CopyPlaces::in_inner(uint32_t a) const {
    return std::any_of(unrolled_.begin(), unrolled_.end(), [&](const UnrolledLoop& u) { return a >= u.head && a < u.end; });
}

} // namespace kiro
