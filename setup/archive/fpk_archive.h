#pragma once
// The game's FPK archive (MODULES/1000.FPK): its directory and its entries, stored or LZ-compressed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

struct FpkEntry {
    std::string name;
    uint32_t offset = 0;
    uint32_t stored_size = 0;
    uint32_t size = 0;
};

struct FpkArchive {
    bool big_endian = false;
    std::vector<FpkEntry> entries;
};

// False, leaving the record as it was, when the bytes are not an FPK archive.
bool parse_fpk_directory(const std::vector<uint8_t>& archive, FpkArchive& out);
// False when the entry does not come out at its listed size: data cut off by the archive's end, or a
// compressed stream that is broken or ends early.
bool fpk_extract_entry(const std::vector<uint8_t>& archive, const FpkEntry& entry, std::vector<uint8_t>& out);
// The LZ decoder alone; an output that reaches the expected size is cut to it.
bool fpk_lz_decompress(const uint8_t* data, size_t length, uint32_t expected, std::vector<uint8_t>& out);

} // namespace qor_setup
