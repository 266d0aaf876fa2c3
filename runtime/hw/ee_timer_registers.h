// The four EE timers' registers: COUNT, MODE, COMP and HOLD of each, brought up to date before every access
// from the cycles the scheduler has handed over.
#pragma once

#include "runtime/hw/ee_timers.h"
#include "runtime/hw/hardware_unit.h"

class GifRegisters;

class EeTimerRegisters final : public HardwareUnit {
public:
    EeTimerRegisters(RegisterStore& store, GifRegisters& gif) : HardwareUnit(store), gif_(gif) {}
    uint32_t read(uint32_t address) override;
    void write(uint32_t address, uint32_t value) override;

    // Applies the cycles handed over since the last call; returns the interrupt bits of the timers.
    uint32_t advance();
    uint64_t cyclesUntilEvent() const { return timers_.cyclesUntilEvent(); }
    // Timers and the shared timing fields back to zero.
    void reset();
    void setTimingRecord(const TimingRecord& record) { timing_ = record; }
    const EeTimers& timers() const { return timers_; }

private:
    GifRegisters& gif_;
    EeTimers timers_;
    uint32_t ownPendingBits_ = 0;
    uint64_t ownCyclesToApply_ = 0;
    uint64_t ownCountdown_ = kNoTimerEvent;
    TimingRecord timing_{&ownPendingBits_, &ownCyclesToApply_, &ownCountdown_};
};
