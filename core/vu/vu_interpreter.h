#pragma once
// The interpreter's step and execute loop with the pipeline model that delays flags, Q and P.

#include "core/vu/vu_state.h"

namespace qor::vu {

inline constexpr u32 kUpperIBit = 1u << 31;
inline constexpr u32 kUpperEBit = 1u << 30;
inline constexpr u32 kUpperMBit = 1u << 29;
inline constexpr u32 kUpperDBit = 1u << 28;
inline constexpr u32 kUpperTBit = 1u << 27;

inline constexpr u32 kVpuVu0Running = 0x1;
inline constexpr u32 kVpuVu1Running = 0x100;
inline constexpr u32 kVpuXgkickBusy = 0x1000;

// Binds a record to its unit, memories, partner record and machine; clears everything else.
void vu_bind(VuState& vu, u32 unit, u8* data, u8* micro, VuState* other, VuGlue* glue);
// Registers: VF, VI and ACC cleared, VF0.w = 1.0.
void vu_reset_regs(VuState& vu);
// The interpreter's own state: pipelines, branch and end countdowns, VI backup.
void vu_interp_reset(VuState& vu);
// One instruction pair; TPC holds a byte offset.
void vu_step(VuState& vu);
// Runs while the unit is busy, for up to `cycles`; TPC is an instruction index outside. Returns cycles run.
u32 vu_execute(VuState& vu, u32 cycles);
// Publishes all pending pipeline work at once.
void vu_flush_pipelines(VuState& vu);

}  // namespace qor::vu
