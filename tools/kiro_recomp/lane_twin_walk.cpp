/*
 * Writes the text for two paired side blocks of a pass, each operation under the mask of the lanes
 * that take it. A first scan gathers the registers both blocks touch and may decline while the
 * walk is still unchanged; a failure after that leaves text and state half written. Values then
 * travel in named locals: what the other block found, what its own operations made, and what the
 * shared run made. The shared operations choose between these by lane, and a last pass over the
 * registers settles what the other block's lanes hold.
 */
#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/lane_roots.h"

namespace kiro::lane_walk {

namespace {

std::string pick(const std::string& mask, const std::string& in, const std::string& out) {
    return textf("lane_pick(%s, %s, %s)", mask.c_str(), in.c_str(), out.c_str());
}

// A register has a value to read where the walk does not count it as written, or where it is
// already defined, either in general or for the block whose set is passed as here.
bool readable(const Walk& w, int r, uint32_t here) {
    return !((w.fpu_written >> r) & 1) || (((w.fpu_defined | here) >> r) & 1);
}

} // namespace

// The other block's own operations run first (under its mask), then the run block's in its order: its own
// under its mask, the shared ones under both with each operand the other block's value in its lanes, in the
// forms with every test (the facts of either instruction hold only for its own lanes). Last the other block's
// registers get its values back in its lanes (the shared run wrote the run block's registers there).
TwinWalk walk_twins(Walk& w, const TwinPlan& plan, const TwinMasks& m, size_t& order,
                    const std::function<void(const Instruction&, int)>& note) {
    const TwinBlock &run = plan.run, &other = plan.other;
    uint32_t touched = 0, phantom = 0, run_writes = 0, other_writes = 0;
    for (const TwinBlock* t : {&run, &other})
        for (size_t i = 0; i < t->code.size(); ++i) {
            const Instruction& in = *t->code[i];
            for (int r : twin_operands(in))
                if (r >= 0) touched |= 1u << r;
            const int d = twin_result(in);
            if (d < 0) continue;
            touched |= 1u << d;
            (t == &run ? run_writes : other_writes) |= 1u << d;
            // A shared operation writes the run block's register in the other block's lanes too,
            // even where the other block never writes that register; phantom collects these so
            // they can be put back.
            if (t == &run && run.twin[i] >= 0) phantom |= 1u << d;
        }
    if (w.measured || w.recording || (touched & (w.carried | w.summed)) || (phantom & w.fpu_word))
        return TwinWalk::Declined;
    TwinWalk out;
    const std::string both = w.fresh("lm");
    w.body += textf("        const LaneQ %s = %s | %s;\n", both.c_str(), m.run.c_str(), m.other.c_str());
    // Taken after the mask's own line, so that the test inserted here at the end can name the
    // mask.
    const size_t opened = w.body.size();
    w.hoisting = true;
    // Cleared so that the two brace decisions below see only what is set from here on.
    w.declares = w.recast = false;
    // The other block's registers as it finds them, where the shared run takes them or writes over them.
    w.fpu_here = m.here_other;
    std::array<std::string, 32> found, found_w;
    // Copies a register into a local once and reuses it after that; false where the walk has no
    // value for it.
    auto find = [&](int r) {
        if (!found[r].empty()) return true;
        std::string v;
        if (!w.dval(r, v)) return false;
        found[r] = w.fresh("lf");
        w.body += textf("        const LaneD %s = %s;\n", found[r].c_str(), v.c_str());
        return true;
    };
    for (size_t i = 0; i < run.code.size(); ++i) {
        if (run.twin[i] < 0) continue;
        const std::array<int, 2> ops = twin_operands(*run.code[i]);
        for (int k = 0; k < 2; ++k) {
            // A negative source is the register as the block found it, so -5 stands for register
            // 4.
            const int so = other.from[run.twin[i]][k];
            if (ops[k] >= 0 && so < 0 && !find(-1 - so)) return TwinWalk::Failed;
        }
    }
    for (int r = 0; r < 32; ++r) {
        if (!((phantom >> r) & 1)) continue;
        if (readable(w, r, m.here_other) && !find(r)) return TwinWalk::Failed;
        if ((w.fpu_partial >> r) & 1) {
            found_w[r] = w.fresh("lfw");
            w.body += textf("        const LaneQ %s = lane_w%d;\n", found_w[r].c_str(), r);
        }
    }
    // The other block's own operations, each value kept.
    std::vector<std::string> kept_other(other.code.size()), kept_run(run.code.size());
    const size_t own_at = w.body.size();
    std::string declared;
    int own_work = 0;
    w.block = other.block;
    w.open.push_back({0, m.other});
    for (size_t j = 0; j < other.code.size(); ++j) {
        // Shared operations are left to the run block's loop, which makes them once for both.
        if (other.twin[j] >= 0) continue;
        const Instruction& in = *other.code[j];
        w.at_step = m.step_of.at(in.address);
        if (!one(w, in, in.address, order)) return TwinWalk::Failed;
        note(in, other.block);
        own_work += lane_work_of(in);
        const int d = twin_result(in);
        if (d < 0) continue;
        std::string v;
        if (!w.dval(d, v)) return TwinWalk::Failed;
        // Kept under its own name because the run may write the same register before this value is
        // used.
        kept_other[j] = w.fresh("lo");
        declared += textf("        LaneD %s = {};\n", kept_other[j].c_str());
        w.body += textf("        %s = %s;\n", kept_other[j].c_str(), v.c_str());
    }
    w.open.pop_back();
    if (own_work >= kLaneSkipWork && !w.declares && !w.recast) {
        w.body.insert(own_at, "        if (lane_any(" + m.other + ")) {\n");
        w.body += "        }\n";
    }
    // Inserted at the same place as the test above but after it, so the declarations end up before
    // the opening brace. The names therefore outlive the braces, and hold zero lanes where the
    // group was skipped.
    w.body.insert(own_at, declared);
    out.other_work = own_work;
    // The run.
    w.block = run.block;
    w.fpu_here = m.here_run;
    // Maps a source in the other block to a local: -3 gives found[2], an own operation its kept
    // value, a shared one the value under its partner's index in the run. That last one must be
    // made already, which plan_roles checks.
    auto value_of_other = [&](int so) {
        return so < 0 ? found[-1 - so] : other.twin[so] < 0 ? kept_other[so] : kept_run[other.twin[so]];
    };
    const LaneFacts* facts = w.facts;
    for (size_t i = 0; i < run.code.size(); ++i) {
        const Instruction& in = *run.code[i];
        w.at_step = m.step_of.at(in.address);
        const int j = run.twin[i];
        if (j < 0) {
            w.open.push_back({0, m.run});
            const bool ok = one(w, in, in.address, order);
            w.open.pop_back();
            if (!ok) return TwinWalk::Failed;
            note(in, run.block);
            out.run_work += lane_work_of(in);
            continue;
        }
        const std::array<int, 2> ops = twin_operands(in);
        for (int k = 0; k < 2; ++k) {
            const int sr = run.from[i][k], so = other.from[j][k];
            // Where both operands come from the same shared operation, the register already holds
            // the right value in every lane of both blocks.
            if (ops[k] < 0 || (sr >= 0 && so >= 0 && run.twin[sr] == so)) continue;
            std::string a;
            if (!w.dval(ops[k], a)) return TwinWalk::Failed;
            // Where fs and ft are one register both turns fill the same entry; match pairs only
            // instructions that agree on this, so the other block's source is the same as well.
            w.read_as[ops[k]] = pick(m.other, value_of_other(so), a);
        }
        w.open.push_back({0, both});
        w.facts = nullptr;
        const bool ok = one(w, in, in.address, order);
        w.facts = facts;
        w.open.pop_back();
        // The choice holds for this one instruction; later reads must see the register itself
        // again.
        for (int r : ops)
            if (r >= 0) w.read_as[r].clear();
        if (!ok) return TwinWalk::Failed;
        note(in, run.block);
        note(in, other.block);
        out.run_work += lane_work_of(in);
        out.other_work += lane_work_of(in);
        std::string v;
        if (!w.dval(twin_result(in), v)) return TwinWalk::Failed;
        kept_run[i] = w.fresh("lv");
        w.body += textf("        const LaneD %s = %s;\n", kept_run[i].c_str(), v.c_str());
    }
    // The other block's lanes of each register: what it left there, or what it found.
    std::array<int, 32> last_shared, last_other, last_own;
    last_shared.fill(-1);
    last_other.fill(-1);
    last_own.fill(-1);
    for (size_t i = 0; i < run.code.size(); ++i)
        if (run.twin[i] >= 0) last_shared[twin_result(*run.code[i])] = run.twin[i];
    for (size_t j = 0; j < other.code.size(); ++j) {
        const int d = twin_result(*other.code[j]);
        if (d < 0) continue;
        last_other[d] = static_cast<int>(j);
        if (other.twin[j] < 0) last_own[d] = static_cast<int>(j);
    }
    w.open.push_back({0, m.other});
    for (int r = 0; r < 32; ++r) {
        if (!(((phantom | other_writes) >> r) & 1)) continue;
        // What the other block's lanes hold now: the last shared write wins over its own, since
        // the run came later. If its own operation 3 writes f4 last but the run wrote f4 for its
        // operation 1, then 1 differs from 3 and the kept value of 3 is written back.
        const int now = last_shared[r] >= 0 ? last_shared[r] : last_own[r];
        if (now == last_other[r]) continue;
        if (last_other[r] >= 0) {
            if (!w.write(r, value_of_other(last_other[r]))) return TwinWalk::Failed;
            continue;
        }
        // The other block never writes this register, so it gets back what it found; if nothing
        // was readable there is no value to restore.
        if (!found[r].empty() && !w.write(r, found[r])) return TwinWalk::Failed;
        if ((w.fpu_partial >> r) & 1)
            w.body += found_w[r].empty()
                          ? textf("        lane_w%d &= ~%s;\n", r, m.other.c_str())
                          : textf("        lane_w%d = (lane_w%d & ~%s) | (%s & %s);\n", r, r, m.other.c_str(),
                                  found_w[r].c_str(), m.other.c_str());
    }
    w.open.pop_back();
    w.hoisting = false;
    // Shared work is in both totals, so own_work is added instead of other_work: with 2 of the
    // run's own, 10 shared and 3 of the other's own, this tests 15 and not 25.
    if (out.run_work + own_work >= kLaneSkipWork && !w.declares && !w.recast) {
        w.body.insert(opened, "        if (lane_any(" + both + ")) {\n");
        w.body += "        }\n";
    }
    out.here_run = m.here_run | run_writes;
    out.here_other = m.here_other | other_writes;
    out.state = TwinWalk::Done;
    return out;
}

} // namespace kiro::lane_walk
