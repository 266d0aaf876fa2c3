/*
 * Reads an archive's directory into names, offsets and sizes, then turns one entry at a time back
 * into its bytes. The parser settles the byte order once from the header and converts the numbers
 * it stores, so extraction works on host-order values. Extraction clamps an entry's range to the
 * archive, copies it where the stored and final sizes agree, and otherwise runs the LZ decoder.
 * Nothing is kept between calls.
 */
#include "setup/archive/fpk_archive.h"

#include <algorithm>

namespace qor_setup {
namespace {

constexpr size_t kHeaderBytes = 16;
constexpr size_t kEntryBytes = 48;
constexpr size_t kNameBytes = 32;
constexpr uint32_t kMaxEntries = 4095;
// The size in the header may exceed the bytes at hand by up to this much and still be accepted.
constexpr uint64_t kSizeSlack = 2048;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t swap32(uint32_t v) {
    return v >> 24 | (v >> 8 & 0xFF00) | (v << 8 & 0xFF0000) | v << 24;
}

// Control bits, most significant first, each control byte fetched where its first bit is needed.
struct LzStream {
    const uint8_t* data;
    size_t length;
    size_t pos = 0;
    uint8_t control = 0;
    int bits_left = 0;

    // Control bits and data bytes share pos, so the decoder must ask for them in exactly the
    // stream's order.
    bool bit(int& out) {
        if (bits_left == 0) {
            if (pos >= length) return false;
            control = data[pos++];
            bits_left = 8;
        }
        out = (control >> 7) & 1;
        control = uint8_t(control << 1);
        --bits_left;
        return true;
    }
    bool byte(uint8_t& out) {
        if (pos >= length) return false;
        out = data[pos++];
        return true;
    }
};

// Copies byte by byte because source and destination may overlap: distance 1 with length 5 repeats
// the last byte five times. Both callers pass a distance of at least 1.
bool copy_back(std::vector<uint8_t>& out, size_t distance, size_t length) {
    if (distance > out.size()) return false;
    const size_t start = out.size() - distance;
    for (size_t i = 0; i < length; ++i)
        out.push_back(out[start + i]);
    return true;
}

} // namespace

bool parse_fpk_directory(const std::vector<uint8_t>& archive, FpkArchive& out) {
    if (archive.size() < kHeaderBytes) return false;
    const uint8_t* p = archive.data();
    const uint64_t limit = uint64_t(archive.size()) + kSizeSlack;
    bool big = false;
    uint32_t count = le32(p + 4);
    if (!(le32(p) == 0 && le32(p + 8) == 16 && count >= 1 && count <= kMaxEntries && le32(p + 12) <= limit)) {
        count = swap32(le32(p + 4));
        // A big-endian 16 is the bytes 00 00 00 10, which le32 reads as 0x10000000.
        if (!(le32(p + 8) == 0x10000000 && le32(p) == 0 && count >= 1 && count <= kMaxEntries &&
              swap32(le32(p + 12)) <= limit))
            return false;
        big = true;
    }
    // The loop below reads through raw pointers, so the whole directory must be present first.
    if (kHeaderBytes + kEntryBytes * uint64_t(count) > archive.size()) return false;
    FpkArchive result;
    result.big_endian = big;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = p + kHeaderBytes + kEntryBytes * i;
        FpkEntry entry;
        // A name that fills all 32 bytes has no terminating zero; the search then stops at the
        // field's end.
        const uint8_t* end = std::find(e, e + kNameBytes, uint8_t(0));
        entry.name.assign(reinterpret_cast<const char*>(e), size_t(end - e));
        const auto word = [&](size_t at) { return big ? swap32(le32(e + at)) : le32(e + at); };
        entry.offset = word(36);
        entry.stored_size = word(40);
        entry.size = word(44);
        result.entries.push_back(std::move(entry));
    }
    out = std::move(result);
    return true;
}

bool fpk_lz_decompress(const uint8_t* data, size_t length, uint32_t expected, std::vector<uint8_t>& out) {
    out.clear();
    if (expected == 0 || length == 0) return true;
    LzStream s{data, length};
    // Running out of data between tokens ends the loop with success and a short output, which
    // fpk_extract_entry catches by size. Running out inside a token fails.
    while (out.size() < expected && s.pos < s.length) {
        int first = 0, second = 0;
        if (!s.bit(first)) return false;
        if (first == 1) {
            uint8_t literal;
            if (!s.byte(literal)) return false;
            out.push_back(literal);
            continue;
        }
        if (!s.bit(second)) return false;
        if (second == 1) {
            uint8_t b0, b1;
            if (!s.byte(b0) || !s.byte(b1)) return false;
            // The upper 13 bits give the distance, the lower three the length: FF F9 has 8191
            // above and 1 below, so distance 1 and length 3. A zero length field takes a third
            // byte instead, for runs of 1 to 256.
            const uint32_t w = uint32_t(b0) << 8 | b1;
            size_t run = (w & 7) + 2;
            if ((w & 7) == 0) {
                uint8_t b2;
                if (!s.byte(b2)) return false;
                run = size_t(b2) + 1;
            }
            if (!copy_back(out, 8192 - (w >> 3), run)) return false;
            continue;
        }
        int x = 0, y = 0;
        uint8_t b;
        // The short form copies 2 to 5 bytes from at most 256 back: x = 1, y = 0 and b = 0xFE give
        // length 4 at distance 2.
        if (!s.bit(x) || !s.bit(y) || !s.byte(b)) return false;
        if (!copy_back(out, 256 - size_t(b), size_t(2 * x + y + 2))) return false;
    }
    if (out.size() > expected) out.resize(expected);
    return true;
}

bool fpk_extract_entry(const std::vector<uint8_t>& archive, const FpkEntry& entry, std::vector<uint8_t>& out) {
    const uint64_t start = std::min<uint64_t>(entry.offset, archive.size());
    // Added in 64 bits so that offset plus size cannot wrap. An offset past the archive's end
    // leaves an empty range.
    const uint64_t end = std::min<uint64_t>(uint64_t(entry.offset) + entry.stored_size, archive.size());
    if (entry.stored_size == entry.size) {
        out.assign(archive.begin() + long(start), archive.begin() + long(end));
    } else if (!fpk_lz_decompress(archive.data() + start, size_t(end - start), entry.size, out)) {
        return false;
    }
    // A short entry would pass for the whole module.
    return out.size() == entry.size;
}

} // namespace qor_setup
