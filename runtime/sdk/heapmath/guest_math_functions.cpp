// Single-precision math on the guest's FPU registers (f12, f13, f14 in, f0 out) with the host's float
// functions, computed in the game thread's float mode; abs and the compiler's 64-bit division.
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/frame/sdk_groups.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace ee_ctx;

namespace {

float f(const R5900Context& c, unsigned n) {
    return c.f[n];
}

template <float (*Op)(float)>
void unary(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    ctx->f[0] = Op(f(*ctx, 12));
}

template <float (*Op)(float, float)>
void binary(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The second operand comes from f14, not f13: pow reads its base from f12 and its exponent
    // from f14, and atan2 reads y from f12 and x from f14.
    ctx->f[0] = Op(f(*ctx, 12), f(*ctx, 14));
}

float fabs_of(float x) {
    return std::fabs(x);
}

void atan_handler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    float x = f(*ctx, 12);
    // A zero in f12, of either sign, makes the handler take the argument from a0 as raw float
    // bits. With a0 = 0x3F800000 the input is 1.0 and the result about 0.7854.
    if (x == 0.0f) {
        const uint32_t bits = arg_u32(*ctx, 0);
        std::memcpy(&x, &bits, 4);
    }
    const float r = std::atan(x);
    ctx->f[0] = r;
    // The result is also returned as a bit pattern in v0, to match a caller that passes its
    // argument through the integer registers.
    int32_t bits;
    std::memcpy(&bits, &r, 4);
    set_gpr_s32(*ctx, kV0, bits);
}

void kernel_sinf(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // f13 counts only when a0 is non-zero; the cosine below takes no such flag and adds it every
    // time.
    ctx->f[0] = std::sin(f(*ctx, 12) + (arg_u32(*ctx, 0) != 0 ? f(*ctx, 13) : 0.0f));
}

void kernel_cosf(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    ctx->f[0] = std::cos(f(*ctx, 12) + f(*ctx, 13));
}

void rem_pio2f(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const float x = f(*ctx, 12);
    const float scaled = x * 0.63661975f;
    const float rounded = std::nearbyint(scaled);
    // A float outside the int32_t range must not be cast, since that is undefined in C++. NaN
    // fails both comparisons and so ends as the minimum too.
    const int32_t n = (rounded >= -2147483648.0f && rounded < 2147483648.0f) ? static_cast<int32_t>(rounded)
                                                                             : std::numeric_limits<int32_t>::min();
    // The volatile store rounds the product to float before the addition. For x = 3.0, scaled is
    // about 1.91, n is 2, the product is -3.1415927 and y0 is about -0.1415927.
    volatile float product = static_cast<float>(n) * -1.5707964f; // no fused multiply-add
    const float y0 = x + product, y1 = 0.0f;
    const uint32_t out = arg_u32(*ctx, 0);
    if (rdram) {
        // The two output words are checked one by one, so one can be stored when the other has no
        // valid span; v0 gets n in either case.
        if (uint8_t* p = guest_span(rdram, out, 4)) std::memcpy(p, &y0, 4);
        if (uint8_t* p = guest_span(rdram, out + 4, 4)) std::memcpy(p, &y1, 4);
    }
    set_gpr_s32(*ctx, kV0, n);
}

void abs_handler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t v = arg_s32(*ctx, 0);
    // Negating the minimum would overflow a signed int, so that one input gives 2147483647.
    const uint32_t r = v == std::numeric_limits<int32_t>::min() ? 0x7FFFFFFFu : static_cast<uint32_t>(v < 0 ? -v : v);
    set_gpr_u64(*ctx, kV0, r);
}

void divdi3(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const auto a = static_cast<int64_t>(gpr_u64(*ctx, kA0)), d = static_cast<int64_t>(gpr_u64(*ctx, kA1));
    // Division by zero gives zero in both result registers, where the host's own division could
    // trap.
    if (d == 0) {
        set_gpr_u128(*ctx, kV0, 0, 0);
        set_gpr_u128(*ctx, kV1, 0, 0);
        return;
    }
    // This quotient, 2^63, does not fit in int64_t and the host division would overflow. The
    // dividend itself is returned, with its upper word in v1.
    if (a == std::numeric_limits<int64_t>::min() && d == -1) {
        set_gpr_u64(*ctx, kV0, static_cast<uint64_t>(a));
        set_gpr_u64(*ctx, kV1, 0x80000000u);
        return;
    }
    const auto q = static_cast<uint64_t>(a / d);
    set_gpr_u64(*ctx, kV0, q);
    // v1 repeats the upper half of the quotient: 0x300000000 / 3 gives v0 = 0x100000000 and v1 =
    // 1.
    set_gpr_u64(*ctx, kV1, q >> 32);
}

// These wrappers give each host function one exact float signature for the templates above; the
// float argument selects the single-precision overload, so nothing is computed in double.
float sqrt_of(float x) { return std::sqrt(x); }
float sin_of(float x) { return std::sin(x); }
float cos_of(float x) { return std::cos(x); }
float tan_of(float x) { return std::tan(x); }
float exp_of(float x) { return std::exp(x); }
float log_of(float x) { return std::log(x); }
float log10_of(float x) { return std::log10(x); }
float ceil_of(float x) { return std::ceil(x); }
float floor_of(float x) { return std::floor(x); }
float atan2_of(float y, float x) { return std::atan2(y, x); }
float pow_of(float x, float y) { return std::pow(x, y); }

constexpr NamedHandler kHandlers[] = {
    {"sqrt", called_as_function<unary<sqrt_of>>},
    {"sin", called_as_function<unary<sin_of>>},
    {"cos", called_as_function<unary<cos_of>>},
    {"tan", called_as_function<unary<tan_of>>},
    {"exp", called_as_function<unary<exp_of>>},
    {"log", called_as_function<unary<log_of>>},
    {"log10", called_as_function<unary<log10_of>>},
    {"ceil", called_as_function<unary<ceil_of>>},
    {"floor", called_as_function<unary<floor_of>>},
    {"fabs", called_as_function<unary<fabs_of>>},
    {"atan2", called_as_function<binary<atan2_of>>},
    {"pow", called_as_function<binary<pow_of>>},
    {"atan", called_as_function<atan_handler>},
    {"__kernel_sinf", called_as_function<kernel_sinf>},
    {"__kernel_cosf", called_as_function<kernel_cosf>},
    {"__ieee754_rem_pio2f", called_as_function<rem_pio2f>},
    {"abs", called_as_function<abs_handler>},
    {"__divdi3", called_as_function<divdi3>},
};

} // namespace

std::span<const NamedHandler> math_handlers() {
    return kHandlers;
}
