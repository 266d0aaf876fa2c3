#pragma once
// The boot program that a disc's SYSTEM.CNF names, and the disc serial made from it.
#include "setup/disc/disc_image.h"
#include "setup/disc/iso9660.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

inline constexpr const char* kGameBootName = "QRVX_318.04";
inline constexpr const char* kGameSerial = "QRVX-31804";
inline constexpr uint64_t kMaxSystemCnfBytes = 4096;

std::string parse_boot2_name(const std::string& text);
bool image_boots_game(const std::filesystem::path& path);
std::string read_boot_serial(DiscImage& image, const std::vector<IsoFileEntry>& files);

} // namespace qor_setup
