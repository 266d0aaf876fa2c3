// Both vector units with their memories and a glue that records what they send, for interpreter tests.
#pragma once

#include <xmmintrin.h>

#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "common/Config.h"
#include "core/vu/vu_interpreter.h"
#include "core/vu/vu_ops.h"
#include "core/vu/vu_gif_packets.h"

namespace vu_test {

using namespace qor::vu;

inline u32 f2u(float f) { return std::bit_cast<u32>(f); }
inline float u2f(u32 u) { return std::bit_cast<float>(u); }

struct RecordingGlue final : VuGlue {
    u32 top = 0, itop0 = 0, itop1 = 0, interrupts = 0, dropped = 0, waits = 0;
    std::vector<u8> sent;
    VuState* vu1 = nullptr;
    u32 vif_top() override { return top; }
    u32 vif_itop(u32 unit) override { return unit ? itop1 : itop0; }
    void raise_interrupt(u32 line) override { interrupts |= 1u << line; }
    u32 gif_packet_size(const u8* mem, u32 offset) override {
        return qor::vu::vu1GsPacketSize(0, mem, offset, 0xFFFFFFFF, false, false);
    }
    void gif_send(const u8* data, u32 bytes) override { sent.insert(sent.end(), data, data + bytes); }
    void gif_packet_dropped() override { dropped++; }
    void wait_vu1_stopped() override {
        waits++;
        vu_execute(*vu1, 100000);
    }
};

// Sets MXCSR for the life of a test and restores it.
class Mxcsr {
public:
    explicit Mxcsr(u32 word) : saved_(_mm_getcsr()) { _mm_setcsr(word); }
    ~Mxcsr() { _mm_setcsr(saved_); }

private:
    u32 saved_;
};
inline constexpr u32 kNearest = 0x1F80;  // round to nearest, no flushing
inline constexpr u32 kVuWord = 0xFFC0;   // the VU's: toward zero, flush to zero, denormals are zero

// Clamping on or off for both units, restored afterwards.
class Clamp {
public:
    explicit Clamp(bool on) : saved_(EmuConfig.Cpu.Recompiler.bitset) {
        EmuConfig.Cpu.Recompiler.vu0Overflow = on;
        EmuConfig.Cpu.Recompiler.vu1Overflow = on;
    }
    ~Clamp() { EmuConfig.Cpu.Recompiler.bitset = saved_; }

private:
    u32 saved_;
};

struct VuMachine {
    alignas(16) u8 mem0[kVu0MemSize]{}, micro0[kVu0MemSize]{}, mem1[kVu1MemSize]{}, micro1[kVu1MemSize]{};
    VuState vu0, vu1;
    RecordingGlue glue;

    VuMachine() {
        vu_bind(vu0, 0, mem0, micro0, &vu1, &glue);
        vu_bind(vu1, 1, mem1, micro1, &vu0, &glue);
        vu_interp_reset(vu0);
        vu_interp_reset(vu1);
        glue.vu1 = &vu1;
    }
    VuState& unit(u32 u) { return u ? vu1 : vu0; }

    // Instruction pairs (lower, upper) from byte address `at`.
    void load(u32 u, const std::vector<std::pair<u32, u32>>& pairs, u32 at = 0) {
        u8* micro = u ? micro1 : micro0;
        for (const auto& [lower, upper] : pairs) {
            std::memcpy(micro + at, &lower, 4);
            std::memcpy(micro + at + 4, &upper, 4);
            at = (at + 8) & (u ? kVu1MemSize - 1 : kVu0MemSize - 1);
        }
    }
    void start(u32 u, u32 pair = 0) {
        unit(u).VI[REG_TPC].u[0] = pair;
        vu0.VI[REG_VPU_STAT].u[0] |= u ? kVpuVu1Running : kVpuVu0Running;
    }
    // Starts at pair 0 and runs until the program ends or the budget is spent; returns cycles run.
    u32 run(u32 u, u32 cycles = 100000, u32 pair = 0) {
        start(u, pair);
        return vu_execute(unit(u), cycles);
    }
    bool running(u32 u) const { return vu0.VI[REG_VPU_STAT].u[0] & (u ? kVpuVu1Running : kVpuVu0Running); }
};

// Runs one upper word on a unit directly, as the step routine hands it over.
inline void run_upper(VuState& vu, u32 code) {
    vu.code = code;
    vu_run_upper(vu);
}
inline void run_lower(VuState& vu, u32 code) {
    vu.code = code;
    vu_run_lower(vu);
}

}  // namespace vu_test
