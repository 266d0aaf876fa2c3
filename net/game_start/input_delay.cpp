/*
 * Turns a configured delay or measured round trips into a whole number of frames from 1 to 10.
 */
#include "net/game_start/input_delay.h"

#include <algorithm>
#include <cmath>

namespace qor_net {

int fixed_input_delay(int configured) { return std::clamp(configured, 1, 10); }

int input_delay_for_round_trip(double largest_ms) {
    // 40 ms is 2.4 frames, rounded up to 3, so the delay is 4; 0 ms gives 1.
    const double frames = std::ceil(largest_ms / 16.7);
    // Compared before the cast, so that a huge value never reaches the int conversion.
    if (frames >= 10) return 10;
    if (frames < 0) return 1;
    return static_cast<int>(frames) + 1;
}

uint64_t round_trip_median(std::vector<uint64_t> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace qor_net
