// How kernel-module code calls guest functions and lets IOP threads run.
#pragma once

#include <cstdint>

namespace kiro::iop::detail {

class IopGuestExecutor {
public:
    virtual ~IopGuestExecutor() = default;
    virtual uint32_t callGuest(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                               uint32_t gp) = 0;
    virtual uint32_t callGuestWithBudget(uint32_t function, uint32_t a0, uint32_t a1, uint32_t a2,
                                         uint32_t a3, uint32_t gp, uint32_t budget) = 0;
    virtual void runThreads(uint32_t maxPriority, uint64_t cycles) = 0;
    // Whether the last guest call came back to its caller rather than running out of its budget.
    virtual bool lastCallReturned() const = 0;
};

} // namespace kiro::iop::detail
