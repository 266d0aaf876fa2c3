/*
 * Finds a file or folder on an ISO 9660 disc by walking down from the root directory, one path
 * component at a time. find_disc_volume_entry checks the volume descriptor and takes the root's
 * record from it, and find_child then scans each directory through the caller's sector reader.
 * Nothing is kept between calls, so every lookup reads the disc again. A failed read or a damaged
 * record met on the way gives the same empty result as a missing name.
 */
#include "iop/cdvd/disc_volume_search.h"

#include "iop/cdvd/virtual_disc.h"

#include <cstring>
#include <vector>

namespace kiro::iop {
namespace {

// A directory larger than this is damage, not a folder of a game.
constexpr uint32_t kMaxDirectorySectors = 4096;

uint32_t le32(const uint8_t* at) {
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The caller must have made sure that the record and its name lie within the sector. ISO 9660
// stores the sector and the size in both byte orders, little-endian first, so le32 reads the first
// half of each.
DiscVolumeEntry entry_from_record(const uint8_t* record) {
    DiscVolumeEntry entry;
    entry.first_sector = le32(record + 2);
    entry.size = le32(record + 10);
    entry.is_directory = (record[25] & 2) != 0;
    entry.name.assign(reinterpret_cast<const char*>(record + 33), record[32]);
    return entry;
}

// Applied to both the recorded and the wanted name, so the two are compared in one form. A name
// that is only a dot is kept.
std::string comparable(std::string_view recorded) {
    std::string name = normalise_disc_name(recorded);
    // Names without an extension are recorded with a dot before the version.
    if (name.size() > 1 && name.back() == '.') name.pop_back();
    return name;
}

std::optional<DiscVolumeEntry> find_child(const DiscSectorReader& read, const DiscVolumeEntry& directory,
                                          const std::string& wanted) {
    // Rounded up to whole sectors: a directory one byte larger than a sector takes 2.
    const uint32_t sectors = (directory.size + kDiscSectorSize - 1) / kDiscSectorSize;
    if (sectors > kMaxDirectorySectors) return std::nullopt;
    uint8_t sector[kDiscSectorSize];
    for (uint32_t i = 0; i < sectors; ++i) {
        if (!read(directory.first_sector + i, sector)) return std::nullopt;
        const uint32_t end = std::min<uint32_t>(kDiscSectorSize, directory.size - i * kDiscSectorSize);
        // A record has 33 fixed bytes and at least one byte of name, so fewer than 34 bytes cannot
        // hold another.
        for (uint32_t offset = 0; offset + 34 <= end;) {
            const uint8_t length = sector[offset];
            if (length == 0) break; // the rest of this sector is padding
            // These checks keep the name inside its record and the record inside the sector, and a
            // length of at least 34 makes sure that the loop moves on.
            if (length < 34 || offset + length > end || 33u + sector[offset + 32] > length) return std::nullopt;
            const uint8_t nameLength = sector[offset + 32];
            const uint8_t first = sector[offset + 33];
            // One-byte names of 0 and 1 are the directory's entries for itself and its parent, not
            // real children.
            if (!(nameLength == 1 && (first == 0 || first == 1))) {
                DiscVolumeEntry entry = entry_from_record(sector + offset);
                if (comparable(entry.name) == wanted) return entry;
            }
            offset += length;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DiscVolumeEntry> find_disc_volume_entry(const DiscSectorReader& read, std::string_view rest) {
    uint8_t descriptor[kDiscSectorSize];
    // ISO 9660 volume descriptors begin at sector 16; type 1 is the primary one.
    if (!read(16, descriptor) || descriptor[0] != 1 || std::memcmp(descriptor + 1, "CD001", 5) != 0)
        return std::nullopt;
    // The root directory's record is embedded in the descriptor at byte 156. Its name is a single
    // zero byte, so it is cleared below.
    DiscVolumeEntry current = entry_from_record(descriptor + 156);
    current.is_directory = true;
    current.name.clear();
    const auto components = disc_path_components(rest);
    if (!components) return std::nullopt;
    // With no components the loop does not run and the root itself is the result.
    for (const std::string& wanted : *components) {
        // A file in the middle of a path ends the search, as nothing can lie below it.
        if (!current.is_directory) return std::nullopt;
        std::optional<DiscVolumeEntry> child = find_child(read, current, comparable(wanted));
        if (!child) return std::nullopt;
        current = std::move(*child);
    }
    return current;
}

} // namespace kiro::iop
