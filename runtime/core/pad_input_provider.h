#pragma once
// The runtime's view of the pads: a provider that the host installs, the neutral state and the guest's
// 32-byte pad block.

#include <cstddef>
#include <cstdint>

namespace qor_runtime {

struct PadInputState {
    uint8_t connected = 0;
    uint16_t buttons = 0xFFFF; // a clear bit is a pressed button
    uint8_t axes[4] = {0x80, 0x80, 0x80, 0x80};
    uint8_t pressure_valid = 0;
    uint8_t pressure[12] = {};
};
static_assert(offsetof(PadInputState, connected) == 0);
static_assert(offsetof(PadInputState, buttons) == 2);
static_assert(offsetof(PadInputState, axes) == 4);
static_assert(offsetof(PadInputState, pressure_valid) == 8);
static_assert(offsetof(PadInputState, pressure) == 9);

struct PadInputProvider {
    void* context = nullptr;
    uint32_t ports = 0;
    uint32_t slots[2] = {};
    void (*query)(void* context, int port, int slot, PadInputState* out) = nullptr;
    void (*set_vibration)(void* context, int port, int slot, uint8_t small, uint8_t large) = nullptr;
};

// The runtime's copy of the provider.
struct PadInputProviderSlot {
    PadInputProvider provider;
    bool enabled = false;
};

constexpr uint32_t kPadBlockBytes = 32;

void set_pad_input_provider(PadInputProviderSlot& slot, const PadInputProvider* record);
void pad_input_query(const PadInputProviderSlot& slot, int port, int pad_slot, PadInputState* out);
// Writes the guest pad block; 1 when the pad is connected, 0 otherwise (also when nothing is written).
int pad_read_block(const PadInputProviderSlot& slot, int port, int pad_slot, uint8_t* block,
                   uint32_t block_size);

} // namespace qor_runtime
