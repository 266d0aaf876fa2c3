// Groups of four passes in host floats whose products' short tests and sums' far tests wait for the group's end
// (kiro_float_lanes.h, lane_mul_deferred and lane_add_deferred): each product or-s its ft's bits by lane (only an
// ft with bit 1 set makes a product short), each sum keeps how far its bits lie under its operands' difference
// (only there do the adder and the host differ), and one test at the end looks at both. Data of few significant
// bits never sets bit 1 and seldom sums values 24 exponents apart, so such groups run the host's arithmetic as
// it is; a group that fails runs again with every test in place, and the call's later groups take those at once.
#pragma once

#include <string>

namespace kiro {

struct DeferredGroups {
    std::string declare, group; // the helper's flag before its loop of groups; the loop's body
};

// From a float group's text with every test (its lane_fits leaving the loop): the deferred group in front of
// it, or that group alone (declare empty) where no product or sum takes a test.
DeferredGroups lane_deferred_groups(const std::string& group);

} // namespace kiro
