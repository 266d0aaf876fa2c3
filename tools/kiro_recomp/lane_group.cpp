#include "tools/kiro_recomp/lane_walk.h"

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/lane_bounds.h"
#include "tools/kiro_recomp/lane_deferred.h"
#include "tools/kiro_recomp/lane_floats.h"
#include "tools/kiro_recomp/lane_leaves.h"
#include "tools/kiro_recomp/lane_narrow_stores.h"
#include "tools/kiro_recomp/lane_roots.h"
#include "tools/kiro_recomp/lane_tail.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace kiro::lane_walk {

namespace {

// The leaves' places by their calls.
std::map<uint32_t, std::vector<uint32_t>> leaf_steps(const ProgramAnalysis& analysis, const LaneLoop& loop) {
    std::map<uint32_t, std::vector<uint32_t>> steps;
    for (const LoopLeafCall& c : loop.calls)
        steps[c.at] = lane_leaf_steps(analysis, c);
    return steps;
}

// The pass's instructions in the order it runs them (a rotated pass: its blocks'; a leaf's after its call).
std::vector<uint32_t> pass_body(const ProgramAnalysis& analysis, const LaneLoop& loop) {
    const RotatedPass* rotated = loop.rotated;
    std::vector<uint32_t> body;
    const auto leaves = leaf_steps(analysis, loop);
    for (uint32_t a = loop.head; !rotated && a < loop.end; a += 4) {
        body.push_back(a);
        if (const auto leaf = leaves.find(a); leaf != leaves.end()) {
            body.push_back(a += 4);
            body.insert(body.end(), leaf->second.begin(), leaf->second.end());
        }
    }
    for (size_t b = 0; rotated && b < rotated->blocks.size(); ++b)
        for (uint32_t a = rotated->blocks[b].start; a < rotated->blocks[b].end; a += 4)
            body.push_back(a);
    return body;
}

// The steps, and what the FPU registers the body writes are. A register that steps once a pass has no
// other write in it (and none inside an inner loop, whose copies run it several times); an ADDIU of
// another register onto itself is word arithmetic in the lanes.
bool scan_writes(Walk& w, const ProgramAnalysis& analysis, const LaneLoop& loop, const std::vector<uint32_t>& body) {
    const RotatedPass* rotated = loop.rotated;
    std::array<int, 32> writes{};
    for (const uint32_t a : body) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        if (a == loop.back && !rotated) continue;
        const uint32_t gw = general_registers(*in, op_facts(in->op).writes);
        for (int r = 1; r < 32; ++r)
            writes[r] += (gw >> r) & 1;
    }
    uint32_t int_written = 0;
    if (rotated) {
        w.step = rotated->step;
        w.stepped = &rotated->stepped;
        for (int r = 1; r < 32; ++r)
            if (w.step[r]) int_written |= 1u << r;
    }
    for (const uint32_t a : body) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return false;
        if (a == loop.back && !rotated) continue;
        if (rotated && rotated->is_step_site(a)) continue;
        // A leaf's call: ra's constant.
        if (in->op == Op::JAL && !w.leaf_at.empty()) {
            w.int_written |= 1u << 31;
            continue;
        }
        const bool inner = std::any_of(loop.inner.begin(), loop.inner.end(),
                                       [&](const UnrolledLoop& u) { return a >= u.head && a < u.end; });
        // (Not in a leaf: its places stand outside the pass.)
        const bool leaf = w.leaf_at.count(a) != 0;
        if (!rotated && in->op == Op::ADDIU && in->rt == in->rs && in->rt != 0 && !inner && !leaf &&
            writes[in->rt] == 1) {
            if ((int_written >> in->rt) & 1) return false;
            int_written |= 1u << in->rt;
            w.step[in->rt] = in->simm();
            w.step_at[in->rt] = a;
            continue;
        }
        const OpFacts& facts = op_facts(in->op);
        const uint32_t gw = general_registers(*in, facts.writes) & ~1u;
        if (gw && !writes_word_lanes(in->op)) return false;
        w.int_written |= gw;
        switch (in->op) {
        case Op::LWC1:
            w.fpu_written |= 1u << in->rt;
            break;
        case Op::MTC1:
            w.fpu_written |= 1u << in->fs();
            break;
        case Op::ADD_S:
        case Op::SUB_S:
        case Op::MUL_S:
        case Op::DIV_S:
        case Op::SQRT_S:
        case Op::RSQRT_S:
        case Op::MADD_S:
        case Op::MSUB_S:
        case Op::ABS_S:
        case Op::NEG_S:
        case Op::MOV_S:
        case Op::CVT_W_S:
        case Op::CVT_S_W:
            w.fpu_written |= 1u << in->fd();
            break;
        default:
            break;
        }
    }
    if (w.step[loop.counter] != loop.step || (w.int_written & int_written)) return false;
    // The back branch tests the counter against a register no pass writes.
    if (rotated) {
        if ((1u << rotated->bound) & ~1u & (w.int_written | int_written)) return false;
    } else if (const Instruction* b = analysis.instruction_at(loop.back);
               !b || (general_registers(*b, op_facts(b->op).reads) & w.int_written)) {
        return false;
    }
    return true;
}

// The registers a pass reads before it writes them.
void note_carried(Walk& w, const ProgramAnalysis& analysis, const LaneLoop& loop, const std::vector<uint32_t>& body) {
    const RotatedPass* rotated = loop.rotated;
    // The FPU registers a pass reads before writing them, in the order the pass runs (the back branch's slot
    // last, where it stands).
    uint32_t seen = 0;
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        const OpFacts& facts = op_facts(in.op);
        uint32_t reads = float_registers(in, facts.reads), writes = float_registers(in, facts.writes);
        if (in.op == Op::SWC1) reads |= 1u << in.rt;
        if (in.op == Op::LWC1) writes |= 1u << in.rt;
        w.carried |= reads & ~seen & w.fpu_written;
        seen |= reads | writes;
    }
    // The same of the general registers: only integer running sums may carry a value from pass to pass.
    seen = 0;
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        if (a == loop.back && !rotated) continue;
        const OpFacts& facts = op_facts(in.op);
        const uint32_t reads = general_registers(in, facts.reads), writes = general_registers(in, facts.writes);
        w.int_carried |= reads & ~seen & w.int_written;
        seen |= writes;
    }
    w.chain.start(analysis, loop.head, loop.end, loop.back, w.int_carried);
}

// Records: a base that steps by 16 or more whose loads all lie in 16 bytes from the lowest.
void note_records(Walk& w, const ProgramAnalysis& analysis, const std::vector<uint32_t>& body) {
    std::array<int32_t, 32> hi{};
    uint32_t loads = 0;
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        if ((in.op != Op::LWC1 && in.op != Op::LW) || ((w.int_written >> in.rs) & 1)) continue;
        const int32_t off = in.simm() + w.moved(in.rs, a);
        if (!((loads >> in.rs) & 1)) w.window_lo[in.rs] = hi[in.rs] = off;
        w.window_lo[in.rs] = std::min(w.window_lo[in.rs], off);
        hi[in.rs] = std::max(hi[in.rs], off);
        loads |= 1u << in.rs;
    }
    for (int r = 1; r < 32; ++r)
        if (((loads >> r) & 1) && std::abs(w.step[r]) >= 16 && hi[r] - w.window_lo[r] <= 12 &&
            ((hi[r] - w.window_lo[r]) & 3) == 0)
            w.windowed |= 1u << r;
    // Records of three words: every word of each loaded (so that the 48 bytes are the passes' own).
    std::array<uint32_t, 32> words{};
    for (const uint32_t a : body) {
        const Instruction& in = *analysis.instruction_at(a);
        if ((in.op != Op::LWC1 && in.op != Op::LW) || ((w.int_written >> in.rs) & 1)) continue;
        const int32_t d = in.simm() + w.moved(in.rs, a) - w.window_lo[in.rs];
        words[in.rs] |= d >= 0 && d <= 8 && !(d & 3) ? 1u << (d / 4) : 0x80u;
    }
    for (int r = 1; r < 32; ++r)
        if (((loads >> r) & 1) && w.step[r] == 12 && words[r] == 7) w.tripled |= 1u << r;
}

// A plain pass's instructions in their order, the skipped ones of forward COP1 branches under their guards.
bool walk_plain(Walk& w, const ProgramAnalysis& analysis, const LaneLoop& loop, size_t& order) {
    for (size_t i = 0; i < w.order.size(); ++i) {
        const LaneStep& step = w.order[i];
        const uint32_t a = step.a;
        w.at_step = i;
        while (!w.open.empty() && w.open.back().end == a)
            w.open.pop_back();
        const Instruction& in = *analysis.instruction_at(a);
        if (step.inner_back) {
            if (!inner_test(w, in, *step.inner, step.copy)) return false;
            continue;
        }
        if (in.word == 0) continue;
        if (in.op == Op::ADDIU && w.step_at[in.rt] == a) {
            if (!w.open.empty()) return false; // a step every pass takes
            continue;
        }
        // A leaf's call (its slot and body follow in the order): ra's constant in every lane.
        if (in.op == Op::JAL && !w.leaf_at.empty()) {
            if (!w.open.empty() || !w.write_int(31, textf("(LaneW{} + 0x%08Xu)", a + 8))) return false;
            continue;
        }
        if (in.has_delay_slot()) {
            if (in.op != Op::BC1T && in.op != Op::BC1F && in.op != Op::BC1TL && in.op != Op::BC1FL) return false;
            const Instruction* slot = analysis.instruction_at(a + 4);
            if (!slot || slot->has_delay_slot()) return false;
            const bool on_true = in.op == Op::BC1T || in.op == Op::BC1TL;
            // Inside an inner loop's copy, only to a place in the same copy.
            const uint32_t last = step.inner ? step.inner->back : loop.back;
            if (in.target <= a + 4 || in.target > last || !w.condition_defined || i + 1 >= w.order.size() ||
                w.order[i + 1].a != a + 4)
                return false;
            if (!w.open.empty() && in.target > w.open.back().end) return false;
            // The condition as the branch reads it, before its slot.
            const std::string g = w.guard();
            const std::string taken = w.fresh("lt"), falls = w.fresh("lg");
            const std::string within = g.empty() ? "" : " & " + g;
            w.body +=
                textf("        const LaneQ %s = %slc%s; const LaneQ %s = %slc%s;\n", taken.c_str(),
                      on_true ? "" : "~", within.c_str(), falls.c_str(), on_true ? "~" : "", within.c_str());
            // The skipped instructions where the branch is not taken; the slot where it is (likely) or where
            // the branch runs at all.
            w.open.push_back({in.target, falls});
            w.open.push_back({a + 8, in.likely ? taken : g});
            w.work.choices = true;
            const uint32_t s = a + 4;
            const Instruction& sl = *slot;
            bool ok = true;
            if (sl.word == 0) {
            } else if (sl.op == Op::ADDIU && w.step_at[sl.rt] == s) {
                ok = w.open.back().guard.empty();
            } else {
                w.at_step = i + 1;
                ok = one(w, sl, s, order);
            }
            if (!ok) return false;
            w.open.pop_back();
            ++i;
            continue;
        }
        if (!one(w, in, a, order)) return false;
    }
    return true;
}

    // Stores off the same base as a load: a store of one pass reaching a load of a later one (or of its own
    // pass after it) would have to come first.
bool same_base_apart(const Walk& w) {
    for (const LaneAccess& s : w.accesses) {
        if (!s.store) continue;
        for (const LaneAccess& l : w.accesses) {
            if (l.store) continue;
            if (l.base != s.base || s.base == kDynamic) continue;
            // Lane i's store against lane j's load (a gathered one anywhere in its extent).
            for (int i = 0; i < w.width; ++i)
                for (int j = i; j < w.width; ++j) {
                    if (j == i && l.order < s.order) continue;
                    if (j == i && l.forwarded && s.size == 4 && l.offset == s.offset && l.lane == s.lane && !s.extent)
                        continue;
                    const int64_t d = int64_t(l.offset) + int64_t(j) * l.lane - (int64_t(s.offset) + int64_t(i) * s.lane);
                    if (d < 4 && d + l.extent > -4) return false;
                }
        }
    }
    return true;
}

// The group's bytes of a base's stores or loads.
bool store_range(const Walk& w, int base, bool store, int32_t& lo, int32_t& hi) {
    bool any = false;
    for (const LaneAccess& x : w.accesses)
        if (x.base == base && x.store == store) {
            const int32_t first = x.offset + std::min(0, (w.width - 1) * x.lane);
            const int32_t last = x.offset + x.extent + std::max(0, (w.width - 1) * x.lane) + 4;
            lo = any ? std::min(lo, first) : first;
            hi = any ? std::max(hi, last) : last;
            any = true;
        }
    return any;
}

    // In a rotated pass, stores of one word on ways that exclude one another and together make every way back to
    // the entry are one store of the word each lane's way gives.
void merge_way_stores(Walk& w, const RotatedPass& rotated) {
    for (size_t i = 0; i < w.accesses.size(); ++i) {
        LaneAccess& x = w.accesses[i];
        if (!x.store || x.guard.empty() || x.gone) continue;
        std::vector<size_t> same;
        for (size_t j = i; j < w.accesses.size(); ++j)
            if (w.accesses[j].store && !w.accesses[j].gone && w.accesses[j].base == x.base &&
                w.accesses[j].offset == x.offset && w.accesses[j].size == x.size)
                same.push_back(j);
        std::vector<int> blocks;
        for (const size_t j : same)
            blocks.push_back(w.accesses[j].block);
        if (same.size() < 2 || !rotated.once(blocks)) continue;
        std::string v = w.accesses[same.back()].value;
        for (size_t j = same.size() - 1; j-- > 0;)
            v = textf("lane_pick_w(%s, %s, %s)", w.accesses[same[j]].guard.c_str(), w.accesses[same[j]].value.c_str(),
                      v.c_str());
        x.value = w.fresh("lsm");
        w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
        x.guard.clear();
        for (size_t j = 1; j < same.size(); ++j)
            w.accesses[same[j]].gone = true;
    }
}

    // Stores of one word in a pass: memory sees only the last of them in each lane once the group commits, so
    // they are one store of each lane's last value, in the lanes any of them ran in. That moves it against the
    // other bases' stores, whose bytes over the group must then lie apart from its base's.
void fold_word_stores(Walk& w, const std::set<int>& keys, std::string& apart) {
    std::set<int> folded;
    for (size_t i = 0; i < w.accesses.size(); ++i) {
        LaneAccess& x = w.accesses[i];
        if (!x.store || x.gone || x.extent) continue;
        std::string v = x.value, g = x.guard;
        bool more = false;
        for (size_t j = i + 1; j < w.accesses.size(); ++j) {
            LaneAccess& y = w.accesses[j];
            if (!y.store || y.gone || y.extent || y.base != x.base || y.offset != x.offset || y.lane != x.lane ||
                y.size != x.size)
                continue;
            v = lane_forwarded(v, y.value, y.guard);
            g = y.guard.empty() || g.empty() ? std::string() : "(" + g + " | " + y.guard + ")";
            y.gone = more = true;
        }
        if (!more) continue;
        x.value = w.fresh("lsf");
        w.body += textf("        const LaneW %s = %s;\n", x.value.c_str(), v.c_str());
        x.guard = g.empty() ? g : w.fresh("lsg");
        if (!g.empty()) w.body += textf("        const LaneQ %s = %s;\n", x.guard.c_str(), g.c_str());
        folded.insert(x.base);
    }
    for (const int f : folded)
        for (const int b : keys) {
            int32_t flo = 0, fhi = 0, blo = 0, bhi = 0;
            if (b != f && store_range(w, f, true, flo, fhi) && store_range(w, b, true, blo, bhi))
                apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(f, flo).c_str(), w.guest(f, fhi).c_str(),
                               w.guest(b, blo).c_str(), w.guest(b, bhi).c_str());
        }
}

// The commit's stores: records and rows where they take a base's stores, the rest pass by pass in their order.
std::string commit_stores(Walk& w, const std::set<int>& keys, std::string& apart) {
    std::string commit;
    // Where a base's only stores are every word of a pass's record (16 bytes, or 8 where the lanes lie 8 apart),
    // in every lane: the lanes' words turned into records, a store a record (a pair of records at once), the
    // group's bytes of those stores apart from every other base's.
    std::vector<char> whole(w.accesses.size(), 0);
    for (const int r : keys) {
        std::vector<size_t> mine;
        bool plain = true, guarded = false;
        int32_t by = 0;
        for (size_t i = 0; i < w.accesses.size(); ++i)
            if (w.accesses[i].store && !w.accesses[i].gone && w.accesses[i].base == r) {
                const LaneAccess& x = w.accesses[i];
                plain = plain && !x.extent && x.size == 4 && (mine.empty() || x.lane == by);
                guarded = guarded || !x.guard.empty();
                by = x.lane;
                mine.push_back(i);
            }
        // Records of three words (12 bytes apart) store as three rows, each word where its lanes ran a store.
        if (guarded && by != 12) continue;
        if (!plain || (by != 8 && by != 12 && by != 16) || mine.size() != static_cast<size_t>(by / 4)) continue;
        int32_t lo = w.accesses[mine[0]].offset;
        for (const size_t i : mine)
            lo = std::min(lo, w.accesses[i].offset);
        std::vector<std::string> words(mine.size());
        for (const size_t i : mine) {
            const int32_t d = w.accesses[i].offset - lo;
            if (d % 4 || d / 4 >= static_cast<int32_t>(words.size()) || !words[d / 4].empty()) plain = false;
            else words[d / 4] = w.accesses[i].value;
        }
        if (!plain) continue;
        int32_t slo = 0, shi = 0;
        for (const int b : keys)
            if (b != r && store_range(w, b, true, slo, shi))
                apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(r, lo).c_str(),
                               w.guest(r, lo + w.width * by).c_str(), w.guest(b, slo).c_str(), w.guest(b, shi).c_str());
        for (const size_t i : mine)
            whole[i] = 1;
        if (by == 12) {
            std::string masks;
            for (const std::string& word : words)
                for (const size_t i : mine)
                    if (w.accesses[i].value == word)
                        masks += ", " + (w.accesses[i].guard.empty() ? std::string("kLaneAll") : w.accesses[i].guard);
            commit += textf("            lane_put_triples(%s, %s, %s, %s%s);\n", w.host(r, lo).c_str(), words[0].c_str(),
                            words[1].c_str(), words[2].c_str(), guarded ? masks.c_str() : "");
            continue;
        }
        if (by == 8) {
            commit += textf("            ram_put<LaneW8>(%s, lane_pairs(%s, %s));\n", w.host(r, lo).c_str(),
                            words[0].c_str(), words[1].c_str());
            continue;
        }
        // (Eight lanes' columns go back as records by lane_rows.)
        commit += textf("            {\n                %s rows[%d];\n                %s(%s, %s, %s, %s, rows);\n", w.row_type(),
                        w.width, w.width == kLanes ? "lane_columns" : "lane_rows", words[0].c_str(), words[1].c_str(),
                        words[2].c_str(), words[3].c_str());
        for (int k = 0; k < w.width; ++k)
            commit += textf("                ram_put<%s>(%s, rows[%d]);\n", w.row_type(), w.host(r, lo + k * by).c_str(), k);
        commit += "            }\n";
    }
    // A store of four consecutive words that no other store of the group can meet goes as one.
    for (size_t i = 0; i < w.accesses.size(); ++i) {
        const LaneAccess& x = w.accesses[i];
        if (!x.store || x.gone || whole[i] || !x.guard.empty() || x.lane != 4 || x.size != 4 || x.base == kDynamic)
            continue;
        bool alone = true;
        for (const LaneAccess& y : w.accesses)
            if (&y != &x && y.store && !y.gone) // a merged store's twins store nothing
                for (int k = 0; k < w.width && alone; ++k) {
                    const int64_t d = int64_t(y.offset) + int64_t(k) * y.lane - x.offset;
                    alone = y.base == x.base && (d <= -4 || d >= 4 * w.width);
                }
        if (!alone) continue;
        whole[i] = 1;
        commit +=
            textf("            ram_put<LaneW>(%s, %s);\n", w.host(x.base, x.offset).c_str(), x.value.c_str());
    }
    for (int k = 0; k < w.width; ++k)
        for (size_t i = 0; i < w.accesses.size(); ++i) {
            const LaneAccess& x = w.accesses[i];
            if (!x.store || x.gone || whole[i]) continue;
            const char* type = x.size == 1 ? "uint8_t" : x.size == 2 ? "uint16_t" : "uint32_t";
            const std::string put =
                x.base == kDynamic
                    ? textf("ram_put<uint32_t>(rdram + uint64_t(%s[%d]), %s[%d]);", x.at.c_str(), k, x.value.c_str(), k)
                    : textf("ram_put<%s>(%s, %s(%s[%d]));", type, w.host(x.base, x.offset + k * x.lane).c_str(), type,
                            x.value.c_str(), k);
            commit += x.guard.empty()
                          ? "            " + put + "\n"
                          : textf("            if (%s[%d]) %s\n", x.guard.c_str(), k, put.c_str());
        }
    return commit;
}

// A group's text: the lanes' statements inside the groups' loop, the commit's (written for a block inside it)
// four spaces out.
std::string group_lines(const std::string& text, const std::string& done) {
    std::string g = indented(text);
    for (size_t at = 0; at < done.size();) {
        const size_t nl = done.find('\n', at);
        g += done.substr(at + 4, nl - at - 3);
        at = nl + 1;
    }
    return g;
}

} // namespace

LaneText group_text(const ProgramAnalysis& analysis, const LaneLoop& loop, const RegisterForms& forms,
                    const std::string& fcr31, char copy, const LaneFacts* facts, bool measured,
                    const MeasuredGroups* alt, MeasuredGroups* made, int lanes) {
    const RotatedPass* rotated = loop.rotated;
    if (loop.step == 0 || (!rotated && (loop.back + 8 != loop.end || loop.head >= loop.back))) return {};
    const bool eight = lanes != kLanes;
    if (eight && (rotated || measured || alt)) return {};
    // Inside the groups' own function every register it names is a word parameter.
    RegisterForms own;
    own.cached = ~uint64_t{1};
    own.word = ~1u;
    Walk w(loop, own);
    w.width = lanes;
    w.facts = facts;
    w.measured = measured;
    w.recording = alt != nullptr;
    w.ahead = measured ? made->keep : alt && alt->keep;
    w.copy_word = forms.word & static_cast<uint32_t>(forms.cached);
    w.nearest = copy != 'F';
    if (!loop.calls.empty() && (rotated || !loop.inner.empty() || !lane_leaf_positions(analysis, loop.calls, w.leaf_at)))
        return {};
    const std::vector<uint32_t> body = pass_body(analysis, loop);
    if (!scan_writes(w, analysis, loop, body)) return {};
    note_carried(w, analysis, loop, body);
    note_records(w, analysis, body);
    // Every general register the body reads but the steps is one it never writes: a base.
    // The pass in the order the copy runs it: an inner loop's body once per copy.
    w.analysis = &analysis;
    if (rotated) {
        for (const uint32_t a : body)
            w.order.push_back({a, nullptr, 0, false});
    } else {
        w.order = lane_pass_order(loop.head, loop.back, loop.end, loop.inner, leaf_steps(analysis, loop));
    }
    size_t order = 0;
    if (rotated && !walk_rotated(w, analysis, *rotated, order)) return {};
    if (!rotated && !walk_plain(w, analysis, loop, order)) return {};
    if (!w.open.empty() || (w.int_carried & ~w.int_summed & ~w.chain.carried()) || !w.chain.closed()) return {};
    // What a way out leaves unwritten the groups give back: only FPU registers that some ways write.
    if (rotated && (rotated->unwritten & ~(uint64_t{w.fpu_partial} << 32))) return {};
    w.work.word_work = w.int_written || w.fpu_words;
    w.work.fpu_sums = !w.sums.empty();
    // A rotated pass's side paths run as choices, where its passes took unpredictable branches. Groups that
    // take every test may not pay where measured ones do: those then run alone.
    const bool pays = rotated ? !(copy != 'F' && w.work.fpu_sums) : lanes_pay(copy, w.work);
    if (!pays && !measured && !alt) return {};
    if (measured && (w.measured_ops == 0 || !w.sums.empty() || !w.chain.text().empty())) return {};
    // Beside groups with every test that pay, measured ones must take out more tests than their loads add.
    if (measured && made->keep && w.measured_saved <= w.measured_cost) return {};
    // The copy's words that the lanes read as values: sign-extended words in its locals.
    if (w.int_invariant & ~(forms.word & static_cast<uint32_t>(forms.cached))) return {};
    if (w.int_low & ~static_cast<uint32_t>(forms.cached)) return {};
    for (int r = 0; r < 32; ++r)
        if ((((w.fpu_written | w.fpu_invariant) >> r) & 1) && !((forms.cached >> (32 + r)) & 1)) return {};
    // Stores off the same base as a load: a store of one pass reaching a load of a later one (or of its own
    // pass after it) would have to come first.
    std::string apart;
    if (!same_base_apart(w)) return {};
    // Off different bases: the group's bytes of each base's stores against those of each other base's loads.
    std::set<int> keys;
    for (const LaneAccess& x : w.accesses)
        if (x.base != kDynamic) keys.insert(x.base);
    // The dynamic accesses' bytes against the others', once the lanes hold their addresses.
    std::vector<std::string> dynamic_loads, dynamic_stores;
    for (const LaneAccess& x : w.accesses)
        if (x.base == kDynamic) (x.store ? dynamic_stores : dynamic_loads).push_back(x.at);
    std::string dynamic;
    if (measured && (!dynamic_loads.empty() || !dynamic_stores.empty())) return {};
    if (!dynamic_loads.empty() || !dynamic_stores.empty()) {
        // Such an access costs a group four scalar accesses and a test of their bytes: worth it only beside FPU
        // work the lanes share (a body of word moves alone ran slower so).
        if (!w.fpu_written) return {};
        std::vector<std::pair<std::string, std::string>> loads, stores;
        for (int k : keys) {
            int32_t lo = 0, hi = 0;
            if (store_range(w, k, false, lo, hi)) loads.emplace_back(w.guest(k, lo), w.guest(k, hi));
            if (store_range(w, k, true, lo, hi)) stores.emplace_back(w.guest(k, lo), w.guest(k, hi));
        }
        w.body += lane_dynamic_ranges(dynamic_loads, dynamic_stores, loads, stores, dynamic);
    }
    for (int sb : keys)
        for (int lb : keys) {
            int32_t slo = 0, shi = 0, llo = 0, lhi = 0;
            if (sb == lb || !store_range(w, sb, true, slo, shi) || !store_range(w, lb, false, llo, lhi)) continue;
            apart += textf(" && lane_apart(%s, %s, %s, %s)", w.guest(sb, slo).c_str(),
                           w.guest(sb, shi).c_str(), w.guest(lb, llo).c_str(), w.guest(lb, lhi).c_str());
        }
    // A gathered range's bytes in address order: its ends do not wrap round (its accesses lie in RDRAM).
    std::map<int, std::pair<int32_t, int32_t>> ordered;
    for (const LaneAccess& x : w.accesses)
        if (x.extent) {
            const int32_t first = x.offset + std::min(0, (w.width - 1) * x.lane);
            const int32_t last = x.offset + x.extent + std::max(0, (w.width - 1) * x.lane);
            auto [it, fresh] = ordered.emplace(x.base, std::pair{first, last});
            it->second = {std::min(it->second.first, first), std::max(it->second.second, last)};
        }
    for (const auto& [base, ends] : ordered)
        apart += textf(" && %s <= %s", w.guest(base, ends.first).c_str(), w.guest(base, ends.second).c_str());
    // A record's bytes past its loads must lie inside RDRAM too, and so must the 32 bytes of a paired load.
    for (int r = 1; r < 32; ++r)
        if ((w.paired >> r) & 1) apart += textf(" && %s <= 0x01FFFFF0u", w.guest(r, w.paired_hi[r] + 16).c_str());
    for (int r = 1; r < 32; ++r)
        if ((w.windowed >> r) & 1)
            apart += textf(" && %s <= 0x01FFFFF0u",
                           w.guest(r, w.window_lo[r] + std::max(0, (w.width - 1) * w.step[r])).c_str());
    // The lanes as host floats where every form the pass takes has a float twin.
    // (Not where the commit gives back a register only some ways write or may store three-word records' rows by
    // masks: those take doubles and their masks. Three-word rows of words alone are the same in both.)
    const bool threes = std::any_of(w.accesses.begin(), w.accesses.end(),
                                    [](const LaneAccess& x) { return x.store && x.lane == 12 && !x.guard.empty(); });
    // (Nor in a rotated pass that divides or takes roots: the measured groups in doubles beside its groups ran a
    // fifth faster than its float groups.) Measured groups and the groups with every test beside them take
    // floats together, registers only some ways write among them (their last lanes have float twins).
    const bool floats_here = !threes && !(rotated && (w.divides || w.divides_some)) &&
                             lane_floats_take(w.body + w.chain.text());
    bool floats = !w.fpu_partial && floats_here;
    if (measured) {
        floats = floats_here && !made->doubles;
        made->floats = floats;
    } else if (alt) {
        floats = alt->floats;
        if (floats && !floats_here) return {};
    }
    // Eight lanes pay where the group's work is by lane: the passes' running FPU sums are one chain, whose adds
    // take the lanes one by one (dot's sum loop ran a sixth slower in groups of eight).
    if (eight && (!floats || !w.sums.empty() || !dynamic.empty() || !lane_eight_take(w.body + w.chain.text())))
        return {};
    const LaneFloatsText ft = lane_floats_text(floats, loop.mode_found, lanes);
    // Registers no pass writes enter as they are: one of exponent 255 has no host double.
    // (With float lanes, tested once before the groups: the compiler kept each test's flag for the loop.)
    std::string entering, canonical;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_invariant >> r) & 1) {
            (floats ? canonical : apart) += textf(" && lane_canonical(f%d)", r);
            entering += floats ? textf("        const LaneD ld%d = lane_splat(f%d);\n", r, r)
                               : textf("        const LaneD ld%d = {d%d, d%d, d%d, d%d};\n", r, r, r, r, r);
        }
    std::string declared;
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) {
            declared += textf("        LaneD ld%d = {};\n        LaneQ lane_w%d = {};\n", r, r);
            if ((w.fpu_words >> r) & 1) declared += textf("        LaneW lk%d;\n", r);
        } else if ((w.fpu_written >> r) & 1) {
            declared += textf("        LaneD ld%d;\n", r);
            if ((w.fpu_words >> r) & 1) declared += textf("        LaneW lk%d;\n", r);
        }
    for (int r = 1; r < 32; ++r)
        if (((w.int_written & ~w.int_summed) >> r) & 1) declared += textf("        LaneW li%d;\n", r);
    if (w.acc_defined) declared += "        LaneD lacc;\n";
    if (w.hilo_defined) declared += "        LaneW lhi, llo;\n";
    // A group may run the batch's last pass where the copy goes on past its back branch from the call and the
    // lanes hold every register the pass leaves: each a word in the copy's locals (a step, a sum or a carried
    // chain the call gives back already). The counter steps before the back branch, whose test the copy then
    // makes as its slot left the registers.
    const uint32_t left_int = w.int_written & ~w.int_summed & ~w.chain.carried();
    bool ends = loop.may_end && !rotated && !measured && !alt && !eight && w.step_at[loop.counter] < loop.back &&
                !(left_int & ~static_cast<uint32_t>(forms.cached));
    for (int r = 1; r < 32 && ends; ++r)
        if (((left_int >> r) & 1) && !w.chain.holds(r)) ends = ((w.int_defined >> r) & 1) && w.is_word(r);
    const int after = ends ? w.width - 1 : w.width;
    // The commit: the stores pass by pass in their order, FCR31's O and U clear and its condition the last
    // compare's, the steps four times.
    std::string commit;
    if (rotated) merge_way_stores(w, *rotated);
    if (dynamic_stores.empty()) fold_word_stores(w, keys, apart);
    if (dynamic_stores.empty()) merge_narrow_stores(w);
    commit += commit_stores(w, keys, apart);
    const size_t stores_end = commit.size();
    // The FPU registers need no values: a group always leaves the batch's last pass to the copy, and every
    // register a pass reads it writes first (the condition too).
    std::string adds;
    for (const Walk::Sum& u : w.sums) {
        adds += textf("        uint32_t sum%d = f%d;\n        double sum%d_d = d%d;\n", u.reg, u.reg, u.reg,
                      u.reg);
        adds += textf(
            "        for (int k = 0; k < %d; ++k) {\n            uint32_t r;\n            double t;\n"
            "            if (!fpu_add_fast_value(sum%d, sum%d_d, %s[k]%s, %s%s_d[k], r, t)) goto done;\n"
            "            sum%d = r;\n            sum%d_d = t;\n        }\n",
            w.width, u.reg, u.reg, u.value.c_str(), u.sub ? " ^ 0x80000000u" : "", u.sub ? "-" : "", u.value.c_str(),
            u.reg, u.reg);
        commit += textf("            f%d = sum%d;\n            d%d = sum%d_d;\n", u.reg, u.reg, u.reg, u.reg);
    }
    // Integer sums wrap: their lanes add up in any order, so the groups that commit add into one vector each,
    // whose lanes go to the sum once the groups end.
    std::string sums_start, sums_end;
    for (const Walk::IntSum& u : w.int_sums) {
        sums_start += textf("    LaneW isum%d = {};\n", u.reg);
        commit += textf("            isum%d += %s;\n", u.reg, u.value.c_str());
        sums_end += textf("    s%d += %s;\n", u.reg, lane_tree(textf("isum%d", u.reg), "+", w.width).c_str());
    }
    // The chains, pass by pass in order once the group commits.
    // (Four passes at once where the chain is affine in its carried register; the group that ends a batch runs it
    // pass by pass, whose other chain registers the copy then gets.)
    const std::string chain_serial =
        w.chain.text().empty() ? std::string()
                               : textf("            for (int k = 0; k < %d; ++k) {\n", w.width) + w.chain.text() + "            }\n";
    const std::string chain_fast = w.chain.affine_text(w.width).empty() ? chain_serial : w.chain.affine_text(w.width);
    const size_t chain_at = commit.size();
    // I and D clear where every pass divides, or where some lane did.
    if (w.divides) {
        sums_end += "    if (groups) fcr31 &= ~kFpuInvalidOrDivide;\n";
    } else if (w.divides_some) {
        sums_start += "    bool lane_id_ran = false;\n";
        commit += "            lane_id_ran |= " + lane_tree("lane_id", "|", w.width) + " != 0;\n";
        sums_end += "    if (lane_id_ran) fcr31 &= ~kFpuInvalidOrDivide;\n";
    }
    // Registers only some ways write: the last lane's that wrote one.
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1)
            commit += (w.fpu_word >> r) & 1 ? textf("            lane_last_word(lane_w%d, lk%d, f%d, d%d);\n", r, r, r, r)
                                            : lane_last_written_text(r);
    // O and U clear once any group committed.
    if (w.over_under) {
        sums_end += "    if (groups) fcr31 &= ~kFpuOverUnder;\n";
    } else if (w.over_under_some) {
        sums_start += "    bool lane_ou_ran = false;\n";
        commit += "            lane_ou_ran |= " + lane_tree("lane_ou", "|", w.width) + " != 0;\n";
        sums_end += "    if (lane_ou_ran) fcr31 &= ~kFpuOverUnder;\n";
    }
    const int last_lane = w.width - 1;
    if (w.compares) commit += textf("            set_fpu_condition(fcr31, lc[%d] != 0);\n", last_lane);
    // ACC as the batch's last pass so far leaves it.
    if (w.acc_defined) commit += textf("            lane_acc = lacc[%d];\n", last_lane);
    if (w.hilo_defined)
        commit += textf("            lane_hi = lhi[%d];\n            lane_lo = llo[%d];\n", last_lane, last_lane);
    // A rotated pass's last group takes the passes but the last that the groups left.
    const bool tail = !measured && !alt && !eight && lane_tail_takes(loop, w);
    const std::string tail_rest = commit.substr(stores_end);
    // (The measured groups' call may take the plain groups', with their last group.)
    const bool tail_call = tail || (alt && alt->keep && !alt->plain_tail.empty());
    // In the proven copies a group costs about four of their scalar passes: a last group only where three lanes
    // are live.
    const int least = copy == 'F' ? 1 : w.width - 1;
    // The batch's last pass ran in lane 3: its registers go to the copy, each stored as the pass last writes it
    // (so that no lane's value lives to the commit): a value as its double, a word as itself. Only the group
    // that ends the batch stores them, a copy of the groups' text after their loop.
    std::string last, take, last_body;
    if (ends) {
        std::vector<std::pair<size_t, std::string>> puts;
        for (int r = 1; r < 32; ++r) {
            if (!((left_int >> r) & 1)) continue;
            if (w.chain.holds(r))
                last += textf("                lane_last.r[%d] = c%d;\n", r, r);
            else
                puts.emplace_back(w.last_at[r], textf("        lane_last.r[%d] = li%d[%d];\n", r, r, last_lane));
            take += (forms.word >> r) & 1 ? textf("            r%d = uint64_t(lane_last.r[%d]);\n", r, r)
                                          : textf("            r%d = uint64_t(int64_t(int32_t(lane_last.r[%d])));\n", r, r);
        }
        for (int r = 0; r < 32; ++r) {
            if (!(((w.fpu_written & ~w.summed) >> r) & 1)) continue;
            const bool word = (w.fpu_word >> r) & 1;
            puts.emplace_back(w.last_at[32 + r], word ? textf("        lane_last.f[%d] = lk%d[%d];\n", r, r, last_lane)
                                                      : textf("        lane_last.d[%d] = ld%d[%d];\n", r, r, last_lane));
            take += word ? textf("            f%d = lane_last.f[%d];\n            d%d = fpu_value(f%d);\n", r, r, r, r)
                         : textf("            d%d = lane_last.d[%d];\n            f%d = lane_float_bits(d%d);\n", r, r, r, r);
        }
        std::sort(puts.begin(), puts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        last_body = w.body;
        for (const auto& [at, text] : puts)
            last_body.insert(at, text);
        last = "            lane_last.ended = true;\n" + last + "            ++groups;\n";
    }
    // The general registers the groups read (bases and counter) and those they step, all locals of the copy.
    uint32_t named = 1u << loop.counter;
    for (const LaneAccess& x : w.accesses)
        named |= lane_key_registers(x.base);
    for (int r = 1; r < 32; ++r)
        if (w.step[r]) named |= 1u << r;
    named |= w.int_invariant | w.int_low;
    if (rotated) named |= (1u << rotated->bound) & ~1u;
    uint32_t int_sum_regs = 0;
    for (const Walk::IntSum& u : w.int_sums)
        int_sum_regs |= 1u << u.reg;
    if ((named | int_sum_regs | w.chain.carried()) & ~static_cast<uint32_t>(forms.cached)) return {};
    if ((w.chain.carried() & ~forms.word) && !w.chain.words_only()) return {};
    // The groups run in a function of their own, which the copy calls at the start of each batch (its enough
    // test first, so short loops make no call): in the copy's own code the lanes' registers would crowd out
    // the passes' values. It runs groups while they commit and returns how many did; the copy then steps its
    // registers by as many groups, in the forms they have, and runs the batch's other passes one by one, so a
    // pass that leaves the fast paths runs there.
    std::string params, args;
    for (int r = 1; r < 32; ++r)
        if ((named >> r) & 1) {
            params += textf(", uint32_t r%d", r);
            args += ", " + register_u32(r, forms);
        }
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_invariant >> r) & 1) {
            params += textf(", %suint32_t f%d, const double d%d", floats ? "" : "const ", r, r);
            args += textf(", f%d, d%d", r, r);
        }
    for (int r = 0; r < 32; ++r)
        if ((w.fpu_partial >> r) & 1) {
            params += textf(", uint32_t& f%d, double& d%d", r, r);
            args += textf(", f%d, d%d", r, r);
        }
    std::string sum_in, sum_out;
    for (const Walk::Sum& u : w.sums) {
        params += textf(", uint32_t& f%d, double& d%d", u.reg, u.reg);
        args += textf(", lane_f%d, lane_d%d", u.reg, u.reg);
        sum_in += textf("        uint32_t lane_f%d = f%d;\n        double lane_d%d = d%d;\n", u.reg, u.reg,
                        u.reg, u.reg);
        sum_out += textf("        f%d = lane_f%d;\n        d%d = lane_d%d;\n", u.reg, u.reg, u.reg, u.reg);
    }
    for (const Walk::IntSum& u : w.int_sums) {
        params += textf(", uint32_t& s%d", u.reg);
        args += textf(", lane_s%d", u.reg);
        sum_in += textf("        uint32_t lane_s%d = %s;\n", u.reg, register_u32(u.reg, forms).c_str());
        sum_out += (forms.word >> u.reg) & 1
                       ? textf("        r%d = uint64_t(lane_s%d);\n", u.reg, u.reg)
                       : textf("        r%d = uint64_t(int64_t(int32_t(lane_s%d)));\n", u.reg, u.reg);
    }
    for (int r = 1; r < 32; ++r)
        if ((w.chain.carried() >> r) & 1) {
            params += textf(", uint32_t& c%d", r);
            args += textf(", lane_c%d", r);
            sum_in += textf("        uint32_t lane_c%d = %s;\n", r, register_u32(r, forms).c_str());
            sum_out += (forms.word >> r) & 1 ? textf("        r%d = uint64_t(lane_c%d);\n", r, r)
                                             : textf("        r%d = uint64_t(int64_t(int32_t(lane_c%d)));\n", r, r);
        }
    if (w.acc_defined) {
        params += ", double& lane_acc";
        args += ", lane_acc";
        sum_in += "        double lane_acc = 0;\n";
        sum_out += "        if (lane_groups) {\n            set_acc(c, lane_float_bits(lane_acc));\n"
                   "            acc_overflowed(c) = 0u;\n        }\n";
    }
    if (w.hilo_defined) {
        params += ", uint32_t& lane_hi, uint32_t& lane_lo";
        args += ", lane_hi, lane_lo";
        sum_in += "        uint32_t lane_hi = 0, lane_lo = 0;\n";
        const bool local = forms.cached & 1;
        sum_out += textf("        if (lane_groups) {\n            %s = uint64_t(int64_t(int32_t(lane_hi)));\n"
                         "            %s = uint64_t(int64_t(int32_t(lane_lo)));\n        }\n",
                         local ? "hi0" : "c->hi.ud[0]", local ? "lo0" : "c->lo.ud[0]");
    }
    if (ends) {
        params += ", LaneLast& __restrict lane_last";
        args += ", lane_last";
    }
    if (ft.found) {
        params += ", const uint32_t host_mode";
        args += ", host_mode";
    }
    std::string steps, back;
    for (int r = 1; r < 32; ++r)
        if (w.step[r]) {
            const uint32_t by = static_cast<uint32_t>(w.width * w.step[r]);
            steps += textf("        r%d += %uu;\n", r, by);
            back +=
                (forms.word >> r) & 1
                    ? textf("        r%d = uint64_t(uint32_t(uint32_t(r%d) + lane_groups * %uu));\n", r, r,
                            by)
                    : textf("        r%d = uint64_t(int64_t(int32_t(uint32_t(r%d) + lane_groups * %uu)));\n",
                            r, r, by);
        }
    // Where every way round a pass ticks once, a group ticks kLanes times, and the checkpoints of all the groups
    // the call may run are tested once before them (lane_known: how many), their ticks passed once after.
    const bool ticks_once = rotated && rotated->ticks_once();
    std::string ticks_start, ticks_end;
    if (ticks_once) {
        ticks_start = textf("    uint32_t lane_known = loop_groups_free(runtime_start_block(rt), passes, %s, %uu), lane_from = 0;\n",
                            w_groups_left(loop, w.forms, w, "loop_stop").c_str(), w.width);
        ticks_end = textf("    if (lane_known) loop_ticks_pass(runtime_start_block(rt), passes, uint64_t(groups - lane_from) * %uu);\n",
                          w.width);
    }
    LaneText t;
    // A rotated pass's groups count its ticks (loop_stop: the counter's bound).
    // Beside groups with every test that pay (keep), the measured ones are a function of their own (M), which
    // the call takes while the bounds last held; the other one otherwise.
    const std::string name = textf("lanes_%c%08X%s", copy, loop.head, alt && alt->keep ? "M" : eight ? "E" : "");
    // Aligned to a cache line: the speed of its groups' loop then does not depend on where the code before it
    // ends (on the host's op cache one alignment of the same loop ran a third slower than another).
    t.helper = textf("#if KIRO_PASS_LANES\n%s[[gnu::noinline, gnu::aligned(64)]] static uint32_t %s(uint8_t* __restrict "
                     "rdram, %suint32_t& fcr31, "
                     "const uint32_t loop_stop%s%s) {\n",
                     ft.open.c_str(), name.c_str(), rotated ? "PS2Runtime* rt, uint32_t& passes, " : "",
                     alt ? ", uint32_t& lane_measure_wait" : "", params.c_str());
    std::string opaque;
    for (int r = 0; r < 32 && floats; ++r)
        if ((w.fpu_invariant >> r) & 1) opaque += textf("    lane_opaque(f%d, d%d);\n", r, r);
    if (!canonical.empty()) opaque += "    const bool lane_entering = true" + canonical + ";\n";
    t.helper += ft.enter + opaque + sums_start + ticks_start + w.chain.locals() + "    uint32_t groups = 0;\n" +
                (alt ? alt->declare : "") + "    for (;" +
                (canonical.empty() ? std::string() : " lane_entering") + "; ++groups) {\n";
    // Once the bounds do not hold, the passes go on one by one.
    if (alt) t.helper += "        if (lane_recorded && !lane_measuring) break;\n";
    t.helper += "        if (!(" + w_enough(loop, w.forms, w, "loop_stop") + apart + ")) break;\n";
    const std::string opening = entering + declared + w.hoisted +
                                "        LaneQ lane_bad = {}, lc = {}, lane_ou = {}, lane_id = {};\n        LaneW lane_bad_words = {};\n"
                                "        LaneRange lane_range;\n" + (rotated ? "        LaneQ lane_ticks = {};\n" : "");
    const std::string fits =
        "        (void)lc;\n        (void)lane_ou;\n        (void)lane_id;\n        if (!lane_fits(lane_range, lane_bad, lane_bad_words)" + dynamic +
        ") break;\n";
    std::string inner = opening + w.body + fits;
    // The checkpoints the group's ticks reach must find nothing due: then they move the counts on at once.
    if (ticks_once) {
        inner += textf("        if (KIRO_UNLIKELY(lane_known && groups == lane_known)) {\n"
                       "            const uint32_t lane_more = loop_groups_more(rt, passes, groups - lane_from, %s, %uu);\n"
                       "            lane_from = groups;\n            lane_known = groups + lane_more;\n"
                       "            if (!lane_more) break;\n        }\n"
                       "        if (!lane_known && !loop_ticks_free(runtime_start_block(rt), passes, %uu)) break;\n",
                       w_groups_left(loop, w.forms, w, "loop_stop").c_str(), w.width, w.width);
        commit += textf("            if (!lane_known) loop_ticks_pass(runtime_start_block(rt), passes, %uu);\n", w.width);
    } else if (rotated) {
        inner += "        const uint64_t lane_passed = uint64_t(" + lane_tree("lane_ticks", "+", w.width) + ");\n"
                 "        if (!loop_ticks_free(runtime_start_block(rt), passes, lane_passed)) break;\n";
        commit += "            loop_ticks_pass(runtime_start_block(rt), passes, lane_passed);\n";
    }
    inner += adds;
    const std::string one_group = group_lines(inner, std::string(commit).insert(chain_at, chain_fast));
    // Float groups try their products' short tests once at the group's end first.
    const DeferredGroups deferred =
        floats && !alt && !measured ? lane_deferred_groups(one_group) : DeferredGroups{{}, one_group};
    if (measured) {
        made->evaluate = lane_evaluate_text(w.load_records, w.bound_invariant, w.bounds);
        made->declare = lane_record_locals(w.load_records, w_groups_left(loop, w.forms, w, "loop_stop"), floats);
        made->group = one_group;
        t.helper = "measured";
        return t;
    }
    if (alt) {
        // The first group records; the later ones run measured where its bounds prove their forms. A measured
        // group whose words leave their bounds runs again with every test, and the passes then go on one by one.
        const std::string fits = "if (!lane_fits(lane_range, lane_bad, lane_bad_words)) break;";
        std::string measured_group = alt->group;
        const size_t at = measured_group.find(fits);
        if (at == std::string::npos) return {};
        measured_group.replace(
            at, fits.size(),
            std::string("if (!lane_fits(lane_range, lane_bad, lane_bad_words)) {\n"
                        "                lane_measuring = false;\n") +
                (alt->keep ? "                lane_measure_wait = kLaneMeasureWait;\n" : "") +
                "                goto lane_every_test;\n            }");
        t.helper += "        if (lane_measuring) {\n" + indented(measured_group) + "        } else {\n" +
                    "        lane_every_test:\n" + indented(one_group) + "            if (!lane_recorded) {\n" +
                    indented(indented(alt->evaluate)) + "            }\n        }\n";
    } else {
        t.helper.insert(t.helper.find("    uint32_t groups = 0;\n"), deferred.declare);
        t.helper += deferred.group;
    }
    t.helper += steps + "    }\n";
    // The group that runs the batch's last pass, where the groups left exactly four passes.
    if (ends) {
        t.helper += "    do {\n        if (!(" + w_enough(loop, w.forms, w, "loop_stop", after, "==") +
                    (canonical.empty() ? std::string() : " && lane_entering") + apart +
                    ")) break;\n";
        t.helper += group_lines(opening + last_body + fits + adds, std::string(commit).insert(chain_at, chain_serial) + last);
        t.helper += "    } while (false);\n";
    }
    t.helper += (w.sums.empty() ? "" : "done:\n") + ft.leave + sums_end + ticks_end + "    return groups;\n}\n";
    // The last group in a function of its own beside the groups', which stay as they were; its call after theirs.
    const std::string stop = rotated ? register_u32(rotated->bound, forms) : "loop_stop";
    if (tail) {
        const LaneTail last_group = lane_tail_text(loop, w, opening, (canonical.empty() ? "" : " && lane_entering") + apart,
                                                   tail_rest, least);
        t.helper += textf("[[gnu::noinline, gnu::cold]] static uint32_t %sL(uint8_t* __restrict rdram, PS2Runtime* rt, "
                          "uint32_t& passes, uint32_t& fcr31, const uint32_t loop_stop%s) {\n",
                          name.c_str(), params.c_str()) +
                    ft.enter + opaque + sums_start + "    const uint32_t groups = 0;\n    uint32_t lane_tail = 0;\n" +
                    last_group.when + "{\n    do {\n" + group_lines(last_group.inner, last_group.commit) +
                    "    } while (false);\n    }\n" + ft.leave + sums_end + "    (void)groups;\n    return lane_tail;\n}\n";
        std::string tail_back;
        for (int r = 1; r < 32; ++r)
            if (w.step[r])
                tail_back += (forms.word >> r) & 1
                                 ? textf("            r%d = uint64_t(uint32_t(uint32_t(r%d) + lane_tail * %uu));\n", r, r,
                                         static_cast<uint32_t>(w.step[r]))
                                 : textf("            r%d = uint64_t(int64_t(int32_t(uint32_t(r%d) + lane_tail * %uu)));\n",
                                         r, r, static_cast<uint32_t>(w.step[r]));
        t.tail = "        if (KIRO_UNLIKELY(" + w_groups_left(loop, forms, w, stop, 1) + textf(" - %du < %du)) {\n", least, w.width - least) +
                 "            uint32_t lane_fcr31 = " + fcr31 + ";\n" +
                 textf("            const uint32_t lane_tail = %s%sL(rdram, rt, passes, lane_fcr31, %s%s);\n", ft.scope.c_str(),
                       name.c_str(), stop.c_str(), args.c_str()) +
                 "            " + fcr31 + " = lane_fcr31;\n" + tail_back + "            lane_ran |= lane_tail;\n        }\n";
    }
    const std::string tail_text = tail ? t.tail : alt && alt->keep ? alt->plain_tail : std::string();
    t.helper += ft.close + "#endif\n";
    // (Where the last group alone may run, the call comes as soon as it may.)
    const std::string enough_here = w_enough(loop, forms, w, stop, tail_call ? least : after);
    // The groups' passes' inner ticks (their back branches' ticks the batch took at its start).
    const uint32_t inner_ticks = pass_ticks(loop.inner) - 1;
    const std::string ticks =
        inner_ticks ? textf("        passes -= lane_groups * %uu;\n", w.width * inner_ticks) : std::string();
    // Groups of eight leave the rest to those of four, whose call comes next and retries where they stopped.
    if (eight) {
        if (!lane_eight_take(t.helper)) return {};
        t.call = "#if KIRO_PASS_LANES\n    if (KIRO_UNLIKELY(" + enough_here + ")) {\n        uint32_t lane_fcr31 = " + fcr31 +
                 ";\n" + sum_in +
                 textf("        const uint32_t lane_groups = %s%s(rdram, lane_fcr31, %s%s);\n", ft.scope.c_str(),
                       name.c_str(), stop.c_str(), args.c_str()) +
                 "        " + fcr31 + " = lane_fcr31;\n" + sum_out + back + ticks + "    }\n#endif\n";
        return t;
    }
    // A rotated pass's call stands at its entry, where every pass comes: after a call whose first group did not
    // commit, the next tries wait for twice as many passes as the last (at most 64).
    t.call = "#if KIRO_PASS_LANES\n" +
             (rotated ? std::string("    if (KIRO_UNLIKELY(rotated_wait != 0)) {\n        --rotated_wait;\n    } else ")
                      : std::string("    ")) +
             "if (KIRO_UNLIKELY(" + enough_here + ")) {\n        uint32_t lane_fcr31 = " + fcr31 + ";\n" + sum_in +
             (ends ? "        LaneLast lane_last;\n" : "") +
             (alt ? textf("        const uint32_t lane_groups = lane_measure_wait == 0 && %s >= kLaneMeasuredGroups ? "
                          "%s%s(rdram, %slane_fcr31, %s, lane_measure_wait%s) : (lane_measure_wait -= lane_measure_wait != 0, %s);\n",
                          w_groups_left(loop, forms, w, stop).c_str(), ft.scope.c_str(), name.c_str(),
                          rotated ? "rt, passes, " : "", stop.c_str(), args.c_str(),
                          alt->keep ? alt->plain_call.c_str() : "0u")
                  : textf("        const uint32_t lane_groups = %s%s(rdram, %slane_fcr31, %s%s);\n",
                          ft.scope.c_str(), name.c_str(), rotated ? "rt, passes, " : "", stop.c_str(), args.c_str())) +
             "        " + fcr31 + " = lane_fcr31;\n" + sum_out + back + ticks +
             (tail_text.empty() ? "" : "        uint32_t lane_ran = lane_groups;\n" + tail_text) +
             (ends ? "        if (KIRO_UNLIKELY(lane_last.ended)) {\n" + take + kLaneEnd + "\n        }\n" : std::string()) +
             (rotated ? textf("        rotated_wait = %s ? 0u : rotated_skip;\n"
                              "        rotated_skip = %s ? 1u : rotated_skip < 32u ? 2u * rotated_skip : 64u;\n",
                              tail_text.empty() ? "lane_groups" : "lane_ran", tail_text.empty() ? "lane_groups" : "lane_ran")
                      : lane_retry_text(enough_here, at_back(loop, forms, w), loop.step)) +
             "    }\n#endif\n";
    return t;
}

} // namespace kiro::lane_walk
