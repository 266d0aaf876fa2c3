// Division unit (DIV, SQRT, RSQRT) and elementary functions; results go to the pending Q and P.

#include <cmath>

#include "common/VuDividerRounding.h"
#include "common/VuElementaryFunctions.h"
#include "core/vu/vu_float.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

constexpr u32 kStatusInvalid = 0x10, kStatusDivide = 0x20;

inline u32 fs_comp(const VuState& vu) { return NormalizeVuFloat(vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)]); }
inline u32 ft_comp(const VuState& vu) { return NormalizeVuFloat(vu.VF[ft_of(vu.code)].u[ftf_of(vu.code)]); }
inline bool is_zero(u32 v) { return as_float(v) == 0.0f; }
inline void set_q(VuState& vu, u32 v) { vu.pending_q.u[0] = v; }
// Exponent 0 (zero and denormals) and exponent 255 (infinity and NaN in the host format) are kept
// away from the vu_divider functions and take the plain host calculation.
inline bool ordinary(float v) {
    const u32 e = exponent_of(as_bits(v));
    return e != 0 && e != 255;
}
// The divider's once-rounded result where both operands are ordinary, else what the thread's mode gives.
inline float rounded_or(std::optional<float> nearest, float otherwise) { return nearest ? *nearest : otherwise; }

// A zero divisor doesn't reach the host division: it gives the largest float, signed by the
// operands. 0/0 raises only the invalid bit and any other x/0 only the divide bit.
void DIV(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const u32 s = fs_comp(vu), t = ft_comp(vu);
    if (!is_zero(t)) {
        const float a = as_float(s), b = as_float(t);
        const float q = rounded_or(ordinary(a) && ordinary(b) ? vu_divider::quotient(a, b) : std::nullopt, a / b);
        set_q(vu, NormalizeVuFloat(as_bits(q)));
        return;
    }
    vu.statusflag |= is_zero(s) ? kStatusInvalid : kStatusDivide;
    // The sign comes from the register patterns as stored, not from the normalised operands, so
    // -1/0 and 1/-0 both give the negative maximum.
    const u32 raw_s = vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)], raw_t = vu.VF[ft_of(vu.code)].u[ftf_of(vu.code)];
    set_q(vu, ((raw_s ^ raw_t) & 0x80000000u) | kVuMaxFloat);
}

// A negative operand raises the invalid bit but still yields a result; the host fallback takes the
// root of its magnitude. Negative zero is not below 0.0f and raises nothing.
void SQRT(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const float t = as_float(ft_comp(vu));
    if (t < 0.0f) vu.statusflag |= kStatusInvalid;
    const float root = rounded_or(ordinary(t) ? vu_divider::root(t) : std::nullopt, std::sqrt(std::fabs(t)));
    set_q(vu, NormalizeVuFloat(as_bits(root)));
}

void RSQRT(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const u32 s = fs_comp(vu), t = ft_comp(vu);
    // Differs from DIV on zero over zero: both status bits are raised and the result is a signed
    // zero instead of the largest float. A nonzero numerator gives the signed maximum with the
    // divide bit alone.
    if (is_zero(t)) {
        vu.statusflag |= kStatusDivide;
        if (is_zero(s)) {
            vu.statusflag |= kStatusInvalid;
            set_q(vu, (s ^ t) & 0x80000000u);
        } else {
            set_q(vu, ((s ^ t) & 0x80000000u) | kVuMaxFloat);
        }
        return;
    }
    const float a = as_float(s), b = as_float(t);
    if (b < 0.0f) vu.statusflag |= kStatusInvalid;
    // Both arguments are evaluated before rounded_or chooses, so the host expression runs even
    // when the divider gives a result. Its fabs keeps a negative b from producing a NaN.
    const float q = rounded_or(ordinary(a) && ordinary(b) ? vu_divider::root_quotient(a, b) : std::nullopt,
                               a / std::sqrt(std::fabs(b)));
    set_q(vu, NormalizeVuFloat(as_bits(q)));
}

// The elementary functions read the raw patterns of VF[fs]: the unit has its own rules for every value.
template <vu_efu::Function F>
void efu(VuState& vu) {
    const VuVector& v = vu.VF[fs_of(vu.code)];
    const u32 fields[4] = {v.u[0], v.u[1], v.u[2], v.u[3]};
    // Only the pending P is written, and the status bits stay as they were, unlike in the three
    // division operations.
    vu.pending_p.u[0] = vu_efu::evaluate(F, fields, fsf_of(vu.code));
}

}  // namespace

// Folds both numbers into one key and expects table to be 60 to 63: table 61 with index 14 gives
// 57, which is SQRT.
VuOp lower_division_op(u32 table, u32 index) {
    switch (index * 4 + (table - 60)) {
        case 14 * 4 + 0: return DIV;
        case 14 * 4 + 1: return SQRT;
        case 14 * 4 + 2: return RSQRT;
        case 28 * 4 + 0: return efu<vu_efu::Function::Esadd>;
        case 28 * 4 + 1: return efu<vu_efu::Function::Ersadd>;
        case 28 * 4 + 2: return efu<vu_efu::Function::Eleng>;
        case 28 * 4 + 3: return efu<vu_efu::Function::Erleng>;
        case 29 * 4 + 0: return efu<vu_efu::Function::Eatanxy>;
        case 29 * 4 + 1: return efu<vu_efu::Function::Eatanxz>;
        case 29 * 4 + 2: return efu<vu_efu::Function::Esum>;
        case 30 * 4 + 0: return efu<vu_efu::Function::Esqrt>;
        case 30 * 4 + 1: return efu<vu_efu::Function::Ersqrt>;
        case 30 * 4 + 2: return efu<vu_efu::Function::Ercpr>;
        case 31 * 4 + 0: return efu<vu_efu::Function::Esin>;
        case 31 * 4 + 1: return efu<vu_efu::Function::Eatan>;
        case 31 * 4 + 2: return efu<vu_efu::Function::Eexp>;
        default: return vu_empty;  // WAITQ, WAITP and the empty slots
    }
}

}  // namespace qor::vu
