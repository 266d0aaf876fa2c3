#pragma once
// Decoder of the header-less 16-bit stereo FLAC blocks inside CHD hunks.
#include <cstdint>

#include <FLAC/stream_decoder.h>

namespace qor_chd {

class FlacBlockDecoder {
public:
    FlacBlockDecoder();
    ~FlacBlockDecoder();
    FlacBlockDecoder(const FlacBlockDecoder&) = delete;
    FlacBlockDecoder& operator=(const FlacBlockDecoder&) = delete;

    // Decodes `dest_length` bytes of interleaved samples, big- or little-endian; `used` receives the
    // count of source bytes that the frames took.
    bool decode(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length, bool big_endian,
                uint32_t& used);

    // Internal state of one decode, visible to the decoder's callbacks.
    struct Run {
        const uint8_t* header = nullptr;
        uint32_t header_length = 0;
        const uint8_t* src = nullptr;
        uint32_t src_length = 0;
        uint64_t position = 0; // in the header followed by the source
        uint8_t* dest = nullptr;
        uint32_t samples_wanted = 0;
        uint32_t samples_done = 0;
        bool big_endian = false;
        bool failed = false;
    };

private:
    FLAC__StreamDecoder* decoder_;
    Run run_;
};

} // namespace qor_chd
