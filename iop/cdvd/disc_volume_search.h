// A path looked up in the ISO 9660 directories of a volume read sector by sector.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kiro::iop {

struct DiscVolumeEntry {
    uint32_t first_sector = 0;
    uint32_t size = 0;
    bool is_directory = false;
    std::string name; // as recorded
};

using DiscSectorReader = std::function<bool(uint32_t sector, uint8_t* out)>;

// `rest` is a device-less path with "/" separators; components compare without version suffix and case.
std::optional<DiscVolumeEntry> find_disc_volume_entry(const DiscSectorReader& read, std::string_view rest);

} // namespace kiro::iop
