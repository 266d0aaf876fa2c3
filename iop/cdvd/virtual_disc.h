// An ISO 9660 volume made in memory from the disc folder, for games whose files lie in a host folder.
#pragma once

#include "iop/bridge/iop_host.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiro::iop {

constexpr uint32_t kDiscSectorSize = 2048;
constexpr uint32_t kVirtualDiscMinSectors = 32;
constexpr uint32_t kVirtualDiscFirstExtent = 20;
constexpr uint32_t kPathTableSector = 18;

struct VirtualDiscEntry {
    std::filesystem::path host_path;
    std::string iso_name;
    uint64_t parent = 0;
    bool is_directory = false;
    uint32_t first_sector = 0;
    uint32_t size = 0;
    uint32_t sector_count = 0;
    uint64_t file_handle = 0;
    std::vector<uint64_t> children;
};

// A name component as the lookups compare it: a numeric version suffix cut, ASCII upper case.
std::string normalise_disc_name(std::string_view name);
// The normalised components of a device-less path ("." and empty ones left out); none when one is "..".
std::optional<std::vector<std::string>> disc_path_components(std::string_view rest);

class VirtualDisc {
public:
    explicit VirtualDisc(IopHost& host) : host_(host) {}
    ~VirtualDisc() { clear(); }
    VirtualDisc(const VirtualDisc&) = delete;
    VirtualDisc& operator=(const VirtualDisc&) = delete;

    bool build_virtual_disc();
    bool read_virtual_disc_sector(uint32_t sector, uint8_t* out);
    const VirtualDiscEntry* find_virtual_disc_entry(std::string_view guestPath);
    // Closes every file and forgets the volume, so that the next use builds it again.
    void clear();

    uint32_t total_sectors() const { return total_sectors_; }
    const std::vector<VirtualDiscEntry>& entries() const { return entries_; }

private:
    using Sector = std::array<uint8_t, kDiscSectorSize>;
    void scan(uint64_t parent);
    void lay_out_directory(const VirtualDiscEntry& directory);
    void write_path_tables(uint8_t* descriptor);

    IopHost& host_;
    bool built_ = false;
    bool built_ok_ = false;
    uint32_t total_sectors_ = 0;
    std::vector<VirtualDiscEntry> entries_;
    std::vector<uint64_t> files_; // file entries in entry order, which is ascending sector order
    std::unordered_map<uint32_t, Sector> sectors_;
};

} // namespace kiro::iop
