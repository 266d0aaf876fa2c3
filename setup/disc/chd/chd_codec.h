#pragma once
// Decompressors of CHD hunks, chosen by the four-letter codec tag of the header.
#include <cstdint>
#include <memory>

namespace qor_chd {

class ChdCodec {
public:
    virtual ~ChdCodec() = default;
    // Fills exactly `dest_length` bytes from `src_length` compressed bytes; false on any mismatch.
    virtual bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) = 0;
};

// Null for a tag this reader does not know. `hunk_bytes` is the size of one decompressed hunk.
std::unique_ptr<ChdCodec> make_chd_codec(uint32_t tag, uint32_t hunk_bytes);

inline constexpr uint32_t codec_tag(const char (&t)[5]) {
    return (uint32_t(uint8_t(t[0])) << 24) | (uint32_t(uint8_t(t[1])) << 16) |
           (uint32_t(uint8_t(t[2])) << 8) | uint8_t(t[3]);
}
inline constexpr uint32_t kCodecZlib = codec_tag("zlib");
inline constexpr uint32_t kCodecZstd = codec_tag("zstd");
inline constexpr uint32_t kCodecLzma = codec_tag("lzma");
inline constexpr uint32_t kCodecHuffman = codec_tag("huff");
inline constexpr uint32_t kCodecFlac = codec_tag("flac");
inline constexpr uint32_t kCodecCdZlib = codec_tag("cdzl");
inline constexpr uint32_t kCodecCdLzma = codec_tag("cdlz");
inline constexpr uint32_t kCodecCdFlac = codec_tag("cdfl");
inline constexpr uint32_t kCodecCdZstd = codec_tag("cdzs");

} // namespace qor_chd
