// The range a proven copy's way in lets its words and tested registers hold: exact zeros and floats of
// magnitude 2^-low to 2^high (exclusive). The ends are apart because data often sits in a band off centre
// (unit vectors, colours, weights: nothing large, much that is small), where a narrow high end bounds the
// products and a quotient's least magnitude without refusing the small words.
#pragma once

#include "tools/kiro_recomp/text_format.h"

#include <string>

namespace kiro {

struct ScanWidth {
    int low = 0, high = 0;
    // No width: no proof.
    explicit operator bool() const { return low != 0; }
    bool operator==(const ScanWidth&) const = default;
    // Whether every word this width lets in, the other lets in too.
    bool within(const ScanWidth& other) const { return low <= other.low && high <= other.high; }
    static ScanWidth both(int k) { return {k, k}; }
};

// The width as the runtime's tests take it: the low end, then the high end where it differs (a trailing
// template argument, so that a width of two equal ends reads as it always has).
inline std::string width_low(const ScanWidth& w) {
    return textf("%d", w.low);
}
inline std::string width_high(const ScanWidth& w) {
    return w.high == w.low ? std::string() : textf(", %d", w.high);
}

} // namespace kiro
