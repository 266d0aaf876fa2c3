// Sums kept in memory by a loop that scatters through an index list: each pass loads a word of a table at an
// address built from a loaded byte or halfword, adds a value to it and stores the sum back at the same address
// (face normals summed at their corners, weights summed per bone, particles counted into bins). Every store
// off the table writes such a sum, so each of its words grows by at most one summand a store: over the 2^24
// passes of a way in at most, a word the way in found of magnitude below 2^k stays below 2^k plus that many
// summands, as a running sum in a register does. The table's other words (at other offsets within its
// records) are never stored to and stay as the way in found them.
#pragma once

#include "common/r5900/r5900_decoder.h"

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kiro {

struct MemorySums {
    int table = -1;              // the register the table's addresses start from (no pass writes it)
    std::set<uint32_t> stores;   // the SWC1 of sums
    std::set<uint32_t> loads;    // every LWC1 of the table that may read what those wrote
    std::vector<std::pair<uint32_t, int>> summands; // each sum's ADD.S or SUB.S and its other operand
    bool empty() const { return stores.empty(); }
};

// Over a copy's instructions (code, with the ways on from each: next; entered at head): the table's sums,
// where every access off an address built from the table register is one of a whole word at a known offset
// within its record (records of a common size, a multiple of 4) and every store among them a sum's. None
// where the copy holds any other store off such an address.
MemorySums memory_sums(const std::map<uint32_t, const Instruction*>& code,
                       const std::map<uint32_t, std::vector<uint32_t>>& next, uint32_t head);

} // namespace kiro
