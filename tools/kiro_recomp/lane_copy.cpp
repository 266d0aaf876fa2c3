#include "tools/kiro_recomp/lane_copy.h"

#include "tools/kiro_recomp/lane_eight.h"
#include "tools/kiro_recomp/lane_walk.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/value_facts.h"

#include <algorithm>

namespace kiro {

std::string lane_facts_key(const Instruction& in, const ValueFacts& f) {
    switch (in.op) {
    case Op::MUL_S:
    case Op::ADD_S:
    case Op::SUB_S:
        return textf("%d%d%d%d%d", exact_result(in, f).known(), bounded_result(in, f).known ? 1 : 0,
                     in.op == Op::MUL_S ? never_short(in, f) : same_sign_sum(in, f), in.op != Op::MUL_S && near_sum(in, f),
                     0);
    case Op::RSQRT_S:
        return reciprocal_root_bound(in, f).known ? "r" : "-";
    case Op::CVT_W_S:
        return conversion_in_range(in, f) ? "c" : "-";
    case Op::LWC1:
        return (f.proven_bases >> in.rs) & 1 ? "p" : "-";
    default:
        if (!accumulator_form(in)) return {};
        const AccumulatedBound b = accumulated_bound(in, f);
        return textf("a%d%d%d", b.result.known ? 1 : 0, b.long_product ? 1 : 0, b.near ? 1 : 0);
    }
}

void record_lane_facts(LaneFacts& facts, const Instruction& in, const ValueFacts& here, uint32_t copy) {
    auto it = facts.find(in.address);
    if (copy <= 1 || it == facts.end()) {
        facts[in.address] = here;
        return;
    }
    if (lane_facts_key(in, it->second) != lane_facts_key(in, here)) it->second = ValueFacts{};
}

LaneText lane_group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                         const std::string& fcr31, char copy, const LaneFacts* facts) {
    using lane_walk::group_text;
    // An inner loop that a pass may leave early, or whose last copy skips its slot, or that holds inner loops
    // of its own, runs its copies as the scalar copy does (the lanes' order takes every copy and slot).
    if (std::any_of(loop.inner.begin(), loop.inner.end(), [](const UnrolledLoop& u) { return u.likely || u.exits || u.holds; }))
        return {};
    const LaneText plain = group_text(analysis, loop, forms, fcr31, copy, facts, false, nullptr, nullptr);
    const auto first = [&] { return lane_eight_first(plain, analysis, loop, forms, fcr31, copy, facts); };
    // Measured groups where groups with every test do not pay (a proven copy of FPU work alone), and beside
    // those of a rotated pass (its side ways' tests by lane cost more): beside a straight copy's, a second
    // function of groups measured slower (its records, the call's choice), and copies with inner copies run
    // few groups a call.
    lane_walk::MeasuredGroups measured;
    // (Not beside a rotated pass's groups in float lanes: measured ones beside them took doubles, and the groups
    // with every test beside them too, which lost more than the measured ones gained.)
    measured.keep = !plain.helper.empty();
    if (measured.keep) {
        const std::string into = "const uint32_t lane_groups = ";
        const size_t at = plain.call.find(into), end = plain.call.find(";\n", at);
        if (at == std::string::npos || end == std::string::npos) return first();
        measured.plain_call = plain.call.substr(at + into.size(), end - at - into.size());
        measured.plain_tail = plain.tail;
    }
    if ((measured.keep &&
         (!loop.rotated || plain.helper.find("kiro_guest::lane_floats") != std::string::npos)) ||
        !loop.inner.empty() ||
        group_text(analysis, loop, forms, fcr31, copy, facts, true, nullptr, &measured).helper.empty())
        return first();
    LaneText both = group_text(analysis, loop, forms, fcr31, copy, facts, false, &measured, nullptr);
    // Measured groups in floats whose groups with every test cannot take them: both in doubles.
    if (both.helper.empty() && measured.floats) {
        measured.doubles = true;
        if (group_text(analysis, loop, forms, fcr31, copy, facts, true, nullptr, &measured).helper.empty()) return first();
        both = group_text(analysis, loop, forms, fcr31, copy, facts, false, &measured, nullptr);
    }
    if (both.helper.empty()) return first();
    if (measured.keep) both.helper = plain.helper + both.helper;
    return both;
}

} // namespace kiro
