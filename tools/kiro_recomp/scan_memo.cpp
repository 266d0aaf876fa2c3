// Which loop spans may keep their way-in scan across ways in (see scan_memo.h).
#include "tools/kiro_recomp/scan_memo.h"

#include "tools/kiro_recomp/instruction_emitter.h"
#include "tools/kiro_recomp/loop_ranges.h"
#include "tools/kiro_recomp/text_format.h"

namespace kiro {

// Takes the narrowest range, the first one on a tie. For a loop [0x200, 0x240), a branch at 0x25C
// to 0x1F0 gives {0x1F0, 0x264}, slot included, and is preferred to one at 0x29C to 0x1C0.
std::pair<uint32_t, uint32_t> enclosing_loop_range(const ProgramAnalysis& analysis, const GuestFunction& f,
                                                   const LoopPlan& plan) {
    std::pair<uint32_t, uint32_t> best{0, 0};
    for (uint32_t a = f.start; a < f.end; a += 4) {
        const Instruction* in = analysis.instruction_at(a);
        if (!in || in->link || (in->flow != Flow::Branch && in->flow != Flow::Jump)) continue;
        // The range has to hold the loop whole, and the loop's own branch back is passed over.
        if (in->target > plan.head || in->target < f.start || a + 8 < plan.end || a == plan.back) continue;
        if (!best.second || a + 8 - in->target < best.second - best.first) best = {in->target, a + 8};
    }
    return best;
}

std::vector<size_t> lasting_spans(const ProgramAnalysis& analysis, const GuestFunction& f, const LoopPlan& plan) {
    std::vector<size_t> wide;
    for (size_t i = 0; i < plan.spans.size(); ++i) {
        const LoopSpan& sp = plan.spans[i];
        if (sp.load && sp.step == 0 && sp.by != sp.base && sp.hi - sp.lo > kMostIndexedBytes &&
            sp.hi - sp.lo <= kMostKeptBytes && !bounded_by_index(sp))
            wide.push_back(i);
    }
    if (wide.empty()) return {};
    const auto [from, to] = enclosing_loop_range(analysis, f, plan);
    if (!to) return {};
    uint32_t written = 0;
    for (uint32_t a = from; a < to; a += 4) {
        // The loop's own code is not looked at here; only what runs around it between two ways in
        // is.
        if (a >= plan.head && a < plan.end) continue;
        const Instruction* in = analysis.instruction_at(a);
        if (!in) return {};
        if (in->has_delay_slot()) {
            // Branches that stay in the function; no call, no jump through a register.
            if (in->link || (in->flow != Flow::Branch && in->flow != Flow::Jump)) return {};
            // The slot is the next address of the walk, so its writes are still gathered.
            continue;
        }
        // Plain accesses and arithmetic only: a plain store ends only the memos of the tables it reaches.
        bool member = false;
        const uint32_t w = run_member_writes(*in, member);
        if (!member) return {};
        written |= w;
    }
    std::vector<size_t> out;
    for (size_t i : wide) {
        const LoopSpan& sp = plan.spans[i];
        // `by` and `tally` are register numbers that may name none, `plus` is already a mask. A
        // change to any of these registers between ways in would move the words the kept scan
        // covered.
        const uint32_t regs = (sp.by > 0 ? 1u << sp.by : 0u) | sp.plus | (sp.tally ? 1u << sp.tally : 0u);
        if (!(regs & written)) out.push_back(i);
    }
    return out;
}

std::string scan_memo_name(uint32_t head, size_t span) {
    return textf("scan_memo_%08X_%zu", head, span);
}

// Finds `rt` as a whole word, with the text's ends counting as breaks: "f(rt, 1)" matches,
// "start(1)" does not.
bool reaches_runtime(const std::string& text) {
    for (size_t at = text.find("rt"); at != std::string::npos; at = text.find("rt", at + 2)) {
        const char before = at ? text[at - 1] : ' ', after = at + 2 < text.size() ? text[at + 2] : ' ';
        auto word = [](char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'; };
        if (!word(before) && !word(after)) return true;
    }
    return false;
}

} // namespace kiro
