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
uint32_t sif_get_sub_register(uint32_t reg);
uint32_t sif_set_sub_register(uint32_t reg, uint32_t value);
// Sets the command buffer (or the system one) and returns the address it had.
uint32_t sif_exchange_cmd_buffer(bool system, uint32_t address);
uint32_t sif_cmd_buffer();
void sif_remove_cmd_handler(uint32_t id);

namespace ps2_stubs {
// Copies a command packet from the IOP side into guest memory and queues the game's handler for it.
bool dispatchSifCommand(uint8_t* rdram, PS2Runtime* runtime, uint32_t commandId, const void* packet,
                        size_t size);
} // namespace ps2_stubs
