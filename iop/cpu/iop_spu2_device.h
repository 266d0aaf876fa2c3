// Entry points of the sound processor as the IOP sees it; installed process-wide by the SPU2 binding.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiro::iop {

struct IopSpu2Device {
    void* context;
    void (*write16)(void* context, uint32_t address, uint16_t value);
    uint16_t (*read16)(void* context, uint32_t address);
    void (*dmaWrite)(void* context, uint32_t core, const uint8_t* source, uint32_t bytes);
    void (*dmaRead)(void* context, uint32_t core, uint8_t* destination, uint32_t bytes);
    void (*advance)(void* context, uint64_t cycles);
    int (*pollEvent)(void* context, int32_t* kind, uint64_t* value);
    void (*reset)(void* context);
    void (*threadBegin)(void* context);
    void (*threadEnd)(void* context);
    uint64_t interval;
};

static_assert(offsetof(IopSpu2Device, write16) == 8);
static_assert(offsetof(IopSpu2Device, pollEvent) == 48);
static_assert(offsetof(IopSpu2Device, interval) == 80);
static_assert(sizeof(IopSpu2Device) == 88);

// Event kinds of pollEvent.
constexpr int32_t kSpu2EventInterrupt = 1;
constexpr int32_t kSpu2EventDmaCore0 = 4;
constexpr int32_t kSpu2EventDmaCore1 = 7;

// Copies the table when write16..pollEvent are all present; anything else uninstalls the device.
void set_iop_spu2_device(const IopSpu2Device* table);
const IopSpu2Device* get_iop_spu2_device();

} // namespace kiro::iop
