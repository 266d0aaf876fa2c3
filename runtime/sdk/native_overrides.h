// Host adjustments registered for a boot executable and applied once its image is loaded, and the
// binding of guest addresses to host handlers by SDK function name.
#pragma once

#include <cstdint>
#include <string>

class PS2Runtime;
struct R5900Context;

struct GameOverrideDescriptor {
    const char* name;     // shown in the log; null or empty shows as "unnamed"
    const char* elf_name; // boot executable file name; null or empty matches every executable
    uint32_t entry;       // 0 matches every entry point
    uint32_t crc;         // 0 matches every executable
    void (*apply)(PS2Runtime* runtime);
};

void add_game_override(const GameOverrideDescriptor& descriptor);
void apply_game_overrides(PS2Runtime* runtime, const std::string& elfPath, uint32_t entry, uint32_t crc,
                          bool crcValid);
bool bind_handler_by_name(PS2Runtime* runtime, uint32_t address, const std::string& name);
// Runs, for the guest function at address, the host handler of that SDK or kernel name (the translated
// code's call for functions named like one). False when the host has no handler of that name (with a line
// on stderr) or only its unimplemented stub: the guest function's own code then runs.
bool run_handler_by_name(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t address,
                         const char* name);
