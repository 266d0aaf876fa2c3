// A range of the EE register page with the behaviour its words have on read and write; the base keeps
// what is written.
#pragma once

#include <cstdint>

#include "runtime/hw/register_store.h"

class HardwareUnit {
public:
    explicit HardwareUnit(RegisterStore& store) : store_(store) {}
    virtual ~HardwareUnit() = default;
    HardwareUnit(const HardwareUnit&) = delete;
    HardwareUnit& operator=(const HardwareUnit&) = delete;
    virtual uint32_t read(uint32_t address) { return store_.get(address); }
    virtual void write(uint32_t address, uint32_t value) { store_.set(address, value); }

protected:
    RegisterStore& store_;
};
