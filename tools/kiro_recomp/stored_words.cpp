#include "tools/kiro_recomp/stored_words.h"

#include "tools/kiro_recomp/instruction_emitter.h"

#include <algorithm>

namespace kiro {

namespace {

// How far back the store may lie: a pass's own reload follows its store closely.
constexpr uint32_t kReach = 24;

} // namespace

int stored_word_of(const ProgramAnalysis& analysis, const GuestFunction& f, const std::set<uint32_t>& labels,
                   uint32_t at) {
    const Instruction* ld = analysis.instruction_at(at);
    if (!ld || ld->op != Op::LW || ld->rt == 0 || at <= f.start || at >= f.end) return -1;
    if (const Instruction* before = analysis.instruction_at(at - 4); !before || before->has_delay_slot()) return -1;
    uint32_t written = 0, store = 0;
    for (uint32_t x = at - 4; x >= f.start && at - x <= 4 * kReach; x -= 4) {
        const Instruction* in = analysis.instruction_at(x);
        if (!in) return -1;
        MemoryAccess m;
        const bool access = plain_access(*in, m);
        if (access && m.store && in->op == Op::SW && in->rs == ld->rs && in->simm() == ld->simm()) {
            store = x;
            break;
        }
        if (access && m.store) return -1;
        if (in->has_delay_slot()) {
            // Forward branches only: a branch back ticks, and the host may run there.
            if (in->link || jumps_by_register(*in) || in->flow != Flow::Branch || in->target <= x) return -1;
            continue;
        }
        bool member = false;
        written |= run_member_writes(*in, member);
        if (!member) return -1;
    }
    if (!store) return -1;
    const Instruction& st = *analysis.instruction_at(store);
    if (st.rt == 0 || ((written >> st.rs) & 1) || ((written >> st.rt) & 1)) return -1;
    // The store runs on every way on from it: not a likely branch's slot.
    if (store > f.start) {
        const Instruction* before = analysis.instruction_at(store - 4);
        if (!before || (before->has_delay_slot() && (before->likely || jumps_by_register(*before)))) return -1;
    }
    // Every way into (store, at] comes from [store - 4, at): no label there that another branch makes, and no
    // entry of the function.
    for (uint32_t e : f.entries)
        if (e > store && e <= at) return -1;
    std::set<uint32_t> made;
    for (uint32_t z = f.start; z < f.end; z += 4) {
        const Instruction* in = analysis.instruction_at(z);
        if (!in || !in->has_delay_slot() || jumps_by_register(*in) || in->target <= store || in->target > at)
            continue;
        if (z + 4 < store || z >= at) return -1;
        made.insert(in->target);
    }
    for (auto it = labels.upper_bound(store); it != labels.end() && *it <= at; ++it)
        if (!made.count(*it)) return -1;
    return st.rt;
}

std::map<uint32_t, int> stored_words(const ProgramAnalysis& analysis, const GuestFunction& f,
                                     const std::set<uint32_t>& labels, uint32_t from, uint32_t to) {
    std::map<uint32_t, int> words;
    for (uint32_t x = std::max(from, f.start); x < to && x < f.end; x += 4)
        if (const Instruction* in = analysis.instruction_at(x); in && in->op == Op::LW)
            if (const int r = stored_word_of(analysis, f, labels, x); r >= 0) words[x] = r;
    return words;
}

} // namespace kiro
