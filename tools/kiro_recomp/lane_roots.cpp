/*
 * Gives the lane walk its text for square roots, results few lanes need, loads that follow stores
 * and partly written registers, along with the cost figures that decide whether a side block is
 * worth skipping.
 */
#include "tools/kiro_recomp/lane_roots.h"

#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/text_format.h"

namespace kiro {

std::string lane_root_form(const Instruction& in, const ValueFacts* facts, const std::string& b,
                           const std::string& lanes) {
    // Without facts, or without proof of the sign, the checked form is used, which is handed
    // lane_bad to mark lanes in.
    if (facts && root_of_clear_sign(in, *facts)) return textf("lane_sqrt_bounded(%s)", b.c_str());
    return textf("lane_sqrt(%s, %s, lane_bad)", b.c_str(), lanes.c_str());
}

std::string lane_rare_text(const std::string& r, const std::string& guard, const std::string& form) {
    // Lanes outside the guard may hold zero or a computed value, so users of the result must pick
    // by the guard.
    return textf("        LaneD %s = {};\n        if (KIRO_UNLIKELY(lane_any(%s))) %s = %s;\n", r.c_str(), guard.c_str(),
                 r.c_str(), form.c_str());
}

int lane_work_of(const Instruction& in) {
    switch (in.op) {
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::RSQRT_S:
        // One of these reaches the threshold alone; a multiply-add needs one more operation beside
        // it.
        return kLaneSkipWork;
    case Op::MADD_S:
    case Op::MSUB_S:
    case Op::MADDA_S:
    case Op::MSUBA_S:
        return 2;
    case Op::MULA_S:
    case Op::ADDA_S:
    case Op::SUBA_S:
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::ABS_S:
    case Op::NEG_S:
    case Op::CVT_W_S:
    case Op::CVT_S_W:
    case Op::LWC1:
    case Op::LW:
        return 1;
    default:
        return 0;
    }
}

std::string lane_forwarded(const std::string& loaded, const std::string& stored, const std::string& guard) {
    if (guard.empty()) return stored;
    return textf("lane_pick_w(%s, %s, %s)", guard.c_str(), stored.c_str(), loaded.c_str());
}

std::string lane_last_written_text(int r) {
    return textf("            lane_last_written(lane_w%d, ld%d, f%d, d%d);\n", r, r, r, r);
}

} // namespace kiro
