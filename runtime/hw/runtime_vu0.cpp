/*
 * Runs a VU0 microprogram for translated EE code. Each call resets the interpreter's state, loads
 * it from the R5900 context, executes on guest VU0 memory and copies the results back, so the
 * context carries the registers from one call to the next.
 */
#include "runtime/hw/runtime_vu0.h"

#include <cstring>

#include "runtime/hw/unit_memory.h"
#include "runtime/vucpu/vu_state.h"

namespace {

constexpr uint32_t kBudget = 4096;
constexpr uint32_t kOne = 0x3F800000;

} // namespace

struct RuntimeVu0::Unit {
    hostvu::HostVuState vu0;
    Unit() { hostvu::vu_state_construct(vu0, 0); }
};

RuntimeVu0::RuntimeVu0(UnitMemory& memory) : memory_(memory), unit_(std::make_unique<Unit>()) {}
RuntimeVu0::~RuntimeVu0() = default;

bool RuntimeVu0::call(R5900Context& c, uint32_t start, uint32_t& vpu_stat) {
    start &= ~7u;
    // 0xFF8 is the last 8-byte instruction pair in 0x1000 bytes. A refusal comes before anything
    // in the context changes.
    if (start > 0xFF8 || !memory_.vu0Micro() || !memory_.vu0Data()) return false;
    hostvu::HostVuState& s = unit_->vu0;
    hostvu::vu_state_reset(s);
    std::memcpy(s.vf, c.vf, sizeof s.vf);
    // Integer registers are 16 bits wide in the context and sign-extended here: 0x8000 becomes
    // 0xFFFF8000, and the copy back truncates it again.
    for (int i = 0; i < 16; ++i)
        s.vi[i] = uint32_t(int32_t(int16_t(c.vi[i])));
    std::memcpy(s.acc.f, c.vu0_acc, 16);
    std::memcpy(&s.q, &c.vu0_q, 4);
    std::memcpy(&s.p, &c.vu0_p, 4);
    std::memcpy(&s.i, &c.vu0_i, 4);
    // R keeps 23 mantissa bits under the exponent of 1.0, so as a float it lies in [1, 2).
    s.r = (c.vu0_r[0] & 0x7FFFFF) | kOne;
    // The context counts TPC in pairs, the interpreter in bytes, wrapped to 4 KB: 0x201 becomes 8.
    s.tpc = (c.vu0_tpc * 8) & 0xFFF;
    s.mac = c.vu0_mac;
    s.clip = c.vu0_clip;
    s.status = c.vu0_status;
    s.d_enable = (c.fbrst >> 2) & 1;
    s.t_enable = (c.fbrst >> 3) & 1;
    // VF0 and VI0 are constants, so they are set after the copies, whatever the context held.
    s.vf[0] = {{0, 0, 0, kOne}};
    s.vi[0] = 0;

    const hostvu::HostVuMemory mem{memory_.vu0Micro(), kVu0MemorySize, memory_.vu0Data(), kVu0MemorySize, nullptr};
    hostvu::vu_execute(s, mem, start, c.vu0_cmsar, 0, kBudget);
    ++calls_;

    std::memcpy(c.vf, s.vf, sizeof c.vf);
    for (int i = 0; i < 16; ++i)
        c.vi[i] = uint16_t(s.vi[i]);
    std::memcpy(c.vu0_acc, s.acc.f, 16);
    std::memcpy(&c.vu0_q, &s.q, 4);
    std::memcpy(&c.vu0_p, &s.p, 4);
    std::memcpy(&c.vu0_i, &s.i, 4);
    for (uint32_t& lane : c.vu0_r)
        lane = s.r;
    c.vu0_mac = s.mac;
    c.vu0_clip = s.clip;
    c.vu0_clip_after_call = s.clip;
    c.vu0_status = uint16_t(s.status);
    c.vu0_cmsar = s.top;
    // TPC as CFC2 reads it, in instruction pairs.
    c.vu0_tpc = s.tpc / 8;
    c.vu0_tpc_after_call = s.tpc / 8;
    // Bits 8-15 are kept and the low byte is rebuilt: 0x0105 with only d_stop set gives 0x0102.
    vpu_stat = (c.vpu_stat & 0xFF00u) | (uint32_t(s.d_stop) << 1) | (uint32_t(s.t_stop) << 2);
    c.vpu_stat = vpu_stat;
    c.vu0_call_word = 0;
    std::memset(c.vf[0], 0, 12);
    std::memcpy(&c.vf[0][3], &kOne, 4);
    c.vi[0] = 0;
    return true;
}
