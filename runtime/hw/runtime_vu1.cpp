#include "runtime/hw/runtime_vu1.h"

#include <xmmintrin.h>

#include <bit>
#include <cstdio>

#include "core/vu/vu_gif_packets.h"
#include "core/vu/vu_interpreter.h"
#include "runtime/memory/guest_memory.h"

using namespace qor::vu;

namespace {

constexpr uint32_t kVuControlWord = 0xFFC0; // the console's rounding and flushing, as the game thread runs
constexpr uint32_t kBudget = 0x10000;
constexpr int kMaxRuns = 64; // as many budgets as the library path grants a program

} // namespace

struct RuntimeVu1::Unit final : VuGlue {
    PS2Memory& memory;
    VuState vu0{}, vu1{};
    GifPacketAssembler packets;
    uint32_t top = 0, itop = 0;
    uint32_t host_mxcsr = 0x1F80;
    uint64_t programs = 0, delivered = 0, dropped = 0, forced = 0;

    explicit Unit(PS2Memory& m) : memory(m) { bind(); }

    void bind() {
        // VU0's record only carries VPU-STAT here: VU0 runs in the translated code's context.
        vu_bind(vu0, 0, memory.vu0Data(), memory.vu0Micro(), &vu1, this);
        vu_bind(vu1, 1, memory.vu1Data(), memory.vu1Micro(), &vu0, this);
        vu_interp_reset(vu1);
        packets.clear();
    }

    uint32_t vif_top() override { return top; }
    uint32_t vif_itop(uint32_t) override { return itop; }
    void raise_interrupt(uint32_t) override {} // the EE's INTC does not take VU interrupts yet
    uint32_t gif_packet_size(const uint8_t* mem, uint32_t offset) override {
        return vu1GsPacketSize(0, mem, offset, 0xFFFFFFFF, false, false);
    }
    void gif_send(const uint8_t* data, uint32_t bytes) override {
        delivered += packets.sink(data, bytes, &Unit::deliver, this);
    }
    void gif_packet_dropped() override {
        packets.clear();
        if (std::has_single_bit(++dropped))
            std::fprintf(stderr, "[qor] a VU1 GIF packet larger than VU1 data memory was dropped (%llu so far)\n",
                         static_cast<unsigned long long>(dropped));
    }
    void wait_vu1_stopped() override {} // VU0 never reaches VU1's registers from here

    // The GS side draws under the caller's control word, not the VU's, as it does for the library's packets.
    static void deliver(void* self, const uint8_t* packet, uint32_t bytes) {
        Unit& u = *static_cast<Unit*>(self);
        GsPacketPort* port = u.memory.gsPacketPort();
        if (!port) return;
        const uint32_t vu_word = _mm_getcsr();
        _mm_setcsr(u.host_mxcsr);
        port->submit(1, packet, bytes, 0);
        _mm_setcsr(vu_word);
    }
    uint32_t& vpu_stat() { return vu0.VI[REG_VPU_STAT].u[0]; }
};

RuntimeVu1::RuntimeVu1(PS2Memory& memory) : unit_(std::make_unique<Unit>(memory)) {}
RuntimeVu1::~RuntimeVu1() = default;

void RuntimeVu1::run(uint32_t start, uint32_t top, uint32_t itop) {
    Unit& u = *unit_;
    // The memories may have been handed back by a VU1 library since the last run.
    u.vu1.Mem = u.memory.vu1Data();
    u.vu1.Micro = u.memory.vu1Micro();
    if (!u.vu1.Mem || !u.vu1.Micro) return;
    const uint32_t saved = _mm_getcsr();
    u.host_mxcsr = saved;
    _mm_setcsr(kVuControlWord);
    u.top = top;
    u.itop = itop;
    u.vpu_stat() = (u.vpu_stat() & ~0xFF00u) | kVpuVu1Running;
    if (start != 0xFFFFFFFF) u.vu1.VI[REG_TPC].u[0] = (start >> 3) & 0x7FF;
    u.vu1.start_pc = u.vu1.VI[REG_TPC].u[0] * 8;
    ++u.programs;
    for (int n = 0; n < kMaxRuns && (u.vpu_stat() & kVpuVu1Running); ++n) vu_execute(u.vu1, kBudget);
    if (u.vpu_stat() & kVpuVu1Running) {
        // A program that never ends must not hold up the game thread.
        if (std::has_single_bit(++u.forced))
            std::fprintf(stderr, "[qor] a VU1 program ran past its cycle budget and was stopped (%llu so far)\n",
                         static_cast<unsigned long long>(u.forced));
        vu_flush_pipelines(u.vu1);
        u.vpu_stat() &= ~kVpuVu1Running;
        u.vu1.branch = 0;
        u.vu1.ebit = 0;
    }
    _mm_setcsr(saved);
}

void RuntimeVu1::reset() {
    unit_->bind();
}

uint64_t RuntimeVu1::programs() const {
    return unit_->programs;
}
uint64_t RuntimeVu1::packets() const {
    return unit_->delivered;
}
uint64_t RuntimeVu1::cycles() const {
    return unit_->vu1.cycle;
}
bool RuntimeVu1::running() const {
    return (unit_->vu0.VI[REG_VPU_STAT].u[0] & kVpuVu1Running) != 0;
}
