#pragma once
// What the decoder, the executors and the run loop share inside the host VU interpreter.

#include <bit>
#include <cstdint>

#include "runtime/vucpu/vu_state.h"

namespace hostvu {

inline constexpr uint32_t kMaxFinite = 0x7F7FFFFF;
inline constexpr uint32_t kOne = 0x3F800000;
inline constexpr uint32_t kStatusI = 0x10, kStatusD = 0x20;

// Internal codes reported through the reserved report in place of a word.
enum VuFault : uint32_t {
    kFaultFlagQueue = 0xFFFFFFFF,   // -1, upper
    kFaultFssetQueue = 0xFFFFFFFE,  // -2
    kFaultClipQueue = 0xFFFFFFFD,   // -3, upper
    kFaultStoreQueue = 0xFFFFFFFC,  // -4
    kFaultXgkickSize = 0xFFFFFFFB,  // -5
    kFaultFcsetQueue = 0xFFFFFFFA,  // -6
    kFaultPQueue = 0xFFFFFFF9,      // -7
    kFaultXgkickFlg = 0xFFFFFFF8,   // -8
    kFaultVfQueue = 0xFFFFFFF7,     // -9
    kFaultViQueue = 0xFFFFFFF6,     // -10
    kFaultAccQueue = 0xFFFFFFF5,    // -11, upper
};

inline float as_float(uint32_t v) { return std::bit_cast<float>(v); }
inline uint32_t as_bits(float f) { return std::bit_cast<uint32_t>(f); }

// Exponent 255 reads as the largest finite value of its sign, exponent 0 as a zero of its sign.
inline uint32_t clamp_bits(uint32_t v) {
    const uint32_t e = (v >> 23) & 0xFF;
    if (e == 255) return (v & 0x80000000u) | kMaxFinite;
    if (e == 0) return v & 0x80000000u;
    return v;
}
inline float clamped(uint32_t v) { return as_float(clamp_bits(v)); }

inline uint32_t sext16(uint32_t v) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v))); }

// Field i (0 = x) of a 4-bit destination mask.
inline bool has_field(uint32_t mask, int i) { return (mask >> (3 - i)) & 1; }
inline uint32_t dest_mask(uint32_t word) { return (word >> 21) & 15; }

void vu_report(HostVuState& s, bool upper, uint32_t word);
void vu_queue_flags(HostVuState& s, uint32_t mac, uint32_t status, uint32_t product);
void vu_queue_clip(HostVuState& s, uint32_t judgement);
void vu_queue_fsset(HostVuState& s, uint32_t sticky);
void vu_queue_fcset(HostVuState& s, uint32_t clip);
void vu_queue_q(HostVuState& s, uint32_t value, uint32_t id_bits, uint32_t latency);
void vu_queue_p(HostVuState& s, uint32_t value, uint32_t latency);
void vu_queue_store(HostVuState& s, uint32_t address, const uint32_t words[4], uint8_t mask);
void vu_start_xgkick(HostVuState& s, uint32_t vi);
void vu_set_branch(HostVuState& s, uint32_t target);

// Executor tables of the decoder.
VuExecFn vu_upper_executor(uint32_t upper);
VuExecFn vu_lower_executor(uint8_t unit, uint32_t lower);

} // namespace hostvu
