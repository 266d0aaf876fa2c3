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

// The helper's locals for `loads` loads: each one's record (lrec<n>) and the scale, top and bit 1 of its bound
// (lgs<n>, lgt<n>, lgm<n>), and whether the first group recorded and the bounds hold. groups_left: an expression of the
// groups the call may run; a call of fewer than kLaneMeasuredGroups records nothing (the bounds' cost would not
// pay).
std::string lane_record_locals(int loads, const std::string& groups_left);

// The text after the first group committed: each load's bound from its record (lgb<n>), the invariant registers'
// bounds (bits set in invariants: lbf<n> from f<n>), the bounds' statements (which name lane_measured and
// lane_spare), and the outcome in lane_measuring.
// shared: the loads whose address every pass shares (their records are every group's words).
std::string lane_evaluate_text(const std::vector<bool>& shared, uint32_t invariants, const std::string& bounds);

} // namespace kiro
