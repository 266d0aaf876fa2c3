// Division unit (DIV, SQRT, RSQRT) and elementary functions; results go to the pending Q and P.

#include <cmath>

#include "core/vu/vu_float.h"
#include "core/vu/vu_ops.h"

namespace qor::vu {
namespace {

constexpr u32 kStatusInvalid = 0x10, kStatusDivide = 0x20;

inline u32 fs_comp(const VuState& vu) { return NormalizeVuFloat(vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)]); }
inline u32 ft_comp(const VuState& vu) { return NormalizeVuFloat(vu.VF[ft_of(vu.code)].u[ftf_of(vu.code)]); }
inline bool is_zero(u32 v) { return as_float(v) == 0.0f; }
inline void set_q(VuState& vu, u32 v) { vu.pending_q.u[0] = v; }
inline void set_p(VuState& vu, float v) { vu.pending_p.f[0] = v; }

void DIV(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const u32 s = fs_comp(vu), t = ft_comp(vu);
    if (!is_zero(t)) {
        set_q(vu, NormalizeVuFloat(as_bits(as_float(s) / as_float(t))));
        return;
    }
    vu.statusflag |= is_zero(s) ? kStatusInvalid : kStatusDivide;
    const u32 raw_s = vu.VF[fs_of(vu.code)].u[fsf_of(vu.code)], raw_t = vu.VF[ft_of(vu.code)].u[ftf_of(vu.code)];
    set_q(vu, ((raw_s ^ raw_t) & 0x80000000u) | kVuMaxFloat);
}

void SQRT(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const float t = as_float(ft_comp(vu));
    if (t < 0.0f) vu.statusflag |= kStatusInvalid;
    set_q(vu, NormalizeVuFloat(as_bits(std::sqrt(std::fabs(t)))));
}

void RSQRT(VuState& vu) {
    vu.statusflag &= ~(kStatusInvalid | kStatusDivide);
    const u32 s = fs_comp(vu), t = ft_comp(vu);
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
    if (as_float(t) < 0.0f) vu.statusflag |= kStatusInvalid;
    set_q(vu, NormalizeVuFloat(as_bits(as_float(s) / std::sqrt(std::fabs(as_float(t))))));
}

struct Xyzw {
    float x, y, z, w;
};
inline Xyzw fs_vector(const VuState& vu) {
    const VuVector& v = vu.VF[fs_of(vu.code)];
    return {normalized(v.u[0]), normalized(v.u[1]), normalized(v.u[2]), normalized(v.u[3])};
}
inline float square_sum(const VuState& vu) {
    const Xyzw v = fs_vector(vu);
    return (v.x * v.x + v.y * v.y) + v.z * v.z;
}
inline float fs_scalar(const VuState& vu) { return as_float(fs_comp(vu)); }

// A sum of squares is never below zero, so its cases match those of a single component.
float root_or_self(float a) { return a >= 0.0f ? std::sqrt(a) : a; }
float reciprocal_or_self(float a) { return a != 0.0f ? 1.0f / a : a; }
float reciprocal_root_or_self(float a) { return a >= 0.0f ? reciprocal_or_self(std::sqrt(a)) : a; }

void ESADD(VuState& vu) { set_p(vu, square_sum(vu)); }
void ERSADD(VuState& vu) { set_p(vu, reciprocal_or_self(square_sum(vu))); }
void ELENG(VuState& vu) { set_p(vu, root_or_self(square_sum(vu))); }
void ERLENG(VuState& vu) { set_p(vu, reciprocal_root_or_self(square_sum(vu))); }
void ESUM(VuState& vu) {
    const Xyzw v = fs_vector(vu);
    set_p(vu, ((v.x + v.y) + v.z) + v.w);
}
void ERCPR(VuState& vu) { set_p(vu, reciprocal_or_self(fs_scalar(vu))); }
void ESQRT(VuState& vu) { set_p(vu, root_or_self(fs_scalar(vu))); }
void ERSQRT(VuState& vu) { set_p(vu, reciprocal_root_or_self(fs_scalar(vu))); }

constexpr u32 kAtanCoeff[8] = {0x3F7FFFF5, 0xBEAAA61C, 0x3E4C40A6, 0xBE05FE6D,
                               0x3DC577DF, 0xBD6501C4, 0x3CB31652, 0xBB84D7E7};
constexpr u32 kPiOver4 = 0x3F490FDB;

float atan_series(float u) {
    double acc = double(u * as_float(kAtanCoeff[0]));
    for (int n = 1; n < 8; n++) acc = std::pow(double(u), 2 * n + 1) * double(as_float(kAtanCoeff[n])) + acc;
    const float r = float(acc) + as_float(kPiOver4);
    return normalized(as_bits(r));
}

void EATAN(VuState& vu) { set_p(vu, atan_series(fs_scalar(vu))); }
template <int Lane>
void eatan_ratio(VuState& vu) {
    if (exponent_of(vu.VF[fs_of(vu.code)].u[0]) == 0) {
        set_p(vu, 0.0f);
        return;
    }
    const Xyzw v = fs_vector(vu);
    set_p(vu, atan_series((Lane == 1 ? v.y : v.z) / v.x));
}

constexpr u32 kSinCoeff[4] = {0xBE2AAAA4, 0x3C08873E, 0xB94FB21F, 0x362E9C14};
void ESIN(VuState& vu) {
    const double d = double(fs_scalar(vu));
    double acc = std::pow(d, 3) * double(as_float(kSinCoeff[0])) + d;
    for (int n = 1; n < 4; n++) acc = std::pow(d, 2 * n + 3) * double(as_float(kSinCoeff[n])) + acc;
    set_p(vu, normalized(as_bits(float(acc))));
}

constexpr u32 kExpCoeff[6] = {0x3E7FFFA8, 0x3D0007F4, 0x3B29D3FF, 0x3933E553, 0x36B63510, 0x353961AC};
void EEXP(VuState& vu) {
    const float a = fs_scalar(vu);
    const double d = double(a);
    const double lin = double(a * as_float(kExpCoeff[0]) + 1.0f);
    double acc = (d * d) * double(as_float(kExpCoeff[1])) + lin;
    for (int n = 3; n <= 6; n++) acc = std::pow(d, n) * double(as_float(kExpCoeff[n - 1])) + acc;
    const float v = float(acc);
    const float r = normalized(as_bits(float(std::pow(double(v), 4.0))));
    set_p(vu, 1.0f / r);
}

}  // namespace

VuOp lower_division_op(u32 table, u32 index) {
    switch (index * 4 + (table - 60)) {
        case 14 * 4 + 0: return DIV;
        case 14 * 4 + 1: return SQRT;
        case 14 * 4 + 2: return RSQRT;
        case 28 * 4 + 0: return ESADD;
        case 28 * 4 + 1: return ERSADD;
        case 28 * 4 + 2: return ELENG;
        case 28 * 4 + 3: return ERLENG;
        case 29 * 4 + 0: return eatan_ratio<1>;
        case 29 * 4 + 1: return eatan_ratio<2>;
        case 29 * 4 + 2: return ESUM;
        case 30 * 4 + 0: return ESQRT;
        case 30 * 4 + 1: return ERSQRT;
        case 30 * 4 + 2: return ERCPR;
        case 31 * 4 + 0: return ESIN;
        case 31 * 4 + 1: return EATAN;
        case 31 * 4 + 2: return EEXP;
        default: return vu_empty;  // WAITQ, WAITP and the empty slots
    }
}

}  // namespace qor::vu
