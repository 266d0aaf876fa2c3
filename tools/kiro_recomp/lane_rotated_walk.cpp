#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/lane_block_picks.h"
#include "tools/kiro_recomp/lane_roots.h"

#include <algorithm>
#include <set>

namespace kiro::lane_walk {

namespace {

// The text from `from` on runs only in groups where some lane of mask does (its writes keep the other lanes).
void skip_unless_any(std::string& body, size_t from, const std::string& mask) {
    body.insert(from, "        if (lane_any(" + mask + ")) {\n");
    body += "        }\n";
}

// Value arithmetic that may move to the start of the block its ways meet in.
bool sinks(const Instruction& in) {
    switch (in.op) {
    case Op::ADD_S:
    case Op::SUB_S:
    case Op::MUL_S:
    case Op::DIV_S:
    case Op::SQRT_S:
    case Op::NEG_S:
    case Op::ABS_S:
    case Op::MOV_S:
        return true;
    default:
        return false;
    }
}

// Per block, the instruction that every way into it runs last, where that is the same one (gcc copies a likely
// branch's target's first instruction into its slot and branches past it): run once at the block's start under
// its mask, in place of once on each way. sunk: those instructions' places on the ways.
std::vector<uint32_t> shared_lasts(const ProgramAnalysis& analysis, const RotatedPass& pass, std::set<uint32_t>& sunk) {
    std::vector<uint32_t> first(pass.blocks.size(), 0);
    std::vector<std::vector<uint32_t>> lasts(pass.blocks.size());
    std::vector<char> fails(pass.blocks.size(), 0);
    for (const RotatedBlock& k : pass.blocks) {
        const Instruction* br = k.branch ? analysis.instruction_at(k.branch) : nullptr;
        for (const RotatedWay& x : k.ways) {
            if (x.kind != RotatedWay::Block) continue;
            // The way's last instruction: a block's own that falls, or the slot of a branch that only this way
            // runs (a likely one's taken way, a jump's).
            uint32_t a = 0;
            if (!br && k.end - 4 >= k.start) a = k.end - 4;
            else if (br && x.taken && (br->likely || k.ways.size() == 1)) a = k.branch + 4;
            const Instruction* in = a ? analysis.instruction_at(a) : nullptr;
            if (!in || in->word == 0 || pass.is_step_site(a) || !sinks(*in)) fails[x.to] = 1;
            else lasts[x.to].push_back(a);
        }
    }
    for (size_t b = 1; b < pass.blocks.size(); ++b) {
        const std::vector<uint32_t>& l = lasts[b];
        if (fails[b] || l.size() < 2) continue;
        const uint32_t word = analysis.instruction_at(l[0])->word;
        if (!std::all_of(l.begin(), l.end(), [&](uint32_t a) { return analysis.instruction_at(a)->word == word; }))
            continue;
        first[b] = l[0];
        sunk.insert(l.begin(), l.end());
    }
    return first;
}

} // namespace

// An inner loop's back branch in copy copy: every lane's pass goes round it as the copies do (taken in each copy
// but the last), else the lane is bad and the passes run one by one (where the copy takes the loop's own copy).
bool inner_test(Walk& w, const Instruction& in, const UnrolledLoop& u, uint32_t copy) {
    if (!w.open.empty() || in.likely || (in.op != Op::BNE && in.op != Op::BEQ)) return false;
    std::string a, b;
    if (!w.ival(in.rs, a) || !w.ival(in.rt, b)) return false;
    const bool bad_if_equal = (in.op == Op::BNE) != (copy == u.passes);
    w.body += textf("        lane_bad_words |= (LaneW)(%s %s %s);\n", a.c_str(), bad_if_equal ? "==" : "!=", b.c_str());
    return true;
}

// Whether at least four passes of the batch follow the current one: the counter's value at the back branch in
// the current pass against its value at the batch's last (loop_stop).
std::string at_back(const LaneLoop& loop, const RegisterForms& forms, const Walk& w) {
    return textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                 static_cast<uint32_t>(w.moved(loop.counter, loop.back)));
}
// after: the passes that must follow the current one (4; 3 where a group may end the batch, and then "==" its
// last group's test).
std::string w_enough(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop,
                     int after, const char* test) {
    if (after == 0) after = w.width;
    const std::vector<int32_t> at =
        loop.rotated ? loop.rotated->tested : std::vector<int32_t>{w.moved(loop.counter, loop.back)};
    std::string t;
    for (const int32_t m : at) {
        const std::string at_test = textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                                          static_cast<uint32_t>(m));
        t += (t.empty() ? "" : " && ") +
             (loop.step > 0 ? textf("uint32_t(%s - %s) %s %uu", stop.c_str(), at_test.c_str(), test,
                                    static_cast<uint32_t>(after * loop.step))
                            : textf("uint32_t(%s - %s) %s %uu", at_test.c_str(), stop.c_str(), test,
                                    static_cast<uint32_t>(-after * loop.step)));
    }
    return t;
}

// The groups that may run before the counter's test ends the batch (w_enough's bound).
std::string w_groups_left(const LaneLoop& loop, const RegisterForms& forms, const Walk& w, const std::string& stop,
                          int per) {
    if (per == 0) per = w.width;
    const std::vector<int32_t> at =
        loop.rotated ? loop.rotated->tested : std::vector<int32_t>{w.moved(loop.counter, loop.back)};
    std::string t;
    for (const int32_t m : at) {
        const std::string at_test = textf("uint32_t(%s + %du)", register_u32(loop.counter, forms).c_str(),
                                          static_cast<uint32_t>(m));
        const std::string left =
            loop.step > 0 ? textf("(uint32_t(%s - %s) / %uu)", stop.c_str(), at_test.c_str(),
                                  static_cast<uint32_t>(per * loop.step))
                          : textf("(uint32_t(%s - %s) / %uu)", at_test.c_str(), stop.c_str(),
                                  static_cast<uint32_t>(-per * loop.step));
        t = t.empty() ? left : textf("(%s < %s ? %s : %s)", t.c_str(), left.c_str(), t.c_str(), left.c_str());
    }
    return t;
}

// A rotated pass's blocks in their order, each under the mask of the lanes that run it (none where every lane
// does), the ways' masks from the closing branches' conditions: a lane that leaves the copy marks the group
// bad, the counter's test never leaves in a group (its enough test), and each branch back counts a tick in
// the lanes that take it.
bool walk_rotated(Walk& w, const ProgramAnalysis& analysis, const RotatedPass& pass, size_t& order) {
    std::vector<std::vector<std::string>> into(pass.blocks.size());
    // A group clears O and U where it commits: every way back to the entry must run some form that writes them
    // (a block's, or its slot's where that runs on both ways).
    bool over_under = false;
    std::vector<int> writers;
    auto note = [&](const Instruction& in, int block) {
        if (!writes_over_under(in)) return;
        over_under = true;
        if (block >= 0 && (writers.empty() || writers.back() != block)) writers.push_back(block);
    };
    auto both = [](const std::string& a, const std::string& b) {
        return a.empty() ? b : b.empty() ? a : "(" + a + " & " + b + ")";
    };
    // Where each instruction stands in the pass's order (Walk::here).
    std::map<uint32_t, size_t> step_of;
    for (size_t i = 0; i < w.order.size(); ++i)
        step_of[w.order[i].a] = i;
    // The registers that only some ways write which every way into each block wrote.
    std::vector<uint32_t> here_in(pass.blocks.size(), ~0u);
    here_in[0] = 0;
    std::set<uint32_t> sunk;
    const std::vector<uint32_t> first = shared_lasts(analysis, pass, sunk);
    std::vector<BlockSpan> spans(pass.blocks.size());
    for (size_t b = 0; b < pass.blocks.size(); ++b) {
        const RotatedBlock& k = pass.blocks[b];
        w.fpu_here = here_in[b];
        std::string mask;
        if (!k.every) {
            if (into[b].empty()) return false;
            std::string join;
            for (const std::string& m : into[b])
                join += (join.empty() ? "" : " | ") + (m.empty() ? std::string("kLaneAll") : m);
            mask = w.fresh("lb");
            w.body += textf("        const LaneQ %s = %s;\n", mask.c_str(), join.c_str());
        }
        w.open.push_back({0, mask});
        w.block = static_cast<int>(b);
        const uint32_t last = k.branch ? k.branch : k.end;
        const size_t opened = w.body.size();
        w.hoisting = !mask.empty();
        w.declares = w.recast = false;
        int work = 0;
        if (first[b]) {
            const Instruction& in = *analysis.instruction_at(first[b]);
            w.at_step = step_of.at(first[b]);
            if (!one(w, in, first[b], order)) return false;
            note(in, static_cast<int>(b));
            work += lane_work_of(in);
        }
        for (uint32_t a = k.start; a < last; a += 4) {
            const Instruction& in = *analysis.instruction_at(a);
            if (in.word == 0 || pass.is_step_site(a) || sunk.count(a)) continue;
            w.at_step = step_of.at(a);
            if (!one(w, in, a, order)) return false;
            note(in, static_cast<int>(b));
            work += lane_work_of(in);
        }
        w.hoisting = false;
        keep_last_picks(w.body, opened, mask, w.names, w.last_at);
        // Each of its writes keeps the lanes it does not run in as they were, so a group in which no lane
        // takes the block need not run it: worth a test where the block with its slot holds enough arithmetic.
        const Instruction* slot = k.branch ? analysis.instruction_at(k.branch + 4) : nullptr;
        const int slot_work =
            slot && !pass.is_step_site(k.branch + 4) && !sunk.count(k.branch + 4) ? lane_work_of(*slot) : 0;
        const bool skips = !mask.empty() && work + slot_work >= kLaneSkipWork;
        if (skips && !w.declares && !w.recast) skip_unless_any(w.body, opened, mask);
        spans[b] = {opened, w.body.size(), mask};
        // A block that falls into the next one passes its own mask on.
        std::string taken = mask, falls = mask;
        uint32_t here_falls = 0;
        bool likely = false;
        if (k.branch) {
            const Instruction& br = *analysis.instruction_at(k.branch);
            const bool exit_test = std::any_of(k.ways.begin(), k.ways.end(),
                                               [](const RotatedWay& x) { return x.kind == RotatedWay::Exit; });
            if (br.op == Op::BC1T || br.op == Op::BC1F || br.op == Op::BC1TL || br.op == Op::BC1FL) {
                if (!w.condition_defined) return false;
                const bool on_true = br.op == Op::BC1T || br.op == Op::BC1TL;
                taken = w.fresh("lt");
                falls = w.fresh("lg");
                w.body += textf("        const LaneQ %s = %s; const LaneQ %s = %s;\n", taken.c_str(),
                                both(on_true ? "lc" : "~lc", mask).c_str(), falls.c_str(),
                                both(on_true ? "~lc" : "lc", mask).c_str());
            } else if (br.op == Op::BEQ || br.op == Op::BNE) {
                if (!exit_test && br.rs != br.rt) {
                    std::string x, y;
                    w.at_step = step_of.at(k.branch);
                    if (!w.ival(br.rs, x) || !w.ival(br.rt, y)) return false;
                    const std::string eq = textf("__builtin_convertvector((LaneS)(%s == %s), LaneQ)", x.c_str(), y.c_str());
                    taken = w.fresh("lt");
                    falls = w.fresh("lg");
                    w.body += textf("        const LaneQ %s = %s; const LaneQ %s = %s;\n", taken.c_str(),
                                    both(br.op == Op::BEQ ? eq : "~" + eq, mask).c_str(), falls.c_str(),
                                    both(br.op == Op::BEQ ? "~" + eq : eq, mask).c_str());
                } else if (br.op == Op::BNE && !exit_test) {
                    return false; // never taken
                } else {
                    falls = mask; // the test's way on, or a branch that always goes
                }
            } else if (br.flow != Flow::Jump) {
                return false;
            }
            // The slot: where the branch runs, or (likely) where it is taken.
            likely = br.likely;
            here_falls = w.fpu_here;
            const uint32_t s = k.branch + 4;
            const Instruction& sl = *analysis.instruction_at(s);
            if (sl.word != 0 && !pass.is_step_site(s) && !sunk.count(s)) {
                const std::string g = br.likely ? taken : mask;
                w.open.push_back({0, g});
                w.at_step = step_of.at(s);
                // The slot too (the branch's masks lie between): skipped where no lane runs it.
                const bool slot_skips = skips && slot_work > 0;
                const size_t slot_at = w.body.size();
                w.hoisting = slot_skips;
                w.declares = w.recast = false;
                const bool ok = one(w, sl, s, order);
                w.hoisting = false;
                w.open.pop_back();
                if (!ok) return false;
                if (slot_skips && !w.declares && !w.recast) skip_unless_any(w.body, slot_at, g);
                if (g == mask) spans[b].end = w.body.size();
                note(sl, br.likely ? -1 : static_cast<int>(b));
            }
        }
        w.open.pop_back();
        for (const RotatedWay& x : k.ways) {
            const std::string m = x.taken ? taken : falls;
            if (x.kind == RotatedWay::Exit) continue;
            if (x.tick) w.body += "        lane_ticks -= " + (m.empty() ? std::string("kLaneAll") : m) + ";\n";
            if (x.kind == RotatedWay::Block) {
                into[x.to].push_back(m);
                here_in[x.to] &= x.taken || !likely ? w.fpu_here : here_falls;
            }
            if (x.kind == RotatedWay::Leave) w.body += "        lane_bad |= " + (m.empty() ? std::string("kLaneAll") : m) + ";\n";
        }
    }
    if (over_under && !pass.covers(writers)) return false;
    // The blocks' writes of registers no lane beside them reads again keep no other lanes.
    const uint32_t kept = static_cast<uint32_t>(pass.unwritten >> 32) | w.fpu_partial | w.fpu_words | w.carried | w.summed;
    std::vector<uint32_t> dead = dead_beside(analysis, pass, sunk, first, kept);
    for (uint32_t& d : dead)
        d &= ~kept;
    drop_dead_picks(w.body, spans, dead, w.last_at);
    return true;
}

} // namespace kiro::lane_walk
