// The in-memory rom0: device: named read-only files, a default ROMVER, and the profiles that may replace them.
#pragma once

#include "iop/host_files/fnv1a_hash.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiro::iop {

// The console ROM's version record when no profile replaces it.
inline constexpr std::string_view kDefaultRomVersion = "0200AC20040614";

struct RomImage {
    std::unordered_map<std::string, std::vector<uint8_t>, Fnv1aStringHash> files;
};

struct RomProfile {
    std::string id;
    std::string group;
    std::string executableName; // empty: any
    uint32_t entryPoint = 0;    // 0: any
    uint32_t executableCrc32 = 0; // 0: any
    std::map<std::string, std::vector<uint8_t>> files;
};

struct RomProfileRequest {
    std::string executableName;
    uint32_t entryPoint = 0;
    uint32_t executableCrc32 = 0;
};

std::string normalize_rom_name(std::string_view name);
void rom_image_init(RomImage& image);
bool select_rom_profile(RomImage& image, const RomProfileRequest& request, std::string* error = nullptr);
bool rom_file_read(const RomImage& image, std::string_view name, std::vector<uint8_t>& out);
bool rom_file_size(const RomImage& image, std::string_view name, uint64_t& size);

// The process-wide profile table; empty unless something registers one.
void register_rom_profile(RomProfile profile);
void clear_rom_profiles();

} // namespace kiro::iop
