/*
 * Turns one compressed hunk into exactly the number of bytes asked for, through zlib, zstd, LZMA,
 * Huffman or FLAC. make_chd_codec picks the class by tag; the CD tags give a CdCodec, which makes
 * its inner codecs through the same function, sized for the sector part and the subcode part.
 * Codec objects keep library state and buffers from one call to the next, so one object serves one
 * call at a time. After a false result dest may be partly written.
 */
#include "setup/disc/chd/chd_codec.h"

#include "setup/disc/chd/cd_ecc.h"
#include "setup/disc/chd/chd_huffman.h"
#include "setup/disc/chd/flac_block.h"

#include <FLAC/stream_decoder.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <cstring>
#include <vector>

namespace qor_chd {
namespace {

class ZlibCodec final : public ChdCodec {
public:
    // Negative window bits select raw deflate, without zlib header or checksum.
    ZlibCodec() { ready_ = inflateInit2(&z_, -MAX_WBITS) == Z_OK; }
    ~ZlibCodec() override {
        if (ready_) inflateEnd(&z_);
    }
    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        // The reset keeps the allocated state between hunks and sets total_out back to zero, which
        // the length test below depends on.
        if (!ready_ || inflateReset(&z_) != Z_OK) return false;
        z_.next_in = const_cast<uint8_t*>(src);
        z_.avail_in = src_length;
        z_.next_out = dest;
        z_.avail_out = dest_length;
        const int rc = inflate(&z_, Z_FINISH);
        // The output count decides. Z_OK or Z_BUF_ERROR can come back when dest is full before the
        // end of the stream was seen, and a stream that ends early fails on total_out.
        return (rc == Z_STREAM_END || rc == Z_OK || rc == Z_BUF_ERROR) && z_.total_out == dest_length;
    }

private:
    z_stream z_{};
    bool ready_ = false;
};

class ZstdCodec final : public ChdCodec {
public:
    ZstdCodec() : context_(ZSTD_createDCtx()) {}
    ~ZstdCodec() override { ZSTD_freeDCtx(context_); }
    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        if (!context_) return false;
        const size_t rc = ZSTD_decompressDCtx(context_, dest, dest_length, src, src_length);
        return !ZSTD_isError(rc) && rc == dest_length;
    }

private:
    ZSTD_DCtx* context_;
};

// Raw LZMA without header or end mark; the writer's properties are lc 3, lp 0, pb 2 and a dictionary
// sized to the hunk, so any dictionary of at least the hunk size decodes it.
class LzmaCodec final : public ChdCodec {
public:
    explicit LzmaCodec(uint32_t hunk_bytes)
        : dictionary_(std::max<uint32_t>(hunk_bytes, LZMA_DICT_SIZE_MIN)) {}
    ~LzmaCodec() override { lzma_end(&stream_); }
    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        lzma_options_lzma options{};
        options.dict_size = dictionary_;
        options.lc = 3;
        options.lp = 0;
        options.pb = 2;
        options.ext_flags = 0;
        // Without an end mark in the data, the decoder has to be told the decompressed size.
        options.ext_size_low = dest_length;
        options.ext_size_high = 0;
        const lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
        // Each hunk is a stream of its own, so the decoder is set up anew; doing it on the same
        // stream_ lets liblzma reuse its memory.
        if (lzma_raw_decoder(&stream_, filters) != LZMA_OK) return false;
        stream_.next_in = src;
        stream_.avail_in = src_length;
        stream_.next_out = dest;
        stream_.avail_out = dest_length;
        const lzma_ret rc = lzma_code(&stream_, LZMA_FINISH);
        return (rc == LZMA_STREAM_END || rc == LZMA_OK) && stream_.avail_out == 0;
    }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
    uint32_t dictionary_;
};

class HuffmanCodec final : public ChdCodec {
public:
    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        BitReader bits(src, src_length);
        // The tree stands in front of the data in the same bit stream, and decode_bytes goes on at
        // the bit where the import stopped.
        if (!decoder_.import_tree_huffman(bits)) return false;
        decoder_.decode_bytes(bits, dest, dest_length);
        // Reads past the end give zero bits instead of failing, so input that was cut short shows
        // only here.
        return !bits.overflow();
    }

private:
    HuffmanDecoder decoder_{256, 16};
};

// 16-bit stereo FLAC; the first byte tells the byte order of the samples ('L' or 'B').
class FlacCodec final : public ChdCodec {
public:
    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        if (src_length < 1 || (src[0] != 'L' && src[0] != 'B')) return false;
        uint32_t used = 0;
        return decoder_.decode(src + 1, src_length - 1, dest, dest_length, src[0] == 'B', used);
    }

private:
    FlacBlockDecoder decoder_;
};

// CD hunks: the sector data and the subcode are compressed apart; a bit per frame marks sectors
// whose sync pattern and parity bytes were left out to be computed again.
class CdCodec final : public ChdCodec {
public:
    CdCodec(uint32_t base_tag, uint32_t subcode_tag, uint32_t hunk_bytes)
        : frames_(hunk_bytes / kCdFrameBytes) {
        // base_ stays null for FLAC: inside CD hunks the samples have no leading order byte, so
        // flac_decoder_ is called directly with big-endian order.
        if (base_tag != kCodecFlac) base_ = make_chd_codec(base_tag, frames_ * kCdSectorBytes);
        subcode_ = make_chd_codec(subcode_tag, frames_ * kCdSubcodeBytes);
        buffer_.resize(size_t(frames_) * kCdFrameBytes);
        flac_ = base_tag == kCodecFlac;
    }

    bool decompress(const uint8_t* src, uint32_t src_length, uint8_t* dest, uint32_t dest_length) override {
        // A hunk size that is not a whole number of 2448-byte frames differs from this product and
        // is refused here.
        if (dest_length != frames_ * kCdFrameBytes || frames_ == 0 || !subcode_) return false;
        const uint32_t sector_bytes = frames_ * kCdSectorBytes;
        const uint32_t subcode_bytes = frames_ * kCdSubcodeBytes;
        uint8_t* sectors = buffer_.data();
        uint8_t* subcode = buffer_.data() + sector_bytes;
        const uint8_t* ecc_bits = nullptr;
        if (flac_) {
            uint32_t used = 0;
            // No length is stored for the FLAC part; the decoder reports in used how much it took,
            // and the subcode starts right there.
            if (!flac_decoder_.decode(src, src_length, sectors, sector_bytes, true, used)) return false;
            if (!subcode_->decompress(src + used, src_length - used, subcode, subcode_bytes)) return false;
        } else {
            // The hunk starts with the frame bits and the big-endian length of the sector data.
            // With 8 frames (19584 bytes) that takes 1 + 2 = 3 bytes, with 27 frames (66096 bytes)
            // 4 + 3 = 7.
            const uint32_t ecc_bytes = (frames_ + 7) / 8;
            const uint32_t length_bytes = dest_length < 65536 ? 2 : 3;
            const uint32_t header_bytes = ecc_bytes + length_bytes;
            if (src_length < header_bytes || !base_) return false;
            uint32_t base_length = (uint32_t(src[ecc_bytes]) << 8) | src[ecc_bytes + 1];
            if (length_bytes > 2) base_length = (base_length << 8) | src[ecc_bytes + 2];
            // Also keeps the subcode length passed below from wrapping around.
            if (base_length > src_length - header_bytes) return false;
            if (!base_->decompress(src + header_bytes, base_length, sectors, sector_bytes)) return false;
            if (!subcode_->decompress(src + header_bytes + base_length,
                                      src_length - header_bytes - base_length, subcode, subcode_bytes))
                return false;
            ecc_bits = src;
        }
        // Interleaves the two parts again, 2352 sector bytes followed by 96 subcode bytes per
        // frame. The mark of frame 10 is bit 2 of ecc_bits[1].
        for (uint32_t frame = 0; frame < frames_; frame++) {
            uint8_t* sector = dest + size_t(frame) * kCdFrameBytes;
            std::memcpy(sector, sectors + size_t(frame) * kCdSectorBytes, kCdSectorBytes);
            std::memcpy(sector + kCdSectorBytes, subcode + size_t(frame) * kCdSubcodeBytes, kCdSubcodeBytes);
            if (ecc_bits && (ecc_bits[frame / 8] & (1u << (frame % 8)))) {
                // The parity step reads the mode from byte 15 of the decompressed sector, which
                // the 12 sync bytes leave alone.
                std::memcpy(sector, kCdSyncHeader, sizeof kCdSyncHeader);
                cd_ecc_generate(sector);
            }
        }
        return true;
    }

private:
    uint32_t frames_;
    bool flac_ = false;
    std::unique_ptr<ChdCodec> base_;
    std::unique_ptr<ChdCodec> subcode_;
    FlacBlockDecoder flac_decoder_;
    std::vector<uint8_t> buffer_;
};

} // namespace

std::unique_ptr<ChdCodec> make_chd_codec(uint32_t tag, uint32_t hunk_bytes) {
    switch (tag) {
    case kCodecZlib:
        return std::make_unique<ZlibCodec>();
    case kCodecZstd:
        return std::make_unique<ZstdCodec>();
    case kCodecLzma:
        return std::make_unique<LzmaCodec>(hunk_bytes);
    case kCodecHuffman:
        return std::make_unique<HuffmanCodec>();
    case kCodecFlac:
        return std::make_unique<FlacCodec>();
    case kCodecCdZlib:
        return std::make_unique<CdCodec>(kCodecZlib, kCodecZlib, hunk_bytes);
    case kCodecCdLzma:
        return std::make_unique<CdCodec>(kCodecLzma, kCodecZlib, hunk_bytes);
    case kCodecCdFlac:
        return std::make_unique<CdCodec>(kCodecFlac, kCodecZlib, hunk_bytes);
    case kCodecCdZstd:
        return std::make_unique<CdCodec>(kCodecZstd, kCodecZstd, hunk_bytes);
    default:
        return nullptr;
    }
}

} // namespace qor_chd
