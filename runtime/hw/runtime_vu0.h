#pragma once
// VU0 microprograms that EE code calls: the host VU interpreter runs them on guest memory's VU0 memories with the
// translated code's VU0 registers.

#include <cstdint>
#include <memory>

#include "sdk/host/game_module/r5900_context.h"

class UnitMemory;

class RuntimeVu0 {
public:
    explicit RuntimeVu0(UnitMemory& memory);
    ~RuntimeVu0();
    RuntimeVu0(const RuntimeVu0&) = delete;
    RuntimeVu0& operator=(const RuntimeVu0&) = delete;

    // Runs the program at a byte address with the context's registers and writes them back; returns the new
    // VPU-STAT word. A start past micro memory, or no VU0 memory, runs nothing and returns false.
    bool call(R5900Context& ctx, uint32_t start, uint32_t& vpu_stat);
    uint64_t calls() const { return calls_; }

private:
    struct Unit;
    UnitMemory& memory_;
    std::unique_ptr<Unit> unit_;
    uint64_t calls_ = 0;
};
