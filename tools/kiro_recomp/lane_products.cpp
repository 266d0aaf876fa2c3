#include "tools/kiro_recomp/lane_walk.h"

namespace kiro::lane_walk {

// gcc divides by a constant through MULT or MULTU and MFHI (x % 101, x / 5), so a loop that fills a table from
// its counter holds them. Each lane's HI and LO are its pass's: a pass must write them before it reads them,
// and a group that commits gives the copy the last lane's.
bool product(Walk& w, const Instruction& in) {
    const std::string g = w.guard();
    if (in.op == Op::MFHI || in.op == Op::MFLO) {
        if (!w.hilo_defined) return false;
        return w.write_int(in.rd, in.op == Op::MFHI ? "lhi" : "llo");
    }
    std::string a, b;
    if (!w.ival(in.rs, a, false) || !w.ival(in.rt, b, false)) return false;
    const char* high = in.op == Op::MULT ? "lane_mul_hi_s" : "lane_mul_hi_u";
    if (g.empty()) {
        w.body += textf("        lhi = %s(%s, %s);\n        llo = %s * %s;\n", high, a.c_str(), b.c_str(), a.c_str(),
                        b.c_str());
        w.hilo_defined = true;
    } else {
        // Under a choice the other lanes keep the HI and LO their pass wrote before.
        if (!w.hilo_defined) return false;
        w.body += textf("        lhi = lane_pick_w(%s, %s(%s, %s), lhi);\n        llo = lane_pick_w(%s, %s * %s, llo);\n",
                        g.c_str(), high, a.c_str(), b.c_str(), g.c_str(), a.c_str(), b.c_str());
    }
    // The three-operand form also writes LO to rd.
    return in.rd == 0 || w.write_int(in.rd, "llo");
}

} // namespace kiro::lane_walk
