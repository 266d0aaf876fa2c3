// Whether a store of a loop's pass reaches a word that the way in scanned: the store and the loads followed at
// their offsets from the register both spans check, copy by copy where inner loops run as copies (a matrix
// written through a pointer the nest steps, its rows loaded back through the body's own base).
#pragma once

#include "tools/kiro_recomp/inner_unroll.h"
#include "tools/kiro_recomp/instruction_emitter.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace kiro {

// The copy (code, with the ways on from each: next; from head) and the LWC1 that load back what the pass
// stored (loads), which take no scanned word.
struct StoreReachBody {
    const std::map<uint32_t, const Instruction*>& code;
    const std::map<uint32_t, std::vector<uint32_t>>& next;
    uint32_t head;
    const std::vector<UnrolledLoop>& unrolled;
    const std::set<uint32_t>& reloads;
};

// Whether what the store at `store` writes is read by no LWC1 at `loads` (but the reloads) in its pass after it
// or in a later pass, where every such access lies at a known offset from by's value at the head, which steps
// by step once a pass. False where that is not known.
bool store_misses_loads(const StoreReachBody& body, uint32_t store, const std::set<uint32_t>& loads, int by,
                        int32_t step);

} // namespace kiro
