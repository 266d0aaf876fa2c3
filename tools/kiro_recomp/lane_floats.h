// Groups of four passes in host floats under round toward zero (kiro_ops.h, "four passes side by side in host
// floats under round toward zero"): which helpers take them, and the text around such a helper.
#pragma once

#include <string>

namespace kiro {

// Whether every lane form the helper's text names has a float twin in kiro_guest::lane_floats (a helper naming
// any other takes doubles).
bool lane_floats_take(const std::string& text);
// The same of the eight-lane float forms (kiro_guest::lane_floats8), which lack the side ways' forms, those of
// records of two words and the words' products and spans: of a whole helper.
bool lane_eight_take(const std::string& text);

// The text around a helper whose lanes are floats: it stands in kiro_guest::lane_floats, so that its names find
// the float forms, and sets the host's mode at its start (enter) and puts it back before it returns (leave).
// found: the caller holds the host's mode in host_mode (mode_found), which the helper then takes as a parameter
// of that name instead of reading the mode. lanes: four, or eight (kiro_guest::lane_floats8).
struct LaneFloatsText {
    std::string open, close, enter, leave, scope;
    bool found = false;
};
LaneFloatsText lane_floats_text(bool floats, bool mode_found, int lanes = 4);

} // namespace kiro
