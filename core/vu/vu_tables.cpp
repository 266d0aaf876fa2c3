// The operation and register-usage tables of each unit, and the dispatch through their levels.

#include "core/vu/vu_ops.h"

namespace qor::vu {

// Selects and runs the routine for one instruction word by following tables of function pointers,
// one set per unit. The first level is indexed by the low six bits of an upper word or the top
// seven of a lower word. A slot that stands for a further table holds a dispatcher, which indexes
// that table with other bits of the same word. The usage tables have the same shape, so one code
// finds both its operation and its register description. The tables are filled during static
// initialisation and are constant afterwards.
void vu_empty(VuState&) {}
void vu_usage_empty(const VuState&, VuRegUsage&) {}

namespace {

struct UnitTables {
    VuOp lower[128];
    VuOp lower_ext[64];
    VuOp lower_sub[4][32];
    VuOp upper[64];
    VuOp upper_sub[4][32];
    VuUsageOp lower_usage[128];
    VuUsageOp lower_ext_usage[64];
    VuUsageOp lower_sub_usage[4][32];
    VuUsageOp upper_usage[64];
    VuUsageOp upper_sub_usage[4][32];
};

// Declared ahead because the dispatchers call it, while the tables behind it are built from the
// dispatchers' addresses.
const UnitTables& tables(u32 unit);

void lower_ext_dispatch(VuState& vu) { tables(vu.unit).lower_ext[vu.code & 63](vu); }
template <u32 T>
void lower_sub_dispatch(VuState& vu) { tables(vu.unit).lower_sub[T][(vu.code >> 6) & 31](vu); }
// The table number is a template argument because a VuOp receives nothing but the state. Example:
// low bits 61 lead to upper_sub_dispatch<1>, and 7 in bits 6-10 then selects ABS.
template <u32 T>
void upper_sub_dispatch(VuState& vu) { tables(vu.unit).upper_sub[T][(vu.code >> 6) & 31](vu); }
void lower_ext_usage_dispatch(const VuState& vu, VuRegUsage& u) { tables(vu.unit).lower_ext_usage[vu.code & 63](vu, u); }
template <u32 T>
void lower_sub_usage_dispatch(const VuState& vu, VuRegUsage& u) {
    tables(vu.unit).lower_sub_usage[T][(vu.code >> 6) & 31](vu, u);
}
template <u32 T>
void upper_sub_usage_dispatch(const VuState& vu, VuRegUsage& u) {
    tables(vu.unit).upper_sub_usage[T][(vu.code >> 6) & 31](vu, u);
}

UnitTables build(u32 unit) {
    UnitTables t{};
    for (u32 i = 0; i < 128; i++) {
        t.lower[i] = i == 64 ? lower_ext_dispatch : lower_op(i);
        t.lower_usage[i] = i == 64 ? lower_ext_usage_dispatch : lower_usage(i);
    }
    for (u32 i = 0; i < 64; i++) {
        t.lower_ext[i] = lower_ext_op(i);
        t.lower_ext_usage[i] = lower_ext_usage(i);
        t.upper[i] = i < 60 ? upper_op(i) : vu_empty;
        t.upper_usage[i] = i < 60 ? upper_usage(i) : vu_usage_empty;
    }
    constexpr VuOp kLowerSub[4] = {lower_sub_dispatch<0>, lower_sub_dispatch<1>, lower_sub_dispatch<2>, lower_sub_dispatch<3>};
    constexpr VuOp kUpperSub[4] = {upper_sub_dispatch<0>, upper_sub_dispatch<1>, upper_sub_dispatch<2>, upper_sub_dispatch<3>};
    constexpr VuUsageOp kLowerSubUsage[4] = {lower_sub_usage_dispatch<0>, lower_sub_usage_dispatch<1>,
                                             lower_sub_usage_dispatch<2>, lower_sub_usage_dispatch<3>};
    constexpr VuUsageOp kUpperSubUsage[4] = {upper_sub_usage_dispatch<0>, upper_sub_usage_dispatch<1>,
                                             upper_sub_usage_dispatch<2>, upper_sub_usage_dispatch<3>};
    // Runs after the loop above, whose entries 60-63 of lower_ext and lower_ext_usage it replaces
    // with dispatchers; in the other order those sub-tables would be unreachable.
    for (u32 s = 0; s < 4; s++) {
        t.lower_ext[60 + s] = kLowerSub[s];
        t.lower_ext_usage[60 + s] = kLowerSubUsage[s];
        t.upper[60 + s] = kUpperSub[s];
        t.upper_usage[60 + s] = kUpperSubUsage[s];
        for (u32 i = 0; i < 32; i++) {
            // The one selection that is given the unit number, so the same code may run different
            // routines on the two units.
            t.lower_sub[s][i] = lower_ext_sub_op(60 + s, i, unit);
            t.lower_sub_usage[s][i] = lower_ext_sub_usage(60 + s, i);
            t.upper_sub[s][i] = i < 12 ? upper_ext_op(60 + s, i) : vu_empty;
            t.upper_sub_usage[s][i] = i < 12 ? upper_ext_usage(60 + s, i) : vu_usage_empty;
        }
    }
    return t;
}

const UnitTables kTables[2] = {build(0), build(1)};

const UnitTables& tables(u32 unit) { return kTables[unit & 1]; }

}  // namespace

void vu_run_upper(VuState& vu) { kTables[vu.unit & 1].upper[vu.code & 63](vu); }
// A 32-bit code shifted right by 25 leaves 0-127, so this index needs no mask.
void vu_run_lower(VuState& vu) { kTables[vu.unit & 1].lower[vu.code >> 25](vu); }
void vu_usage_upper(const VuState& vu, VuRegUsage& u) { kTables[vu.unit & 1].upper_usage[vu.code & 63](vu, u); }
void vu_usage_lower(const VuState& vu, VuRegUsage& u) { kTables[vu.unit & 1].lower_usage[vu.code >> 25](vu, u); }

}  // namespace qor::vu
