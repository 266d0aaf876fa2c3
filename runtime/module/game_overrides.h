// Host adjustments registered for a boot executable and applied once its image is loaded.
#pragma once

#include <cstdint>
#include <string>

class PS2Runtime;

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
