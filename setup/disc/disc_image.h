#pragma once
// One opened disc image (plain file, zip member, gzip file or CHD) read as the disc's 2048-byte user sectors.
#include "setup/disc/disc_file.h"

#include <zlib.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace qor_setup {

class ChdImage;

inline constexpr uint64_t kDiscSectorBytes = 2048;
inline constexpr size_t kCompressedPieceBytes = 65536;

enum DiscImageKind : uint32_t {
    kDiscPlain = 0,
    kDiscZipStored = 1,
    kDiscGzip = 2,
    kDiscZipDeflated = 3,
    kDiscChd = 4,
};

enum DiscReadError : int32_t {
    kReadOk = 0,
    kReadOutside = 1, // outside the data, short read, stream ended early
    kReadIo = 2,      // input/output error, or decompression could not restart
    kReadCorrupt = 3, // inflate error, zip CRC-32 or size mismatch, CHD hunk not readable
};

struct DiscImage {
    DiscImage();
    ~DiscImage();
    DiscImage(const DiscImage&) = delete;
    DiscImage& operator=(const DiscImage&) = delete;

    DiscFile file;
    uint64_t size = 0;
    uint64_t data_offset = 0;
    uint64_t data_length = 0;
    uint64_t produced = 0;
    uint64_t consumed = 0;
    uint32_t kind = kDiscPlain;
    int32_t last_error = kReadOk;
    std::string zip_reason;
    uint64_t restarts = 0;
    uint64_t expected_size = 0;
    uint32_t expected_crc = 0;
    uint32_t running_crc = 0;
    z_stream inflate_state{};
    bool inflate_ready = false;
    bool stream_end = false;
    bool size_known = true;
    std::unique_ptr<std::array<uint8_t, kCompressedPieceBytes>> input_buffer;
    std::unique_ptr<ChdImage> chd;
};

bool open_disc_image(DiscImage& image, const std::filesystem::path& path, std::string& error);
bool read_disc_bytes(DiscImage& image, uint64_t offset, void* destination, uint64_t length);
uint64_t disc_image_size(const DiscImage& image);

// Compressed streams (gzip files and deflated zip members) and the check of stored members.
bool open_zip_member(DiscImage& image, std::string& error);
bool restart_decompression(DiscImage& image, std::string& error);
bool inflate_bytes(DiscImage& image, uint8_t* destination, uint64_t length, bool allow_short);
// Reads what was never read of a compressed stream or a stored member, so that its CRC-32 is checked.
bool drain_compressed_stream(DiscImage& image);
// A stored member's CRC-32 over the reads that continue its checked prefix (`produced`); false when the whole
// member has been checked and its CRC-32 differs.
bool follow_stored_crc(DiscImage& image, uint64_t offset, const uint8_t* data, uint64_t length);

} // namespace qor_setup
