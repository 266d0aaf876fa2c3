/*
 * Runs VU1 microprograms on the caller's thread in slices of a fixed budget, until the program
 * ends or its slices are used up. Packets the program kicks come back through Unit::deliver and go
 * to the bound GS packet port as path 1.
 */
#include "runtime/hw/runtime_vu1.h"

#include <bit>
#include <cstdio>

#include "runtime/hw/unit_memory.h"
#include "runtime/vucpu/vu_state.h"

namespace {

constexpr uint32_t kBudget = 0x10000;
// 64 slices of 0x10000 make 4,194,304 cycles at most.
constexpr int kMaxRuns = 64; // as many budgets as the library path grants a program

} // namespace

struct RuntimeVu1::Unit {
    UnitMemory& memory;
    hostvu::HostVuState vu1;
    // The sink holds this Unit's address, so a Unit must not move; RuntimeVu1 keeps it on the
    // heap.
    hostvu::HostVuPacketSink sink{this, &Unit::deliver};
    uint64_t programs = 0, delivered = 0, forced = 0;

    explicit Unit(UnitMemory& m) : memory(m) { hostvu::vu_state_construct(vu1, 1); }

    static void deliver(void* self, const uint8_t* packet, uint32_t bytes) {
        Unit& u = *static_cast<Unit*>(self);
        // Counted even when no port is bound and the packet is dropped.
        ++u.delivered;
        if (GsPacketPort* port = u.memory.gsPacketPort()) port->submit(1, packet, bytes, 0);
    }
};

RuntimeVu1::RuntimeVu1(UnitMemory& memory) : unit_(std::make_unique<Unit>(memory)) {}
RuntimeVu1::~RuntimeVu1() = default;

void RuntimeVu1::run(uint32_t start, uint32_t top, uint32_t itop) {
    Unit& u = *unit_;
    // The memories may have been handed back by a VU1 library since the last run.
    const hostvu::HostVuMemory mem{u.memory.vu1Micro(), kVu1MemorySize, u.memory.vu1Data(), kVu1MemorySize, &u.sink};
    // Without both memories nothing runs, and the program is not counted.
    if (!mem.micro || !mem.data) return;
    ++u.programs;
    if (start != 0xFFFFFFFF)
        hostvu::vu_execute(u.vu1, mem, start, top, itop, kBudget);
    else
        hostvu::vu_continue(u.vu1, mem, top, itop, kBudget);
    // n starts at 1 because the call above used the first slice.
    for (int n = 1; n < kMaxRuns && u.vu1.running; ++n)
        hostvu::vu_continue(u.vu1, mem, top, itop, kBudget);
    if (u.vu1.running) {
        // A program that never ends must not hold up the game thread.
        if (std::has_single_bit(++u.forced))
            std::fprintf(stderr, "[qor] a VU1 program ran past its cycle budget and was stopped (%llu so far)\n",
                         static_cast<unsigned long long>(u.forced));
        hostvu::vu_abandon(u.vu1);
    }
}

// The program, packet and forced-stop counts are kept.
void RuntimeVu1::reset() {
    hostvu::vu_state_reset(unit_->vu1);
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
    return unit_->vu1.running;
}
