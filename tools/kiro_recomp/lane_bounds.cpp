#include "tools/kiro_recomp/lane_bounds.h"

#include "tools/kiro_recomp/text_format.h"

namespace kiro {

std::string lane_record_locals(const std::vector<LaneLoadRecord>& loads, const std::string& groups_left,
                               bool floats) {
    std::string t = "    bool lane_recorded = " + groups_left + " < kLaneMeasuredGroups, lane_measuring = false;\n";
    std::string ahead;
    for (size_t k = 0; k < loads.size(); ++k) {
        // (Float lanes test words against two words of the bound: kiro_float_bounds.h.)
        t += textf("    LaneRecord lrec%zu;\n    %s lgs%zu = 0, lgt%zu = 0;\n    uint32_t lgm%zu = 0;\n", k,
                   floats ? "uint32_t" : "double", k, k, k);
        if (!loads[k].first.empty())
            ahead +=
                textf("        lane_record_ahead(rdram, %s, %uu, %s, lrec%zu);\n", loads[k].first.c_str(),
                      static_cast<uint32_t>(loads[k].lane), groups_left.c_str(), k);
    }
    if (!ahead.empty()) t += "    if (!lane_recorded) {\n" + ahead + "    }\n";
    return t;
}

// How many exponents a record of four passes' words is widened by for the later groups' (a word of a uniform
// spread is below half the largest of four with odds 1/16, a multiple of 2^3 of their finest grid with 1/4096).
constexpr int kLaneRecordMargin = 3;

std::string lane_evaluate_text(const std::vector<LaneLoadRecord>& loads, uint32_t invariants,
                               const std::string& bounds) {
    std::string t = "    lane_recorded = true;\n    bool lane_measured = true, lane_spare = true;\n";
    for (size_t k = 0; k < loads.size(); ++k)
        t += textf("    const LaneBound lgb%zu = lane_bound_assumed(lrec%zu, %d, lgs%zu, lgt%zu, lgm%zu, "
                   "lane_measured);\n",
                   k, k, loads[k].shared || !loads[k].first.empty() ? 0 : kLaneRecordMargin, k, k, k);
    for (int r = 0; r < 32; ++r)
        if ((invariants >> r) & 1) t += textf("    const LaneBound lbf%d = lane_bound_of(f%d);\n", r, r);
    for (size_t at = 0; at < bounds.size();) {
        const size_t nl = bounds.find('\n', at);
        t += "    " + bounds.substr(at, nl - at + 1);
        at = nl + 1;
    }
    // Bounds that do not hold make the next calls of the function's groups skip measuring (kLaneMeasureWait).
    t += "    (void)lane_spare;\n    lane_measuring = lane_measured;\n"
         "    lane_measure_wait = lane_measured ? 0u : kLaneMeasureWait;\n";
    return t;
}

} // namespace kiro
