/*
 * Reads EmuConfig afresh on each call, so an emitter that asks here fixes the answer into the code
 * it writes, and a later change of setting does not reach that code. The per-unit helpers take 0
 * for VU0 and any other number for VU1.
 */
#pragma once
// The core settings the VU recompiler reads at compile time, per unit.

#include "common/Config.h"

namespace qor::vu::rec {

// Game-fix numbers of the core configuration.
inline constexpr u32 kGamefixVuAddSubHack = 11, kGamefixIbitHack = 12, kGamefixVuSyncHack = 13,
                     kGamefixVuOverflowHack = 14, kGamefixXgKickHack = 15, kGamefixFullVu0SyncHack = 17;

inline bool overflowOn(u32 vu) {
    const auto& r = EmuConfig.Cpu.Recompiler;
    return vu ? r.vu1Overflow : r.vu0Overflow;
}
// Takes precedence over overflowOn in clampResult: while it is on, only calls that pass extra emit
// a clamp.
inline bool extraOverflowOn(u32 vu) {
    const auto& r = EmuConfig.Cpu.Recompiler;
    return vu ? r.vu1ExtraOverflow : r.vu0ExtraOverflow;
}
inline bool signOverflowOn(u32 vu) {
    const auto& r = EmuConfig.Cpu.Recompiler;
    return vu ? r.vu1SignOverflow : r.vu0SignOverflow;
}
inline bool ibitHackOn() { return EmuConfig.Gamefixes.Get(kGamefixIbitHack); }
inline bool addSubHackOn() { return EmuConfig.Gamefixes.Get(kGamefixVuAddSubHack); }
inline bool vuSyncHackOn() { return EmuConfig.Gamefixes.Get(kGamefixVuSyncHack); }
inline bool fullVu0SyncHackOn() { return EmuConfig.Gamefixes.Get(kGamefixFullVu0SyncHack); }
inline bool xgKickHackOn() { return EmuConfig.Gamefixes.Get(kGamefixXgKickHack); }
inline bool overflowHackOn() { return EmuConfig.Gamefixes.Get(kGamefixVuOverflowHack); }

}  // namespace qor::vu::rec
