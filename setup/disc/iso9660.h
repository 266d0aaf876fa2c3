#pragma once
// The ISO 9660 file table of a disc image (primary volume descriptor only, 2048-byte sectors).
#include "setup/disc/disc_image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qor_setup {

struct IsoFileEntry {
    std::string path; // "DIR/SUB/NAME.EXT", names as stored on the disc
    uint64_t lba = 0;
    uint64_t size = 0;
};

// False also for a damaged tree: a malformed record, or a folder that names one of its own ancestors.
bool list_iso_files(DiscImage& image, std::vector<IsoFileEntry>& out);
// True when sector 16 holds the primary volume descriptor: the image is ISO 9660, however damaged its tree.
bool has_iso_primary_volume(DiscImage& image);
std::optional<IsoFileEntry> find_iso_file(const std::vector<IsoFileEntry>& list, const std::string& path);

// Files looked up by path without a walk of the whole tree: only the directories along each path are read
// (the root once), so a disc of many folders costs what its path does, and damage elsewhere is never met.
class IsoPathLookup {
public:
    explicit IsoPathLookup(DiscImage& image);
    // False when the image has no primary volume descriptor or its root directory cannot be read.
    bool ok() const { return ok_; }
    // "DIR/NAME.EXT", each name compared ignoring case; a file only, never a folder of that name.
    std::optional<IsoFileEntry> find(const std::string& path);

private:
    DiscImage& image_;
    bool ok_ = false;
    std::vector<uint8_t> root_;
};
bool read_iso_root_file(DiscImage& image, const std::string& name, uint64_t max_size, std::string& out);

bool equals_ignore_case(const std::string& a, const std::string& b);
std::string iso_name_from_record(const uint8_t* name, size_t length);
bool is_valid_iso_name(const std::string& name);

} // namespace qor_setup
