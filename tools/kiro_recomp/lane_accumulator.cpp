#include "tools/kiro_recomp/lane_roots.h"
#include "tools/kiro_recomp/lane_walk.h"
#include "tools/kiro_recomp/quotient_bounds.h"
#include "tools/kiro_recomp/value_facts.h"

namespace kiro::lane_walk {

// The ACC forms are MUL.S and ADD.S one after the other (the fast paths of fpu_madd_form and fpu_to_acc_d), so
// their lanes are those forms' with every test: a group commits only where each product and sum was fast.
// Where the copy's facts bound the form's product and sum (accumulated_bound), they take the forms of bounded
// products and sums, as MUL.S and ADD.S do there.
bool accumulator(Walk& w, const Instruction& in) {
    const bool reads_acc = in.op == Op::MADDA_S || in.op == Op::MSUBA_S || in.op == Op::MADD_S || in.op == Op::MSUB_S;
    const bool to_acc = in.op != Op::MADD_S && in.op != Op::MSUB_S;
    const bool sub = in.op == Op::SUBA_S || in.op == Op::MSUBA_S || in.op == Op::MSUB_S;
    // An ACC a pass reads before it writes it comes from the pass before, which a lane does not hold.
    if (reads_acc && !w.acc_defined) return false;
    std::string a, b;
    if (!w.dval(in.fs(), a) || !w.dval(in.ft(), b)) return false;
    const std::string g = w.lanes();
    const ValueFacts* f = w.at(in.address);
    const AccumulatedBound bound = f && !w.measured ? accumulated_bound(in, *f) : AccumulatedBound{};
    const bool bounded = bound.result.known;
    auto product = [&] {
        if (!bounded) return textf("lane_mul(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), g.c_str());
        return bound.long_product ? textf("lane_mul_bounded(%s, %s)", a.c_str(), b.c_str())
                                  : textf("lane_mul_short(%s, %s, %s, lane_bad)", a.c_str(), b.c_str(), g.c_str());
    };
    auto sum = [&](const std::string& x, const std::string& y) {
        if (!bounded)
            return textf("%s(%s, %s, %s, lane_bad, lane_range)", sub ? "lane_sub" : "lane_add", x.c_str(), y.c_str(),
                         g.c_str());
        const std::string ys = sub ? "-" + y : y;
        const char* nearest = w.nearest ? "kLaneNearest, " : "";
        return bound.near ? textf("lane_add_near(%s%s, %s)", nearest, x.c_str(), ys.c_str())
                          : textf("lane_add_apart(%s%s, %s, %s, lane_bad)", nearest, x.c_str(), ys.c_str(), g.c_str());
    };
    std::string e;
    if (in.op == Op::MULA_S) {
        e = product();
    } else if (in.op == Op::ADDA_S || in.op == Op::SUBA_S) {
        e = sum(a, b);
    } else {
        const std::string p = w.fresh("lr");
        w.body += textf("        const LaneD %s = %s;\n", p.c_str(), product().c_str());
        e = sum("lacc", p);
    }
    w.note_over_under();
    const std::string r = w.fresh("lr");
    w.body += textf("        const LaneD %s = %s;\n", r.c_str(), e.c_str());
    if (!to_acc) return w.write(in.fd(), r);
    const std::string guard = w.guard();
    if (guard.empty()) {
        w.body += textf("        lacc = %s;\n", r.c_str());
        w.acc_defined = true;
        return true;
    }
    // Under a choice the other lanes keep the pass's ACC, which it wrote before.
    if (!w.acc_defined) return false;
    w.body += textf("        lacc = lane_pick(%s, %s, lacc);\n", guard.c_str(), r.c_str());
    return true;
}

bool reciprocal_root(Walk& w, const Instruction& in) {
    std::string a, b;
    if (!w.dval(in.fs(), a) || !w.dval(in.ft(), b)) return false;
    w.note_invalid_divide();
    // A bounded quotient of a positive ft: neither the sign and zero test nor the range test, only the halfway one.
    const ValueFacts* f = w.at(in.address);
    const std::string e =
        f && reciprocal_root_bound(in, *f).known
            ? textf("lane_rsqrt_bounded(%s, %s, %s, lane_bad)", a.c_str(), b.c_str(), w.lanes().c_str())
            : textf("lane_rsqrt(%s, %s, %s, lane_bad, lane_range)", a.c_str(), b.c_str(), w.lanes().c_str());
    const std::string r = w.fresh("lr");
    const std::string guard = w.guard();
    w.body += guard.empty() ? textf("        const LaneD %s = %s;\n", r.c_str(), e.c_str()) : lane_rare_text(r, guard, e);
    return w.write(in.fd(), r);
}

} // namespace kiro::lane_walk
