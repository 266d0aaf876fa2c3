// Groups of four passes in host floats whose products' short tests wait for the group's end
// (kiro_float_lanes.h, lane_mul_deferred): each product or-s its ft's bits by lane, and one test at the end
// finds whether any ft had bit 1 set, the only way a product is short. Data of few significant bits never
// sets it, so such groups run the host's products as they are; a group that fails runs again with every test
// in place, and the call's later groups take those at once.
#pragma once

#include <string>

namespace kiro {

struct DeferredGroups {
    std::string declare, group; // the helper's flag before its loop of groups; the loop's body
};

// From a float group's text with every test (its lane_fits leaving the loop): the deferred group in front of
// it, or that group alone (declare empty) where no product takes a short test.
DeferredGroups lane_deferred_groups(const std::string& group);

} // namespace kiro
