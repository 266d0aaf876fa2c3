#pragma once
// VU1 microprograms without a VU1 library: the host VU interpreter runs them on guest memory's own VU1 memories and
// their XGKICK packets join the GS packet path as path 1.

#include <cstdint>
#include <memory>

class UnitMemory;

class RuntimeVu1 {
public:
    explicit RuntimeVu1(UnitMemory& memory);
    ~RuntimeVu1();
    RuntimeVu1(const RuntimeVu1&) = delete;
    RuntimeVu1& operator=(const RuntimeVu1&) = delete;

    // Starts VU1 at a byte address (0xFFFFFFFF: where it stopped) and runs it on the caller's thread until it
    // ends, or is stopped after the cycle budget with one line.
    void run(uint32_t start, uint32_t top, uint32_t itop);
    // Registers, flags and VPU-STAT return to their reset values; the memories keep their contents.
    void reset();

    uint64_t programs() const;
    uint64_t packets() const;
    uint64_t cycles() const;
    bool running() const;

private:
    struct Unit;
    std::unique_ptr<Unit> unit_;
};
