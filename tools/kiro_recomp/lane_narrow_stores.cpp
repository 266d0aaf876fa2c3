/*
 * Turns byte and halfword stores that together fill whole words into word stores, working on the
 * walk's access list. Each base is judged alone, and one that fails a test keeps its stores as
 * they were. A merged word's value is emitted into the walk's body and its access appended, while
 * the stores it replaces are only marked gone, so indices into the list stay good.
 */
#include "tools/kiro_recomp/lane_narrow_stores.h"

#include "tools/kiro_recomp/text_format.h"

#include <algorithm>
#include <vector>

namespace kiro::lane_walk {

void merge_narrow_stores(Walk& w) {
    std::vector<int> bases;
    for (const LaneAccess& x : w.accesses)
        if (x.store && !x.gone && x.size < 4 && x.base != kDynamic &&
            std::find(bases.begin(), bases.end(), x.base) == bases.end())
            bases.push_back(x.base);
    // The bases are gathered beforehand because this loop appends to the access list.
    for (const int base : bases) {
        std::vector<size_t> mine;
        bool plain = true;
        int32_t lo = 0, hi = 0, by = 0;
        for (size_t i = 0; i < w.accesses.size(); ++i) {
            const LaneAccess& x = w.accesses[i];
            if (!x.store || x.gone || x.base != base) continue;
            plain = plain && x.size < 4 && x.guard.empty() && !x.extent && (mine.empty() || x.lane == by);
            lo = mine.empty() ? x.offset : std::min(lo, x.offset);
            hi = mine.empty() ? x.offset + int32_t(x.size) : std::max(hi, x.offset + int32_t(x.size));
            by = x.lane;
            mine.push_back(i);
        }
        // Whole words, each byte stored once, a pass's words apart from the next pass's.
        const int32_t words = (hi - lo) / 4;
        // A lane distance shorter than the span is refused, zero and negative ones included, since
        // neighbouring passes would then write the same words.
        if (!plain || (hi - lo) % 4 || words < 1 || words > 4 || by < hi - lo) continue;
        std::vector<int> owner(static_cast<size_t>(hi - lo), -1);
        for (const size_t i : mine)
            for (uint32_t b = 0; b < w.accesses[i].size && plain; ++b) {
                int& o = owner[static_cast<size_t>(w.accesses[i].offset - lo) + b];
                plain = o < 0;
                o = static_cast<int>(i);
            }
        if (!plain || std::find(owner.begin(), owner.end(), -1) != owner.end()) continue;
        // No other store of the group, of any base, may meet those words (they move to the commit's end).
        bool alone = true;
        // Two bases that both store block each other, so at most one base of a group is merged.
        for (const LaneAccess& y : w.accesses)
            if (y.store && !y.gone && y.base != base) alone = false;
        if (!alone) continue;
        for (int32_t k = 0; k < words; ++k) {
            std::string v;
            for (const size_t i : mine) {
                const LaneAccess& x = w.accesses[i];
                // With lo 8, a halfword at offset 14 gives 6 for word 0, which is passed over, and
                // 2 for word 1, where it is shifted left by 16.
                const int32_t at = x.offset - lo - 4 * k;
                if (at < 0 || at >= 4) continue;
                // Without the mask a value's upper bits would be ORed into its neighbours' bytes.
                const std::string part = textf("(%s & 0x%Xu)", x.value.c_str(), x.size == 1 ? 0xFFu : 0xFFFFu);
                v += (v.empty() ? "" : " | ") + (at ? textf("%s << %d", part.c_str(), 8 * at) : part);
            }
            LaneAccess word = w.accesses[mine[0]];
            word.offset = lo + 4 * k;
            word.size = 4;
            word.value = w.fresh("lsb");
            w.body += textf("        const LaneW %s = %s;\n", word.value.c_str(), v.c_str());
            w.accesses.push_back(word);
        }
        for (const size_t i : mine)
            w.accesses[i].gone = true;
    }
}

} // namespace kiro::lane_walk
