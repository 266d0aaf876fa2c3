/*
 * Applies GS register writes to the shared record, reaching its plain uint64_t slots through
 * atomic_ref so that another thread can use them meanwhile.
 */
#include "runtime/gscpu/gs_privileged_slots.h"

#include "common/GsFacts.h"

#include <atomic>

void gs_privileged_record_write(uint64_t* m, uint32_t address, uint64_t value) {
    auto store = [m](uint32_t i, uint64_t v) {
        std::atomic_ref<uint64_t>(m[i]).store(v, std::memory_order_relaxed);
    };
    switch (address) {
    case 0x59:
        store(kGsDispfb1, value);
        break;
    case 0x5A:
        store(kGsDisplay1, value);
        break;
    case 0x5B:
        store(kGsDispfb2, value);
        break;
    case 0x5C:
        store(kGsDisplay2, value);
        break;
    case 0x5F:
        store(kGsBgcolor, value);
        break;
    case gs_reg(GsRegister::SIGNAL):
    case gs_reg(GsRegister::LABEL): {
        const uint64_t mask = value >> 32;
        const int shift = address == gs_reg(GsRegister::SIGNAL) ? 0 : 32;
        std::atomic_ref<uint64_t> sl(m[kGsSiglblid]);
        const uint64_t old = sl.load();
        // Only ID bits set in the mask change. With an old ID of 0xABCD0000, a value of
        // 0x0000FFFF00001234 has mask 0xFFFF and gives 0xABCD1234.
        const uint64_t word = (((old >> shift) & 0xFFFFFFFF) & ~mask) | (value & mask & 0xFFFFFFFF);
        sl.store((old & ~(0xFFFFFFFFull << shift)) | (word << shift));
        // Raised after the ID is stored, so code that sees the CSR bit finds the new ID.
        if (address == gs_reg(GsRegister::SIGNAL)) std::atomic_ref<uint64_t>(m[kGsCsr]).fetch_or(1);
        break;
    }
    case gs_reg(GsRegister::FINISH):
        std::atomic_ref<uint64_t>(m[kGsCsr]).fetch_or(2);
        break;
    default:
        break;
    }
}
