#pragma once
// A CHD disc image (DVD or CD) mapped onto the disc's 2048-byte user sectors.
#include "setup/disc/chd/chd.h"
#include "setup/disc/chd/chd_read_ahead.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qor_setup {

class ChdImage {
public:
    ChdImage();
    ~ChdImage();
    ChdImage(const ChdImage&) = delete;
    ChdImage& operator=(const ChdImage&) = delete;

    qor_chd::ChdCoreFile callbacks{};
    std::ifstream file;
    uint64_t file_size = 0;
    // Set when the file itself could not be read, so that a drive error is told apart from a damaged hunk.
    std::atomic<bool> drive_failed{false};
    qor_chd::ChdFile* chd = nullptr;
    uint32_t hunk_bytes = 0;
    uint32_t frame_bytes = 2048;
    uint64_t first_byte = 0;
    uint64_t sector_count = 0;
    std::unique_ptr<qor_chd::ChdReadAhead> hunks; // released before the CHD it reads
    const uint8_t* cached = nullptr;
    int64_t cached_hunk = -1;
};

std::unique_ptr<ChdImage> make_chd_image();
bool open_chd_image(ChdImage& image, const std::filesystem::path& path, std::string& error);
bool read_chd_bytes(ChdImage& image, uint64_t offset, void* destination, uint64_t length, bool& out_of_range);
uint64_t chd_image_size(const ChdImage& image);

// The text after the first occurrence of `key` up to the next blank or the end; empty when missing.
std::string chd_metadata_value(const std::string& text, const std::string& key);

} // namespace qor_setup
