#pragma once
// Operation and register-usage routines of both units, and the tables that select them.

#include "core/vu/vu_state.h"

namespace qor::vu {

using VuOp = void (*)(VuState&);
using VuUsageOp = void (*)(const VuState&, VuRegUsage&);

void vu_empty(VuState&);
void vu_usage_empty(const VuState&, VuRegUsage&);

// Upper word of the current code: run / describe through the unit's upper table.
void vu_run_upper(VuState& vu);
void vu_run_lower(VuState& vu);
void vu_usage_upper(const VuState& vu, VuRegUsage& u);
void vu_usage_lower(const VuState& vu, VuRegUsage& u);

// Families, each defined in the file of its kind.
VuOp upper_op(u32 index);                  // upper table 0-59
VuOp upper_ext_op(u32 table, u32 index);   // UpperExtSubTable 60-63
VuOp lower_op(u32 index);                  // lower table, except 64
VuOp lower_ext_op(u32 index);              // LowerExtTable, except 60-63
VuOp lower_ext_sub_op(u32 table, u32 index, u32 unit);
VuUsageOp upper_usage(u32 index);
VuUsageOp upper_ext_usage(u32 table, u32 index);
VuUsageOp lower_usage(u32 index);
VuUsageOp lower_ext_usage(u32 index);
VuUsageOp lower_ext_sub_usage(u32 table, u32 index);

// Data-memory quadword for a quadword address, as the unit maps it.
u8* vu_qword(VuState& vu, u32 address);

// The XGKICK transfer of VU1: advance by the cycles elapsed, or send everything left (flush).
void vu_xgkick_transfer(VuState& vu1, bool flush);

// The vector that receives results meant for VF0.
extern VuVector VuDiscardVector;

}  // namespace qor::vu
