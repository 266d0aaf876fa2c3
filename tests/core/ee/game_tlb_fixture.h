#pragma once
// One entry of the game's own TLB table for the TLB game fix's tests: entry 3 maps two pages at kStart onto
// kPhysical under kKey, and a word in its second page to look for.

#include "core/ee/vtlb/GameTlb.h"
#include "core/ee/vtlb/Vtlb.h"

namespace game_tlb_test {

constexpr u32 kStart = 0x40000000, kEnd = 0x40002000, kPhysical = 0x00180000, kKey = 0x1234;
constexpr u32 kEntry = 3, kProbe = 0x1004, kProbeValue = 0xC0FFEE11;

inline bool put_word(u32 address, u32 v) { return VtlbDebugWriteBytes(address, &v, 4); }

inline u32 table_word(u32 entry, u32 word) {
    u32 v = 0;
    VtlbDebugReadBytes(kGameTlbTable + kGameTlbEntryBytes * entry + 4 * word, &v, 4);
    return v;
}

// The entry and the probe word in guest RAM; false when RAM is not there.
inline bool put_entry() {
    const u32 at = kGameTlbTable + kEntry * kGameTlbEntryBytes;
    return put_word(at + 0, 1) && put_word(at + 12, kStart) && put_word(at + 16, kPhysical) &&
           put_word(at + 24, kEnd) && put_word(at + 28, kKey) && put_word(kPhysical + kProbe, kProbeValue);
}

} // namespace game_tlb_test
