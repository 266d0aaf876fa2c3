// CHD container: header, hunk map, metadata chain and hunk reads.
#include "setup/disc/chd/chd.h"

#include "setup/disc/chd/byte_order.h"
#include "setup/disc/chd/cd_ecc.h"
#include "setup/disc/chd/chd_codec.h"
#include "setup/disc/chd/chd_crc16.h"
#include "setup/disc/chd/chd_huffman.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace qor_chd {

using qor_setup::load_be16;
using qor_setup::load_be24;
using qor_setup::load_be32;
using qor_setup::load_be48;
using qor_setup::load_be64;
using qor_setup::range_fits;

namespace {

constexpr uint32_t kV3HeaderBytes = 120;
constexpr uint32_t kV4HeaderBytes = 108;
constexpr uint32_t kV5HeaderBytes = 124;
constexpr uint32_t kV5EntryBytes = 12;
constexpr uint32_t kV34EntryBytes = 16;
constexpr uint32_t kMetadataHeaderBytes = 16;
constexpr uint32_t kMaxMetadataEntries = 65536;
// Bounds the recursion through hunks that copy other hunks, so a ring of copies ends in an error.
constexpr int kMaxSelfDepth = 8;
constexpr uint32_t kMaxHunks = 1u << 24;
// The copy cache takes about 1 MiB per decoder, but holds at least one hunk and at most
// kMaxCopiedHunks.
constexpr size_t kCopiedBytes = 1 << 20;
constexpr size_t kMaxCopiedHunks = 64;

// Hunk types of the v5 map.
enum : uint8_t {
    // Types 0 to 3 are also the index of the codec in ChdDecoder::codecs. Types from kV5RleSmall
    // on occur only in the packed map; decode_v5_map replaces them, so the map in memory holds 0
    // to kV5Parent.
    kV5Type0 = 0,
    kV5Type3 = 3,
    kV5None = 4,
    kV5Self = 5,
    kV5Parent = 6,
    kV5RleSmall = 7,
    kV5RleLarge = 8,
    kV5Self0 = 9,
    kV5Self1 = 10,
    kV5ParentSelf = 11,
    kV5Parent0 = 12,
    kV5Parent1 = 13,
};

// Hunk types of the v3 and v4 map.
enum : uint8_t {
    kV34Compressed = 1,
    kV34Uncompressed = 2,
    kV34Mini = 3,
    kV34SelfHunk = 4,
    kV34ParentHunk = 5,
};
constexpr uint8_t kV34NoCrc = 0x20;

bool all_zero(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (p[i]) return false;
    return true;
}

} // namespace

// Working state for reading hunks of one handle. Nothing in it is locked, so two threads must not
// use the same decoder at once, and its cached hunks are only valid for the handle it was made
// for.
struct ChdDecoder {
    std::unique_ptr<ChdCodec> codecs[4];
    std::vector<uint8_t> compressed;
    // File bytes of several hunks read in one go; span_length 0 when each hunk reads its own.
    std::vector<uint8_t> span;
    // File offset of span[0]. The vector is not shrunk, so span_length and not span.size() tells
    // how many bytes are valid.
    uint64_t span_offset = 0;
    uint64_t span_length = 0;
    // Hunks that others copy, a bounded number: images repeat a few hunks many times.
    std::vector<int64_t> copied_hunks;
    // Slot i starts at i * hunkbytes and holds the hunk whose number is in copied_hunks[i]; -1
    // marks an empty slot.
    std::vector<uint8_t> copied_bytes;
    // Counts the copies stored so far; modulo the number of slots it names the oldest one, which
    // is overwritten next.
    size_t next_copy = 0;
};

// An open image. After opening, the header and map are only read, which lets several decoders work
// on one handle; file_lock and parent_lock cover what they still share.
struct ChdFile {
    ChdCoreFile* file = nullptr;
    uint64_t file_size = 0;
    ChdHeader header;
    bool usable = false;         // the hunk size allows reads
    bool compressed_map = false; // v5 with codecs
    std::vector<uint8_t> map;    // v5: 12 or 4 bytes per hunk; v3/v4: 16 bytes per hunk
    ChdDecoder own; // chd_read's
    std::mutex file_lock;
    // The CHD this one takes hunks from; owned by the caller, read through its own decoder one hunk at a time.
    ChdFile* parent = nullptr;
    // Held for a whole read from the parent, since parent_hunk and the parent's own decoder serve
    // one read at a time.
    std::mutex parent_lock;
    std::vector<uint8_t> parent_hunk;

    // All reads of the file go through here. A range outside file_size fails before any seek, and
    // a short read counts as a failure.
    bool read_at(uint64_t offset, void* destination, uint64_t length) {
        if (!range_fits(file_size, offset, length)) return false;
        if (length == 0) return true;
        // Seek and read have to stay together under the lock, or another thread could move the
        // file position between them.
        std::lock_guard lock(file_lock);
        if (file->fseek(file, int64_t(offset), 0) != 0) return false;
        return file->fread(destination, 1, size_t(length), file) == length;
    }
};

namespace {

// Field offsets are those of the 124-byte v5 header, big-endian throughout. The caller has already
// read that many bytes.
ChdError parse_v5_header(ChdFile& chd, const uint8_t* raw) {
    ChdHeader& h = chd.header;
    for (int i = 0; i < 4; i++)
        h.compression[i] = load_be32(raw + 16 + 4 * i);
    h.logicalbytes = load_be64(raw + 32);
    h.mapoffset = load_be64(raw + 40);
    h.metaoffset = load_be64(raw + 48);
    h.hunkbytes = load_be32(raw + 56);
    h.unitbytes = load_be32(raw + 60);
    std::memcpy(h.rawsha1, raw + 64, 20);
    std::memcpy(h.sha1, raw + 84, 20);
    std::memcpy(h.parentsha1, raw + 104, 20);
    // Avoids dividing by zero. The header still counts as readable, but totalhunks stays 0 and the
    // open marks the handle as not usable.
    if (h.hunkbytes == 0) return CHDERR_NONE;
    // Rounds up, so a partly filled last hunk counts: 5000 logical bytes in hunks of 2048 give 3.
    const uint64_t hunks = (h.logicalbytes + h.hunkbytes - 1) / h.hunkbytes;
    if (hunks > UINT32_MAX) return CHDERR_INVALID_DATA;
    h.totalhunks = uint32_t(hunks);
    if (h.unitbytes != 0) h.unitcount = (h.logicalbytes + h.unitbytes - 1) / h.unitbytes;
    return CHDERR_NONE;
}

// Versions 3 and 4 share the fields up to offset 44 and differ after that. Neither stores a unit
// size; chd_open_core_file derives it, so a header from chd_read_header has unitbytes 0.
ChdError parse_v34_header(ChdFile& chd, const uint8_t* raw) {
    ChdHeader& h = chd.header;
    h.flags = load_be32(raw + 16);
    h.compression[0] = load_be32(raw + 20);
    h.totalhunks = load_be32(raw + 24);
    h.logicalbytes = load_be64(raw + 28);
    h.metaoffset = load_be64(raw + 36);
    if (h.version == 3) {
        h.hunkbytes = load_be32(raw + 76);
        std::memcpy(h.sha1, raw + 80, 20);
        std::memcpy(h.parentsha1, raw + 100, 20);
    } else {
        h.hunkbytes = load_be32(raw + 44);
        std::memcpy(h.sha1, raw + 48, 20);
        std::memcpy(h.parentsha1, raw + 68, 20);
        std::memcpy(h.rawsha1, raw + 88, 20);
    }
    // These versions have no map offset field; the map follows the header directly.
    h.mapoffset = h.length;
    // Values 1 and 2 are both read with zlib, see make_codecs.
    if (h.compression[0] > 2) return CHDERR_UNSUPPORTED_FORMAT;
    return CHDERR_NONE;
}

// The compressed v5 map: hunk types coded by a 16-symbol Huffman tree, then per hunk its length,
// offset and CRC in the field widths the map header gives.
ChdError decode_v5_map(ChdFile& chd) {
    const ChdHeader& h = chd.header;
    uint8_t raw[16];
    if (!chd.read_at(h.mapoffset, raw, sizeof raw)) return CHDERR_READ_ERROR;
    const uint32_t length = load_be32(raw);
    uint64_t offset = load_be48(raw + 4);
    const uint16_t map_crc = load_be16(raw + 10);
    const int length_bits = raw[12];
    const int self_bits = raw[13];
    const int parent_bits = raw[14];
    // BitReader::read delivers at most 32 bits at once.
    if (length_bits > 32 || self_bits > 32 || parent_bits > 32) return CHDERR_INVALID_DATA;
    // A run-length code of three codes covers at most 273 hunks, so a short map cannot claim a huge disc;
    // the map in memory stays below 16M hunks (32 GiB of 2 KiB hunks).
    if (uint64_t(h.totalhunks) > (uint64_t(length) + 1) * 8 * 91 || h.totalhunks > kMaxHunks)
        return CHDERR_INVALID_DATA;
    // Checked before the allocation, so a damaged length cannot ask for more memory than the file
    // has bytes.
    if (!range_fits(chd.file_size, h.mapoffset + 16, length)) return CHDERR_INVALID_FILE;
    std::vector<uint8_t> packed(length);
    if (!chd.read_at(h.mapoffset + 16, packed.data(), length)) return CHDERR_READ_ERROR;

    BitReader bits(packed.data(), length);
    HuffmanDecoder decoder(16, 8);
    if (!decoder.import_tree_rle(bits)) return CHDERR_DECOMPRESSION_ERROR;
    chd.map.assign(size_t(h.totalhunks) * kV5EntryBytes, 0);
    // A repeat code before any real type repeats type 0.
    uint8_t last = 0;
    uint32_t repeat = 0;
    for (uint32_t hunk = 0; hunk < h.totalhunks; hunk++) {
        uint8_t* entry = &chd.map[size_t(hunk) * kV5EntryBytes];
        if (repeat > 0) {
            entry[0] = last;
            repeat--;
            continue;
        }
        const uint32_t value = decoder.decode_one(bits);
        // The current hunk takes the last type too, and repeat counts the ones after it. A small
        // code followed by 5 gives repeat = 7, so 8 hunks in all.
        if (value == kV5RleSmall) {
            entry[0] = last;
            repeat = 2 + decoder.decode_one(bits);
        } else if (value == kV5RleLarge) {
            entry[0] = last;
            // The count comes as two 4-bit digits, high digit first: 1 and 2 give 2 + 16 + 16 + 2
            // = 36 further hunks.
            repeat = 2 + 16 + (decoder.decode_one(bits) << 4);
            repeat += decoder.decode_one(bits);
        } else {
            entry[0] = last = uint8_t(value);
        }
    }
    // The types came first for all hunks; their fields follow in hunk order in the same bit
    // stream. So this second pass must read exactly the bits each type has, or all later entries
    // shift.
    uint64_t last_self = 0;
    uint64_t last_parent = 0;
    const uint64_t units_per_hunk = h.unitbytes ? h.hunkbytes / h.unitbytes : 0;
    for (uint32_t hunk = 0; hunk < h.totalhunks; hunk++) {
        uint8_t* entry = &chd.map[size_t(hunk) * kV5EntryBytes];
        uint8_t type = entry[0];
        // Compressed and stored hunks lie one after another in the file, so only lengths are
        // coded. Starting at 1000, lengths 300 and 200 give offsets 1000 and 1300, and the next
        // such hunk starts at 1500.
        uint64_t entry_offset = offset;
        uint32_t entry_length = 0;
        uint16_t crc = 0;
        switch (type) {
        case 0:
        case 1:
        case 2:
        case 3:
            entry_length = bits.read(length_bits);
            crc = uint16_t(bits.read(16));
            offset += entry_length;
            break;
        case kV5None:
            entry_length = h.hunkbytes;
            crc = uint16_t(bits.read(16));
            offset += entry_length;
            break;
        // For copies the offset field holds a hunk number, not a file position, and the running
        // file offset does not move.
        case kV5Self:
            last_self = entry_offset = bits.read(self_bits);
            break;
        case kV5Parent:
            entry_offset = bits.read(parent_bits);
            last_parent = entry_offset;
            break;
        // The hunk after the one copied last, for runs of copies. The shared code below then
        // stores it as a plain kV5Self.
        case kV5Self1:
            last_self++;
            [[fallthrough]];
        case kV5Self0:
            type = kV5Self;
            entry_offset = last_self;
            break;
        // Same position in the parent as in this image, counted in units: hunk 10 of 4096 bytes
        // with 2048-byte units gives 20.
        case kV5ParentSelf:
            type = kV5Parent;
            last_parent = entry_offset = h.unitbytes ? (uint64_t(hunk) * h.hunkbytes) / h.unitbytes : 0;
            break;
        // One hunk further on in the parent than the last reference, again in units.
        case kV5Parent1:
            last_parent += units_per_hunk;
            [[fallthrough]];
        case kV5Parent0:
            type = kV5Parent;
            entry_offset = last_parent;
            break;
        default:
            return CHDERR_DECOMPRESSION_ERROR;
        }
        // Stores the replaced type in a fixed layout: type, 24-bit length, 48-bit offset, 16-bit
        // CRC, all big-endian. The readers below and the map CRC both depend on this layout.
        entry[0] = type;
        entry[1] = uint8_t(entry_length >> 16);
        entry[2] = uint8_t(entry_length >> 8);
        entry[3] = uint8_t(entry_length);
        for (int i = 0; i < 6; i++)
            entry[4 + i] = uint8_t(entry_offset >> (40 - 8 * i));
        entry[10] = uint8_t(crc >> 8);
        entry[11] = uint8_t(crc);
    }
    // Past the end the reader gives zero bits, so one test after both passes finds a map that was
    // too short.
    if (bits.overflow()) return CHDERR_DECOMPRESSION_ERROR;
    // The CRC covers the expanded 12-byte entries, not the packed bytes, and so can only be taken
    // after the short types have been replaced.
    if (crc16_ccitt(chd.map.data(), chd.map.size()) != map_crc) return CHDERR_DECOMPRESSION_ERROR;
    return CHDERR_NONE;
}

// Run once for the handle's own decoder and once for each decoder a thread creates. False means a
// codec this reader does not have, and the image is then not opened.
bool make_codecs(const ChdHeader& h, ChdDecoder& decoder) {
    if (h.version < 5) {
        if (h.compression[0] == 0) return true;
        decoder.codecs[0] = make_chd_codec(kCodecZlib, h.hunkbytes);
        return decoder.codecs[0] != nullptr;
    }
    // An empty first slot means that the image is stored without compression. Empty later slots
    // stay null, and a hunk that uses one fails with CHDERR_DECOMPRESSION_ERROR.
    if (h.compression[0] == 0) return true;
    for (int i = 0; i < 4; i++) {
        if (h.compression[i] == 0) continue;
        decoder.codecs[i] = make_chd_codec(h.compression[i], h.hunkbytes);
        if (!decoder.codecs[i]) return false;
    }
    return true;
}

// Needs a usable header, since the hunk size goes into the codecs. Depending on the version the
// map is unpacked or read as it lies in the file.
ChdError load_map(ChdFile& chd) {
    const ChdHeader& h = chd.header;
    if (!make_codecs(h, chd.own)) return CHDERR_UNSUPPORTED_FORMAT;
    if (h.version == 5) {
        chd.compressed_map = h.compression[0] != 0;
        if (chd.compressed_map) return decode_v5_map(chd);
        // The uncompressed v5 map has one 32-bit number per hunk, the file offset in units of
        // hunkbytes.
        const uint64_t bytes = uint64_t(h.totalhunks) * 4;
        if (!range_fits(chd.file_size, h.mapoffset, bytes)) return CHDERR_INVALID_FILE;
        chd.map.resize(size_t(bytes));
        return chd.read_at(h.mapoffset, chd.map.data(), bytes) ? CHDERR_NONE : CHDERR_READ_ERROR;
    }
    const uint64_t bytes = uint64_t(h.totalhunks) * kV34EntryBytes;
    // Since the map must fit in the file, the file size also bounds the memory taken for a damaged
    // hunk count.
    if (!range_fits(chd.file_size, h.mapoffset, bytes)) return CHDERR_INVALID_FILE;
    chd.map.resize(size_t(bytes));
    return chd.read_at(h.mapoffset, chd.map.data(), bytes) ? CHDERR_NONE : CHDERR_READ_ERROR;
}

// Version 5 shows a parent by a parent SHA-1 that is not all zero, the older versions by bit 0 of
// the flags.
bool names_a_parent(const ChdHeader& h) {
    return h.version == 5 ? !all_zero(h.parentsha1, 20) : (h.flags & 1) != 0;
}

// Whether some hunk is to be taken from the parent CHD.
bool map_uses_parent(const ChdFile& chd) {
    const ChdHeader& h = chd.header;
    for (uint32_t hunk = 0; hunk < h.totalhunks; hunk++) {
        if (h.version < 5) {
            if ((chd.map[size_t(hunk) * kV34EntryBytes + 15] & 0x0F) == kV34ParentHunk) return true;
        } else if (chd.compressed_map) {
            // The expanded map has only one parent type left, so this comparison finds all the
            // short forms as well.
            if (chd.map[size_t(hunk) * kV5EntryBytes] == kV5Parent) return true;
        } else if (load_be32(&chd.map[size_t(hunk) * 4]) == 0) {
            return true;
        }
    }
    return false;
}

// Tells CD images of versions 3 and 4 from others, since their header has no unit size. An output
// length of 0 asks only whether the tag exists, so the null buffer is not written.
bool metadata_names_cd(ChdFile& chd) {
    for (uint32_t tag : {kCdOldMetadataTag, kCdTrackMetadataTag, kCdTrack2MetadataTag, kGdTrackMetadataTag}) {
        uint32_t length = 0;
        if (chd_get_metadata(&chd, tag, 0, nullptr, 0, &length, nullptr, nullptr) == CHDERR_NONE) return true;
    }
    return false;
}

// The test against span_offset comes first so that the subtraction cannot wrap. The pointer is
// valid until the span is loaded again.
const uint8_t* in_span(const ChdDecoder& decoder, uint64_t offset, uint64_t length) {
    if (decoder.span_length == 0 || offset < decoder.span_offset ||
        !range_fits(decoder.span_length, offset - decoder.span_offset, length))
        return nullptr;
    return decoder.span.data() + (offset - decoder.span_offset);
}

// Returns bytes owned by the decoder, either in the span or in compressed, which the next call may
// overwrite. Null means out of range or a failed read.
const uint8_t* read_compressed(ChdFile& chd, ChdDecoder& decoder, uint64_t offset, uint32_t length) {
    if (!range_fits(chd.file_size, offset, length)) return nullptr;
    if (const uint8_t* held = in_span(decoder, offset, length)) return held;
    if (decoder.compressed.size() < length) decoder.compressed.resize(length);
    return chd.read_at(offset, decoder.compressed.data(), length) ? decoder.compressed.data() : nullptr;
}

// A hunk stored as it is, from the span when it holds it.
bool read_stored(ChdFile& chd, const ChdDecoder& decoder, uint64_t offset, uint8_t* dest, uint32_t length) {
    if (!range_fits(chd.file_size, offset, length)) return false;
    if (const uint8_t* held = in_span(decoder, offset, length)) {
        std::memcpy(dest, held, length);
        return true;
    }
    return chd.read_at(offset, dest, length);
}

// Where a hunk's bytes lie in the file, compressed or stored; false for hunks made otherwise.
bool file_extent(const ChdFile& chd, uint32_t hunk, uint64_t& offset, uint32_t& length) {
    const uint32_t hunk_bytes = chd.header.hunkbytes;
    if (chd.header.version == 5) {
        if (!chd.compressed_map) {
            // A map value of 3 with 4096-byte hunks means file offset 12288. Value 0 has no bytes
            // in the file.
            offset = uint64_t(load_be32(&chd.map[size_t(hunk) * 4])) * hunk_bytes;
            length = hunk_bytes;
            return offset != 0;
        }
        const uint8_t* entry = &chd.map[size_t(hunk) * kV5EntryBytes];
        // The types above kV5None are copies and parent hunks, whose offset field is no file
        // position.
        if (entry[0] > kV5None) return false;
        length = entry[0] == kV5None ? hunk_bytes : load_be24(entry + 1);
        offset = load_be48(entry + 4);
        return true;
    }
    const uint8_t* entry = &chd.map[size_t(hunk) * kV34EntryBytes];
    const uint8_t type = entry[15] & 0x0F;
    if (type != kV34Compressed && type != kV34Uncompressed) return false;
    offset = load_be64(entry);
    // The 24-bit length is split: the low 16 bits at byte 12 and the high 8 bits at byte 14.
    length = load_be16(entry + 12) | (uint32_t(entry[14]) << 16);
    return true;
}

// One file read for the compressed bytes of a run of hunks when they lie close together; a failed read
// leaves each hunk to read (and fail) on its own.
void read_span(ChdFile& chd, ChdDecoder& decoder, uint32_t first, uint32_t count) {
    // Cleared first, so that each early return and a failed read leave no old span behind.
    decoder.span_length = 0;
    uint64_t low = UINT64_MAX;
    uint64_t high = 0;
    // The caller has checked the range against totalhunks, so the sum does not overflow and the
    // map lookups stay inside.
    for (uint32_t hunk = first; hunk < first + count; hunk++) {
        uint64_t offset = 0;
        uint32_t length = 0;
        // Entries with a bad range are left out here; they get their error when the hunk itself is
        // read.
        if (!file_extent(chd, hunk, offset, length) || !range_fits(chd.file_size, offset, length))
            continue;
        low = std::min(low, offset);
        high = std::max(high, offset + length);
    }
    // With no hunk found, low is still above high. The limit keeps distant hunks from pulling in
    // everything between them: 16 hunks of 19584 bytes may span at most 626688 bytes.
    if (low >= high || high - low > 2 * uint64_t(count) * chd.header.hunkbytes) return;
    if (decoder.span.size() < high - low) decoder.span.resize(size_t(high - low));
    decoder.span_offset = low;
    if (chd.read_at(low, decoder.span.data(), high - low)) decoder.span_length = high - low;
}

ChdError read_v5_hunk(ChdFile& chd, ChdDecoder& decoder, uint32_t hunk, uint8_t* dest, int depth);
ChdError read_v34_hunk(ChdFile& chd, ChdDecoder& decoder, uint32_t hunk, uint8_t* dest, int depth);

// One hunk's worth of the parent's byte stream from `offset` on, across the parent's hunks.
ChdError read_from_parent(ChdFile& chd, uint64_t offset, uint8_t* dest) {
    ChdFile* parent = chd.parent;
    if (!parent) return CHDERR_REQUIRES_PARENT;
    const uint32_t parent_bytes = parent->header.hunkbytes;
    if (!parent->usable || parent_bytes == 0) return CHDERR_INVALID_PARENT;
    std::lock_guard lock(chd.parent_lock);
    if (chd.parent_hunk.size() < parent_bytes) chd.parent_hunk.resize(parent_bytes);
    uint32_t done = 0;
    while (done < chd.header.hunkbytes) {
        // With 8192 bytes wanted from offset 6144 and parent hunks of 4096, the loop takes 2048
        // bytes from hunk 1, 4096 from hunk 2 and 2048 from hunk 3.
        const uint64_t at = offset + done;
        const uint64_t hunk = at / parent_bytes;
        const uint32_t within = uint32_t(at % parent_bytes);
        if (hunk >= parent->header.totalhunks) return CHDERR_HUNK_OUT_OF_RANGE;
        const ChdError rc = chd_read(parent, uint32_t(hunk), chd.parent_hunk.data());
        if (rc != CHDERR_NONE) return rc;
        const uint32_t n = std::min(parent_bytes - within, chd.header.hunkbytes - done);
        std::memcpy(dest + done, chd.parent_hunk.data() + within, n);
        done += n;
    }
    return CHDERR_NONE;
}

// A hunk that repeats another: the other's bytes, kept for later copies when they read without error.
ChdError read_copied_hunk(ChdFile& chd, ChdDecoder& decoder, uint32_t source, uint8_t* dest, int depth) {
    const size_t size = chd.header.hunkbytes;
    if (decoder.copied_hunks.empty()) {
        // Hunks of 19584 bytes give 1048576 / 19584 = 53 slots, hunks of 2048 bytes are held to
        // 64, and hunks above 1 MiB get one. The size is not zero, since only usable handles get
        // here.
        decoder.copied_hunks.assign(std::clamp<size_t>(kCopiedBytes / size, 1, kMaxCopiedHunks), -1);
        decoder.copied_bytes.resize(decoder.copied_hunks.size() * size);
    }
    for (size_t i = 0; i < decoder.copied_hunks.size(); i++) {
        if (decoder.copied_hunks[i] != int64_t(source)) continue;
        std::memcpy(dest, decoder.copied_bytes.data() + i * size, size);
        return CHDERR_NONE;
    }
    const ChdError rc = chd.header.version == 5 ? read_v5_hunk(chd, decoder, source, dest, depth)
                                                : read_v34_hunk(chd, decoder, source, dest, depth);
    // A hunk that failed is not kept, so asking again reads the file again.
    if (rc == CHDERR_NONE) {
        // Taken after the read, because a chain of copies can store inner hunks and move next_copy
        // in the meantime.
        const size_t slot = decoder.next_copy++ % decoder.copied_hunks.size();
        std::memcpy(decoder.copied_bytes.data() + slot * size, dest, size);
        decoder.copied_hunks[slot] = source;
    }
    return rc;
}

// Copies and parent hunks return directly, as the read of their source has done its own checks.
// Hunks from the file go on to the CRC test at the end.
ChdError read_v5_hunk(ChdFile& chd, ChdDecoder& decoder, uint32_t hunk, uint8_t* dest, int depth) {
    const ChdHeader& h = chd.header;
    if (!chd.compressed_map) {
        const uint64_t block = load_be32(&chd.map[size_t(hunk) * 4]);
        if (block == 0) {
            // A hunk missing from a child is at the same byte position in the parent; without a
            // parent it is all zeros.
            if (chd.parent) return read_from_parent(chd, uint64_t(hunk) * h.hunkbytes, dest);
            std::memset(dest, 0, h.hunkbytes);
            return CHDERR_NONE;
        }
        // The uncompressed map has no CRC to compare with, so only a failed read is noticed.
        return read_stored(chd, decoder, block * h.hunkbytes, dest, h.hunkbytes) ? CHDERR_NONE : CHDERR_READ_ERROR;
    }
    const uint8_t* entry = &chd.map[size_t(hunk) * kV5EntryBytes];
    const uint32_t length = load_be24(entry + 1);
    const uint64_t offset = load_be48(entry + 4);
    const uint16_t crc = load_be16(entry + 10);
    switch (entry[0]) {
    case 0:
    case 1:
    case 2:
    case 3: {
        ChdCodec* codec = decoder.codecs[entry[0]].get();
        if (!codec) return CHDERR_DECOMPRESSION_ERROR;
        const uint8_t* source = read_compressed(chd, decoder, offset, length);
        if (!source) return CHDERR_READ_ERROR;
        if (!codec->decompress(source, length, dest, h.hunkbytes))
            return CHDERR_DECOMPRESSION_ERROR;
        break;
    }
    case kV5None:
        if (!read_stored(chd, decoder, offset, dest, h.hunkbytes)) return CHDERR_READ_ERROR;
        break;
    case kV5Self:
        // Two hunks that copy each other pass the test against hunk; the depth limit ends them.
        // The top-level read starts at depth 0, and the ninth level refuses to copy on.
        if (offset >= h.totalhunks || offset == hunk || depth >= kMaxSelfDepth) return CHDERR_INVALID_DATA;
        return read_copied_hunk(chd, decoder, uint32_t(offset), dest, depth + 1);
    case kV5Parent:
        // The offset counts units of the parent's stream.
        if (h.unitbytes == 0 || offset > UINT64_MAX / h.unitbytes) return CHDERR_INVALID_DATA;
        return read_from_parent(chd, offset * h.unitbytes, dest);
    default:
        return CHDERR_REQUIRES_PARENT;
    }
    // The CRC is that of the decompressed bytes, so it covers the codec's work as well as the file
    // read.
    return crc16_ccitt(dest, h.hunkbytes) == crc ? CHDERR_NONE : CHDERR_DECOMPRESSION_ERROR;
}

// Same path as read_v5_hunk with the 16-byte entries: 64-bit offset, 32-bit CRC, split 24-bit
// length, and the type in the low half of the last byte.
ChdError read_v34_hunk(ChdFile& chd, ChdDecoder& decoder, uint32_t hunk, uint8_t* dest, int depth) {
    const ChdHeader& h = chd.header;
    const uint8_t* entry = &chd.map[size_t(hunk) * kV34EntryBytes];
    const uint64_t offset = load_be64(entry);
    const uint32_t crc = load_be32(entry + 8);
    const uint32_t length = load_be16(entry + 12) | (uint32_t(entry[14]) << 16);
    const uint8_t flags = entry[15];
    switch (flags & 0x0F) {
    case kV34Compressed:
    {
        if (!decoder.codecs[0]) return CHDERR_DECOMPRESSION_ERROR;
        const uint8_t* source = read_compressed(chd, decoder, offset, length);
        if (!source) return CHDERR_READ_ERROR;
        if (!decoder.codecs[0]->decompress(source, length, dest, h.hunkbytes)) return CHDERR_DECOMPRESSION_ERROR;
        break;
    }
    case kV34Uncompressed:
        // Unlike in version 5 the entry has its own length, and one that is not the hunk size is
        // refused.
        if (length != h.hunkbytes || !read_stored(chd, decoder, offset, dest, h.hunkbytes)) return CHDERR_READ_ERROR;
        break;
    // The offset field is itself the data, 8 bytes repeated through the hunk, high byte first:
    // 0x0102030405060708 gives 01 02 and so on to 08, then 01 again.
    case kV34Mini:
        for (uint32_t i = 0; i < h.hunkbytes; i++)
            dest[i] = uint8_t(offset >> (56 - 8 * (i % 8)));
        break;
    case kV34SelfHunk:
        if (offset >= h.totalhunks || offset == hunk || depth >= kMaxSelfDepth) return CHDERR_INVALID_DATA;
        return read_copied_hunk(chd, decoder, uint32_t(offset), dest, depth + 1);
    case kV34ParentHunk:
        if (!chd.parent) return CHDERR_REQUIRES_PARENT;
        // The offset counts hunks of the parent here, so both images must have the same hunk size
        // for the product to be the right byte position.
        if (chd.parent->header.hunkbytes != h.hunkbytes || offset > UINT64_MAX / h.hunkbytes) return CHDERR_INVALID_PARENT;
        return read_from_parent(chd, offset * h.hunkbytes, dest);
    default:
        return CHDERR_INVALID_DATA;
    }
    const uint8_t type = flags & 0x0F;
    if ((type == kV34Compressed || type == kV34Uncompressed) && !(flags & kV34NoCrc) &&
        uint32_t(crc32_z(0, dest, h.hunkbytes)) != crc)
        return CHDERR_DECOMPRESSION_ERROR;
    return CHDERR_NONE;
}

} // namespace

namespace {

ChdError read_header(ChdFile& chd) {
    uint8_t raw[kV5HeaderBytes] = {};
    // The first 16 bytes, with magic, length and version, are common to the versions read here.
    // The rest is read once the version tells how much there is, since a v4 header is shorter than
    // the buffer.
    if (!chd.read_at(0, raw, 16)) return CHDERR_READ_ERROR;
    if (std::memcmp(raw, "MComprHD", 8) != 0) return CHDERR_INVALID_FILE;
    ChdHeader& h = chd.header;
    h.length = load_be32(raw + 8);
    h.version = load_be32(raw + 12);
    const uint32_t expected = h.version == 3   ? kV3HeaderBytes
                              : h.version == 4 ? kV4HeaderBytes
                                               : kV5HeaderBytes;
    if (h.version < 3 || h.version > 5) return CHDERR_UNSUPPORTED_VERSION;
    // The length field must match the version exactly, as the field offsets are fixed for each.
    if (h.length != expected) return CHDERR_INVALID_DATA;
    if (!chd.read_at(0, raw, expected)) return CHDERR_READ_ERROR;
    return h.version == 5 ? parse_v5_header(chd, raw) : parse_v34_header(chd, raw);
}

} // namespace

ChdError chd_read_header(ChdCoreFile* file, ChdHeader* header) {
    if (!file || !header) return CHDERR_INVALID_PARAMETER;
    // A temporary handle that neither loads the map nor closes the file. The caller's header is
    // written only on success.
    ChdFile chd;
    chd.file = file;
    chd.file_size = file->fsize ? file->fsize(file) : 0;
    const ChdError rc = read_header(chd);
    if (rc == CHDERR_NONE) *header = chd.header;
    return rc;
}

// The steps depend on each other: the header gives the hunk size, metadata gives older images
// their unit size, and the map must be loaded before it can be searched for parent hunks. The
// caller gets a handle only when all have passed.
ChdError chd_open_core_file(ChdCoreFile* file, int mode, ChdFile* parent, ChdFile** out) {
    if (!file || !out || mode != CHD_OPEN_READ) return CHDERR_INVALID_PARAMETER;
    *out = nullptr;
    auto chd = std::make_unique<ChdFile>();
    chd->file = file;
    // Every offset and length of the file is checked against its size: without one nothing is read.
    chd->file_size = file->fsize ? file->fsize(file) : 0;
    const ChdError header_rc = read_header(*chd);
    if (header_rc != CHDERR_NONE) return header_rc;
    ChdHeader& h = chd->header;
    // A parent is taken only by a child that names it.
    if (parent && (!names_a_parent(h) || (!all_zero(parent->header.sha1, 20) && !all_zero(h.parentsha1, 20) &&
                                          std::memcmp(parent->header.sha1, h.parentsha1, 20) != 0)))
        return CHDERR_INVALID_PARENT;

    // An unusable image can still be opened for its header and metadata; read_hunk refuses its
    // hunks, for which no map is loaded.
    chd->usable = h.hunkbytes > 0 && h.hunkbytes <= kMaxHunkBytes;
    if (h.version < 5) {
        // Metadata needs only metaoffset, so this works before the map is loaded and also for an
        // image whose hunks cannot be read.
        h.unitbytes = metadata_names_cd(*chd) ? kCdFrameBytes : h.hunkbytes;
        if (h.unitbytes) h.unitcount = (h.logicalbytes + h.unitbytes - 1) / h.unitbytes;
    }
    if (chd->usable) {
        const ChdError map_rc = load_map(*chd);
        if (map_rc != CHDERR_NONE) return map_rc;
    }
    // A child CHD names its parent and takes hunks from it; a header that names a parent whose hunks the map
    // never uses (or that has no readable map) is a damaged header.
    if (names_a_parent(h) && !parent)
        return chd->usable && map_uses_parent(*chd) ? CHDERR_REQUIRES_PARENT : CHDERR_INVALID_DATA;
    // Set last; the handle only borrows the parent.
    chd->parent = parent;
    *out = chd.release();
    return CHDERR_NONE;
}

// Frees the handle with its map and own decoder. The file and the parent stay open for the caller,
// and null is accepted.
void chd_close(ChdFile* chd) {
    delete chd;
}

const ChdHeader* chd_get_header(const ChdFile* chd) {
    return chd ? &chd->header : nullptr;
}

namespace {

// Common entry of single and batch reads. The usable test must come before the map is touched,
// because an unusable handle has an empty one.
ChdError read_hunk(ChdFile* chd, ChdDecoder& decoder, uint32_t hunknum, void* buffer) {
    if (!chd || !buffer) return CHDERR_INVALID_PARAMETER;
    if (!chd->usable) return CHDERR_INVALID_DATA;
    if (hunknum >= chd->header.totalhunks) return CHDERR_HUNK_OUT_OF_RANGE;
    uint8_t* dest = static_cast<uint8_t*>(buffer);
    return chd->header.version == 5 ? read_v5_hunk(*chd, decoder, hunknum, dest, 0)
                                    : read_v34_hunk(*chd, decoder, hunknum, dest, 0);
}

} // namespace

// Uses the handle's own decoder, so calls on the same handle must not overlap; threads take
// chd_read_hunks with a decoder each.
ChdError chd_read(ChdFile* chd, uint32_t hunknum, void* buffer) {
    return chd ? read_hunk(chd, chd->own, hunknum, buffer) : CHDERR_INVALID_PARAMETER;
}

ChdDecoder* chd_decoder_create(const ChdFile* chd) {
    if (!chd) return nullptr;
    auto decoder = std::make_unique<ChdDecoder>();
    // Null when a codec cannot be made. For an unusable image the decoder has no codecs, and reads
    // with it give CHDERR_INVALID_DATA.
    if (chd->usable && !make_codecs(chd->header, *decoder)) return nullptr;
    return decoder.release();
}

void chd_decoder_destroy(ChdDecoder* decoder) {
    delete decoder;
}

void chd_read_hunks(ChdFile* chd, ChdDecoder* decoder, uint32_t first, uint32_t count, uint8_t* buffer,
                    ChdError* results) {
    if (!chd || !decoder || !buffer) {
        std::fill(results, results + count, CHDERR_INVALID_PARAMETER);
        return;
    }
    // Written as a subtraction so that first + count cannot overflow. A run past the end is read
    // without a span, and the hunks beyond the last one get CHDERR_HUNK_OUT_OF_RANGE.
    if (chd->usable && first < chd->header.totalhunks && count <= chd->header.totalhunks - first)
        read_span(*chd, *decoder, first, count);
    // One bad hunk does not stop the run; the others are still read and get their own result.
    for (uint32_t i = 0; i < count; i++)
        results[i] = read_hunk(chd, *decoder, first + i, buffer + size_t(i) * chd->header.hunkbytes);
    // The span belongs to this run only. The memory stays for the next call, but no later read can
    // take bytes from it.
    decoder->span_length = 0;
}

ChdError chd_get_metadata(ChdFile* chd, uint32_t searchtag, uint32_t searchindex, void* output,
                          uint32_t outputlen, uint32_t* resultlen, uint32_t* resulttag,
                          uint8_t* resultflags) {
    if (!chd) return CHDERR_INVALID_PARAMETER;
    uint64_t offset = chd->header.metaoffset;
    // The chain is followed for a bounded number of entries, so a loop in it ends.
    for (uint32_t visited = 0; offset != 0 && visited < kMaxMetadataEntries; visited++) {
        uint8_t raw[kMetadataHeaderBytes];
        if (!chd->read_at(offset, raw, sizeof raw)) return CHDERR_METADATA_NOT_FOUND;
        const uint32_t tag = load_be32(raw);
        // The word at byte 4 has the flags in its high byte and a 24-bit length below, hence the
        // mask.
        const uint32_t length = load_be32(raw + 4) & 0x00FFFFFF;
        const uint8_t flags = raw[4];
        const uint64_t next = load_be64(raw + 8);
        // The index is counted down only on entries whose tag matches, so it numbers entries of
        // one tag from 0. Tag 0 matches any entry.
        if ((searchtag == 0 || tag == searchtag) && searchindex-- == 0) {
            // A buffer that is too small gets the first bytes and no error; resultlen gives the
            // full length, so the caller can compare.
            const uint32_t copy = std::min(length, outputlen);
            if (copy > 0 && !chd->read_at(offset + kMetadataHeaderBytes, output, copy))
                return CHDERR_READ_ERROR;
            if (resultlen) *resultlen = length;
            if (resulttag) *resulttag = tag;
            if (resultflags) *resultflags = flags;
            return CHDERR_NONE;
        }
        offset = next;
    }
    return CHDERR_METADATA_NOT_FOUND;
}

const char* chd_error_string(ChdError error) {
    // In the order of ChdError, which numbers its values from 0 without gaps; a new code needs its
    // text at the same place.
    static const char* const kTexts[] = {
        "no error",
        "no drive interface",
        "out of memory",
        "invalid file",
        "invalid parameter",
        "invalid data",
        "file not found",
        "requires parent",
        "file not writeable",
        "read error",
        "write error",
        "codec error",
        "invalid parent",
        "hunk out of range",
        "decompression error",
        "compression error",
        "can't create file",
        "can't verify file",
        "operation not supported",
        "can't find metadata",
        "invalid metadata size",
        "unsupported CHD version",
        "incomplete verify",
        "invalid metadata",
        "invalid state",
        "operation pending",
        "no async operation",
        "unsupported format",
    };
    const int index = int(error);
    if (index < 0 || index >= int(sizeof kTexts / sizeof kTexts[0])) return "undocumented error";
    return kTexts[index];
}

} // namespace qor_chd
