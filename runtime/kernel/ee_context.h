// Field access on R5900Context by the offsets the game module shares with us, for kernel code that
// copies and patches whole contexts.
#pragma once

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>
#include <cstring>

namespace ee_ctx {

inline constexpr unsigned kV0 = 2, kV1 = 3, kA0 = 4, kA1 = 5, kA2 = 6, kA3 = 7, kGp = 28, kSp = 29, kRa = 31;
inline constexpr size_t kPcOffset = 512;
inline constexpr size_t kVf0Offset = 576;
inline constexpr size_t kVuQOffset = 1120;
inline constexpr size_t kVuROffset = 1136;
inline constexpr size_t kCop0Offset = 1276;
inline constexpr size_t kDelaySlotOffset = 1372;
inline constexpr size_t kBranchPcOffset = 1376;

// COP0 registers in architectural order, without the reserved register 7.
enum Cop0 : unsigned {
    Index = 0,
    Random,
    EntryLo0,
    EntryLo1,
    Context,
    PageMask,
    Wired,
    BadVAddr,
    Count,
    EntryHi,
    Compare,
    Status,
    Cause,
    EPC,
    PRId
};

inline uint8_t* raw(R5900Context& c) {
    return reinterpret_cast<uint8_t*>(&c);
}
inline const uint8_t* raw(const R5900Context& c) {
    return reinterpret_cast<const uint8_t*>(&c);
}

template <typename T>
inline T load(const R5900Context& c, size_t off) {
    T v;
    std::memcpy(&v, raw(c) + off, sizeof v);
    return v;
}
template <typename T>
inline void store(R5900Context& c, size_t off, T v) {
    std::memcpy(raw(c) + off, &v, sizeof v);
}

inline uint32_t gpr_u32(const R5900Context& c, unsigned r) {
    return load<uint32_t>(c, r * 16u);
}
inline uint64_t gpr_u64(const R5900Context& c, unsigned r) {
    return load<uint64_t>(c, r * 16u);
}
inline uint64_t gpr_hi(const R5900Context& c, unsigned r) {
    return load<uint64_t>(c, r * 16u + 8);
}
// Writes the low doubleword and clears the upper one.
inline void set_gpr_u64(R5900Context& c, unsigned r, uint64_t v) {
    store<uint64_t>(c, r * 16u, v);
    store<uint64_t>(c, r * 16u + 8, 0);
}
// A 32-bit result sign-extended to 64 bits, upper half 0.
inline void set_gpr_s32(R5900Context& c, unsigned r, int32_t v) {
    set_gpr_u64(c, r, static_cast<uint64_t>(static_cast<int64_t>(v)));
}
inline void set_gpr_u128(R5900Context& c, unsigned r, uint64_t lo, uint64_t hi) {
    store<uint64_t>(c, r * 16u, lo);
    store<uint64_t>(c, r * 16u + 8, hi);
}
inline void copy_gpr(R5900Context& dst, const R5900Context& src, unsigned r) {
    std::memcpy(raw(dst) + r * 16u, raw(src) + r * 16u, 16);
}

inline uint32_t pc(const R5900Context& c) {
    return load<uint32_t>(c, kPcOffset);
}
inline void set_pc(R5900Context& c, uint32_t v) {
    store<uint32_t>(c, kPcOffset, v);
}
inline uint32_t cop0(const R5900Context& c, Cop0 r) {
    return load<uint32_t>(c, kCop0Offset + 4u * r);
}
inline void set_cop0(R5900Context& c, Cop0 r, uint32_t v) {
    store<uint32_t>(c, kCop0Offset + 4u * r, v);
}

inline int32_t arg_s32(const R5900Context& c, unsigned i) {
    return static_cast<int32_t>(gpr_u32(c, kA0 + i));
}
inline uint32_t arg_u32(const R5900Context& c, unsigned i) {
    return gpr_u32(c, kA0 + i);
}
inline void set_result(R5900Context& c, int32_t v) {
    set_gpr_s32(c, kV0, v);
}

// IE and EIE set, EXL and ERL clear: the kernel may deliver interrupts to this context.
inline bool interrupts_enabled(const R5900Context& c) {
    return (cop0(c, Status) & 0x10007u) == 0x10001u;
}

// The values a context has at power-on and at the start of every guest thread.
inline void reset_power_on(R5900Context& c) {
    std::memset(raw(c), 0, sizeof(R5900Context));
    const float one = 1.0f;
    std::memcpy(raw(c) + kVf0Offset + 12, &one, 4);
    std::memcpy(raw(c) + kVuQOffset, &one, 4);
    for (int lane = 0; lane < 4; ++lane)
        std::memcpy(raw(c) + kVuROffset + 4 * lane, &one, 4);
    set_cop0(c, Random, 47);
    set_cop0(c, Status, 0x00010001u);
    set_cop0(c, PRId, 0x2E20u);
}

} // namespace ee_ctx
