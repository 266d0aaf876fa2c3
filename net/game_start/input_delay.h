#pragma once
// The input delay a game starts with: a configured number of frames, or one from the largest round trip.

#include <cstdint>
#include <vector>

namespace qor_net {

// A configured delay limited to 1..10.
int fixed_input_delay(int configured);
// One frame more than the frames (of 16.7 ms) the largest round trip spans, at most 10.
int input_delay_for_round_trip(double largest_ms);

// The sample at the middle position once sorted (the larger of two), 0 when there is none.
uint64_t round_trip_median(std::vector<uint64_t> samples);

} // namespace qor_net
