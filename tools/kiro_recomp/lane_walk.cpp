/*
 * Turns one instruction into lane text by handing it to the chain, memory, integer or arithmetic
 * writer, then brings the general registers' forms and versions up to date. It also builds the
 * expression that folds a vector's lanes into one value.
 */
#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/lane_facts.h"
#include "tools/kiro_recomp/lane_gather.h"

#include <bit>

namespace kiro::lane_walk {

namespace {

bool one_form(Walk& w, const Instruction& in, uint32_t a, size_t& order) {
    // The order number advances for loads and stores alone.
    if (in.op == Op::LWC1 || in.op == Op::SWC1 || in.op == Op::LW || in.op == Op::SW || in.op == Op::LBU ||
        in.op == Op::LB || in.op == Op::LHU || in.op == Op::LH || in.op == Op::SB || in.op == Op::SH)
        return access(w, in, a, order++);
    if (in.op == Op::MTC1 || writes_word_lanes(in.op)) return integer(w, in);
    return arithmetic(w, in);
}

} // namespace

// some lanes take it).
bool one(Walk& w, const Instruction& in, uint32_t a, size_t& order) {
    // Register 0 is dropped, as writes to it have no effect.
    const uint32_t gw = general_registers(in, op_facts(in.op).writes) & ~1u;
    // An instruction that reads a carried chain's value joins the chain, its operands' lanes as they are here.
    if (w.chain.reads(in)) {
        // A chain takes instructions only where no guard is open.
        const bool taken = w.guard().empty() && w.chain.take(in, [&](int r, std::string& name) {
            std::string v;
            if (!w.ival(r, v, true)) return false;
            name = w.fresh("lc");
            w.body += textf("        const LaneW %s = %s;\n", name.c_str(), v.c_str());
            return true;
        });
        // Done even where the chain refuses, so no old form survives for a register this
        // instruction writes.
        for (int r = 1; r < 32; ++r)
            if ((gw >> r) & 1) {
                w.form[r] = LaneForm{};
                ++w.version[r];
            }
        return taken;
    }
    // Worked out before the instruction is written, since it may overwrite its own source, as in
    // adding 4 to a register in place.
    const LaneForm f = gw ? lane_result_form(in, w.form_of(in.rs, a), w.form_of(in.rt, a)) : LaneForm{};
    const bool all = w.guard().empty();
    if (!one_form(w, in, a, order)) return false;
    // A result the proof took as tested for the forms after it (lane_facts.h).
    if (const ValueFacts* facts = w.at(in.address); facts && facts->lane_test.known) {
        std::string v;
        const uint32_t fw = float_registers(in, op_facts(in.op).writes);
        // The test needs exactly one FPU result, read back after the write.
        if (std::popcount(fw) != 1 || !w.dval(std::countr_zero(fw), v)) return false;
        w.body += lane_test_text(facts->lane_test, v, w.lanes());
    }
    for (int r = 1; r < 32; ++r)
        if ((gw >> r) & 1) {
            // Under a guard some lanes keep their old value, so one form no longer describes the
            // register.
            w.form[r] = all ? f : LaneForm{};
            ++w.version[r];
        }
    return true;
}

} // namespace kiro::lane_walk

namespace kiro::lane_walk {

namespace {

std::string tree(const std::string& v, const char* op, int lo, int hi) {
    if (hi - lo == 1) return textf("%s[%d]", v.c_str(), lo);
    const int mid = (lo + hi) / 2;
    return "(" + tree(v, op, lo, mid) + " " + op + " " + tree(v, op, mid, hi) + ")";
}

} // namespace

// Pairs neighbours by halving: 4 lanes with + give ((v[0] + v[1]) + (v[2] + v[3])), and 3 give
// (v[0] + (v[1] + v[2])). The count must be at least 1, as the halving ends only at a single lane.
std::string lane_tree(const std::string& v, const char* op, int n) {
    return tree(v, op, 0, n);
}

} // namespace kiro::lane_walk
