// Which stepping spans keep their way-in scans as a range across ways in (see span_memo.h).
#include "tools/kiro_recomp/span_memo.h"

#include "tools/kiro_recomp/scan_memo.h"
#include "tools/kiro_recomp/text_format.h"

#include <algorithm>
#include <cstdlib>

namespace kiro {

std::vector<size_t> stencil_spans(const ProgramAnalysis& analysis, const GuestFunction& f, const LoopPlan& plan,
                                  const LoopProof& proof) {
    std::vector<size_t> out;
    for (size_t i : proof.scanned) {
        const LoopSpan& sp = plan.spans[i];
        if (std::find(proof.kept.begin(), proof.kept.end(), i) != proof.kept.end()) continue;
        if (!sp.load || sp.store || sp.step == 0 || bounded_by_index(sp)) continue;
        // A pass that reads only near its own step reads what no other way in reads again.
        if (int64_t(sp.hi) - sp.lo <= 2 * std::abs(int64_t(sp.step))) continue;
        out.push_back(i);
    }
    if (out.empty() || !enclosing_loop_range(analysis, f, plan).second) return {};
    return out;
}

std::string span_memo_name(uint32_t head, size_t span) {
    return textf("span_memo_%08X_%zu", head, span);
}

bool is_span_memo(const std::string& name) {
    return name.rfind("span_memo_", 0) == 0;
}

} // namespace kiro
