#pragma once
// The input delay a game starts with: a configured number of frames, or one from the largest round trip.

namespace qor_net {

// A configured delay limited to 1..10.
int fixed_input_delay(int configured);
// One frame more than the frames (of 16.7 ms) the largest round trip spans, at most 10.
int input_delay_for_round_trip(double largest_ms);

} // namespace qor_net
