// Bounds of the words a batch's groups load, recorded by its first group and carried through the pass's
// products and sums at run time by the recompiler's own rules (kiro_ops.h, "bounds measured in a batch's
// groups"): where they prove every product never short, every sum near or of one sign and every result in
// range, the batch's later groups run forms without those tests and test instead that each load's words lie in
// its recorded bound; elsewhere the groups take every test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiro {

// What the records know of a load: shared, its address is every pass's (its record is every group's words);
// first, where every pass runs it at one step (lane bytes) from the group's first pass's address first, whose
// words the helper records ahead of its groups (lane_record_ahead); empty elsewhere.
struct LaneLoadRecord {
    bool shared = false;
    std::string first;
    int32_t lane = 0;
};

// The helper's locals for the loads: each one's record (lrec<n>) and the scale, top and bit 1 of its bound
// (lgs<n>, lgt<n>, lgm<n>), and whether the first group recorded and the bounds hold; then the records taken
// ahead. groups_left: an expression of the groups the call may run; a call of fewer than kLaneMeasuredGroups
// records nothing (the bounds' cost would not pay). floats: the helper's lanes are host floats.
std::string lane_record_locals(const std::vector<LaneLoadRecord>& loads, const std::string& groups_left,
                               bool floats);

// The text after the first group committed: each load's bound from its record (lgb<n>), the invariant registers'
// bounds (bits set in invariants: lbf<n> from f<n>), the bounds' statements (which name lane_measured and
// lane_spare), and the outcome in lane_measuring.
std::string lane_evaluate_text(const std::vector<LaneLoadRecord>& loads, uint32_t invariants,
                               const std::string& bounds);

} // namespace kiro
