// The process-wide SIF state: register tables and the EE-side SIF command handlers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>

class PS2Runtime;

std::mutex& sif_mutex();
// Resets the SIF tables; the caller holds sif_mutex().
void sif_reset_registers();
void sif_reset_registers_locked();
// Register reads and writes under the SIF mutex; a write returns the previous value (0 when none).
uint32_t sif_get_register(uint32_t reg);
uint32_t sif_set_register(uint32_t reg, uint32_t value);

namespace ps2_stubs {
// Copies a command packet from the IOP side into guest memory and queues the game's handler for it.
bool dispatchSifCommand(uint8_t* rdram, PS2Runtime* runtime, uint32_t commandId, const void* packet,
                        size_t size);
} // namespace ps2_stubs
