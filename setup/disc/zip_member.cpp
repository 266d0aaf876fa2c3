// The one .iso member of a zip archive, and the forward inflate stream of zip members and gzip files.
#include "setup/disc/chd/byte_order.h"
#include "setup/disc/disc_image.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace qor_setup {
namespace {

constexpr uint64_t kEndRecordBytes = 22;
constexpr uint64_t kZip64LocatorBytes = 20;
constexpr uint64_t kZip64EndBytes = 56;
// The end record closes the archive, followed only by a comment whose length is a 16-bit field,
// and the zip64 locator stands right before it. A tail of this size holds both even with the
// longest comment.
constexpr uint64_t kTailBytes = kEndRecordBytes + 65535 + kZip64LocatorBytes; // 65577
constexpr uint64_t kCentralEntryBytes = 46;
constexpr uint64_t kLocalHeaderBytes = 30;

struct ZipIsoMember {
    uint32_t method = 0;
    uint32_t flags = 0;
    uint32_t crc32 = 0;
    uint64_t compressed_size = 0;
    uint64_t uncompressed_size = 0;
    uint64_t local_header_offset = 0;
};

// A short read counts as a failure, so callers have either the whole range or none they may use.
bool read_at(DiscImage& image, uint64_t offset, void* destination, uint64_t length) {
    if (!range_fits(image.size, offset, length)) return false;
    return image.file.read_at(offset, destination, length) == int64_t(length);
}

bool fail(std::string& error, const char* text) {
    error = text;
    return false;
}

// Sets zip_reason besides the error text, which tells a readable zip that is not accepted from a
// damaged one, where fail writes the text alone.
bool refuse_zip(DiscImage& image, std::string& error, const char* word) {
    image.zip_reason = word;
    error = std::string("zip: ") + word;
    return false;
}

bool has_signature(const uint8_t* p, uint8_t a, uint8_t b) {
    return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
}

// The name is a copy, lowered in place, so GAME.ISO matches. The cast to unsigned char is needed
// because tolower is undefined for negative values, which bytes above 127 can give.
bool ends_with_iso(std::string name) {
    if (name.size() <= 3) return false;
    for (char& c : name)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".iso") == 0;
}

// The zip64 extended information block replaces each 32-bit field that reads 0xFFFFFFFF.
void apply_zip64_extra(const std::vector<uint8_t>& extra, uint32_t size32, uint32_t csize32,
                       uint32_t offset32, ZipIsoMember& member) {
    if (extra.size() <= 3) return;
    uint64_t pos = 0;
    while (range_fits(extra.size(), pos, 4)) {
        const uint16_t id = load_le16(&extra[pos]);
        const uint16_t data_size = load_le16(&extra[pos + 2]);
        const uint64_t data = pos + 4;
        // A block that claims more than the extra field holds is cut at the field's end, so take
        // cannot read beyond the vector.
        const uint64_t data_end = std::min<uint64_t>(data + data_size, extra.size());
        if (id == 1) {
            uint64_t field = data;
            // The block holds a value only for a field that reads 0xFFFFFFFF, in the order size,
            // compressed size, offset, so the three calls must keep that order. If only the offset
            // overflows, the first two calls consume nothing and the offset comes from the first 8
            // bytes. A value that does not fit leaves the 32-bit one in place.
            auto take = [&](uint32_t value32, uint64_t& target) {
                if (value32 != 0xFFFFFFFFu) return;
                if (field + 8 <= data_end) target = load_le64(&extra[field]);
                field += 8;
            };
            take(size32, member.uncompressed_size);
            take(csize32, member.compressed_size);
            take(offset32, member.local_header_offset);
        }
        // Even an empty block moves pos on by its 4 header bytes, so the loop ends.
        pos = data + data_size;
        if (pos >= extra.size()) break;
    }
}

} // namespace

bool open_zip_member(DiscImage& image, std::string& error) {
    const uint64_t tail_length = std::min(image.size, kTailBytes);
    std::vector<uint8_t> tail(tail_length);
    if (!read_at(image, image.size - tail_length, tail.data(), tail_length))
        return fail(error, "unreadable zip");

    int64_t end_pos = -1;
    // Searching backwards takes the signature nearest the file's end; with no archive comment that
    // is the first position tried. The signed position matters: a file under 22 bytes starts below
    // zero and skips the loop.
    for (int64_t pos = int64_t(tail_length) - int64_t(kEndRecordBytes); pos >= 0; --pos) {
        if (has_signature(&tail[size_t(pos)], 5, 6)) {
            end_pos = pos;
            break;
        }
    }
    if (end_pos < 0) return fail(error, "no zip directory");
    const uint8_t* end = &tail[size_t(end_pos)];
    const uint16_t disk = load_le16(end + 4);
    const uint16_t dir_disk = load_le16(end + 6);
    const uint16_t disk_entries = load_le16(end + 8);
    const uint16_t total_entries = load_le16(end + 10);
    if (disk != 0 || dir_disk != 0 || disk_entries != total_entries) return refuse_zip(image, error, "split");

    uint64_t count = total_entries;
    uint64_t dir_offset = load_le32(end + 16);
    // Either marker means that the real count and offset stand in the zip64 end record, which is
    // found through the locator.
    if (total_entries == 0xFFFF || dir_offset == 0xFFFFFFFFu) {
        if (uint64_t(end_pos) < kZip64LocatorBytes) return fail(error, "bad zip64");
        const uint8_t* locator = end - kZip64LocatorBytes;
        if (!has_signature(locator, 6, 7)) return fail(error, "bad zip64");
        uint8_t record[kZip64EndBytes];
        if (!read_at(image, load_le64(locator + 8), record, sizeof record) || !has_signature(record, 6, 6))
            return fail(error, "bad zip64");
        count = load_le64(record + 32);
        dir_offset = load_le64(record + 48);
    }

    // Each entry takes at least 46 bytes of the file, which bounds the loop on a forged count.
    if (count > image.size / kCentralEntryBytes) return fail(error, "bad zip directory");
    std::vector<ZipIsoMember> members;
    uint64_t pos = dir_offset;
    std::vector<uint8_t> name;
    std::vector<uint8_t> extra;
    for (uint64_t i = 0; i < count; ++i) {
        uint8_t entry[kCentralEntryBytes];
        if (!read_at(image, pos, entry, sizeof entry) || !has_signature(entry, 1, 2))
            return fail(error, "bad zip directory");
        const uint16_t name_length = load_le16(entry + 28);
        const uint16_t extra_length = load_le16(entry + 30);
        const uint16_t comment_length = load_le16(entry + 32);
        name.resize(name_length);
        extra.resize(extra_length);
        if (!read_at(image, pos + kCentralEntryBytes, name.data(), name_length) ||
            !read_at(image, pos + kCentralEntryBytes + name_length, extra.data(), extra_length) ||
            !range_fits(image.size, pos + kCentralEntryBytes + name_length + extra_length, comment_length))
            return fail(error, "bad zip directory");
        // Moved on before the name test, since the continue below would otherwise read the same
        // entry again.
        pos += kCentralEntryBytes + name_length + extra_length + comment_length;

        if (!ends_with_iso(std::string(name.begin(), name.end()))) continue;
        if (load_le16(entry + 34) != 0) return refuse_zip(image, error, "split");
        ZipIsoMember member;
        member.flags = load_le16(entry + 8);
        member.method = load_le16(entry + 10);
        member.crc32 = load_le32(entry + 16);
        const uint32_t csize32 = load_le32(entry + 20);
        const uint32_t size32 = load_le32(entry + 24);
        const uint32_t offset32 = load_le32(entry + 42);
        member.compressed_size = csize32;
        member.uncompressed_size = size32;
        member.local_header_offset = offset32;
        apply_zip64_extra(extra, size32, csize32, offset32, member);
        members.push_back(member);
    }

    if (members.empty()) return refuse_zip(image, error, "no-iso");
    // The whole directory has been walked by now, so a second .iso is noticed wherever it stands.
    if (members.size() >= 2) return refuse_zip(image, error, "several-isos");
    const ZipIsoMember& member = members.front();
    // Bit 0 marks an encrypted member and bit 6 strong encryption; 0x41 tests both.
    if (member.flags & 0x41) return refuse_zip(image, error, "password");
    // Method 0 is stored, 8 is deflate.
    if (member.method != 0 && member.method != 8) return refuse_zip(image, error, "unsupported-method");

    uint8_t local[kLocalHeaderBytes];
    if (!read_at(image, member.local_header_offset, local, sizeof local) || !has_signature(local, 3, 4))
        return fail(error, "bad zip entry");
    // The name and extra lengths are read from the local header because its extra field can differ
    // in length from the directory's. A header at 1000 with an 8-byte name and 28 extra bytes puts
    // the data at 1000 + 30 + 8 + 28 = 1066.
    image.data_offset =
        member.local_header_offset + kLocalHeaderBytes + load_le16(local + 26) + load_le16(local + 28);
    image.data_length = member.method == 0 ? member.uncompressed_size : member.compressed_size;
    image.expected_size = member.uncompressed_size;
    image.expected_crc = member.crc32;
    image.kind = member.method == 0 ? kDiscZipStored : kDiscZipDeflated;
    return true;
}

// The inflate stream only runs forwards, so going back means starting again from the first byte.
// An earlier state is released first, or its memory would leak. For other kinds only the count and
// the checksum go back to zero.
bool restart_decompression(DiscImage& image, std::string& error) {
    if (image.inflate_ready) inflateEnd(&image.inflate_state);
    image.inflate_ready = false;
    image.produced = 0;
    image.running_crc = 0;
    if (image.kind != kDiscGzip && image.kind != kDiscZipDeflated) return true;
    image.inflate_state = z_stream{};
    // 15 is the largest window. Adding 16 makes zlib expect a gzip header and trailer; a negative
    // value means raw deflate, the form zip members have.
    const int window_bits = image.kind == kDiscGzip ? 31 : -15;
    if (inflateInit2(&image.inflate_state, window_bits) != Z_OK) {
        error = "zlib failure";
        return false;
    }
    image.inflate_ready = true;
    image.stream_end = false;
    image.consumed = 0;
    image.inflate_state.avail_in = 0;
    return true;
}

// Delivers the next bytes of the stream in order and refills input_buffer only once inflate has
// used it up. Input left over stays there for the next call, so the buffer must not be overwritten
// while a stream is being read. The number of bytes delivered shows only in image.produced.
bool inflate_bytes(DiscImage& image, uint8_t* destination, uint64_t length, bool allow_short) {
    z_stream& z = image.inflate_state;
    const bool ended_before = image.stream_end;
    uint64_t delivered = 0;
    bool ended_now = false;
    while (delivered < length) {
        if (z.avail_in == 0) {
            if (image.stream_end) break;
            if (image.consumed >= image.data_length) {
                image.last_error = kReadOutside;
                return false;
            }
            const uint64_t want =
                std::min<uint64_t>(image.data_length - image.consumed, kCompressedPieceBytes);
            const int64_t got = image.file.read_at(image.data_offset + image.consumed, image.input_buffer->data(), want);
            if (got <= 0) {
                image.last_error = got < 0 ? kReadIo : kReadOutside;
                return false;
            }
            image.consumed += uint64_t(got);
            z.next_in = image.input_buffer->data();
            z.avail_in = uInt(got);
        }
        // inflate takes at most 4 GiB of output per call.
        const uint64_t room = std::min<uint64_t>(length - delivered, 1u << 30);
        z.next_out = destination + delivered;
        z.avail_out = uInt(room);
        const int rc = inflate(&z, Z_NO_FLUSH);
        const uint64_t out = room - z.avail_out;
        // zlib checks the gzip trailer itself; a raw deflate stream has none, so the checksum of a
        // zip member is kept here.
        if (image.kind == kDiscZipDeflated && out > 0)
            image.running_crc = uint32_t(crc32_z(image.running_crc, destination + delivered, size_t(out)));
        delivered += out;
        if (rc == Z_STREAM_END) {
            image.stream_end = true;
            ended_now = true;
            break;
        }
        if (rc != Z_OK && rc != Z_BUF_ERROR) {
            image.produced += delivered;
            image.last_error = kReadCorrupt;
            return false;
        }
    }
    image.produced += delivered;
    // Size and checksum can be judged only at the stream's end, so bytes from earlier calls are
    // unproven until then.
    if (image.kind == kDiscZipDeflated && ended_now &&
        (image.produced != image.expected_size || image.running_crc != image.expected_crc)) {
        image.last_error = kReadCorrupt;
        return false;
    }
    // With allow_short, the call that first meets the end may deliver less than asked: with 100
    // bytes left, a request for 4096 succeeds and adds 100 to produced. A further request fails.
    if (delivered < length && (!allow_short || ended_before)) {
        image.last_error = kReadOutside;
        return false;
    }
    return true;
}

// Carries the stored member's checksum along with ordinary reads; offset counts from the start of
// the member's data. The checksum must take the bytes in order and once each, and produced marks
// how far it has come. True means that no mismatch is known yet, not that the member has been
// checked.
bool follow_stored_crc(DiscImage& image, uint64_t offset, const uint8_t* data, uint64_t length) {
    if (offset > image.produced) {
        // The padding between files is read here so that a copy in disc order checks the member in one pass;
        // a longer jump leaves the rest to the drain.
        const uint64_t gap = offset - image.produced;
        if (gap > kCompressedPieceBytes) return true;
        // A failed read of the gap does not fail the caller's own read: produced stays where it
        // is, and the drain reads that place again.
        if (image.file.read_at(image.data_offset + image.produced, image.input_buffer->data(), gap) != int64_t(gap))
            return true;
        image.running_crc = uint32_t(crc32_z(image.running_crc, image.input_buffer->data(), size_t(gap)));
        image.produced = offset;
    }
    const uint64_t end = offset + length;
    if (end <= image.produced) return true;
    // Bytes already counted are left out. With produced at 1000, a read of 500 bytes at 800 skips
    // 200, adds the last 300 and moves produced to 1300.
    const uint64_t skip = image.produced - offset;
    image.running_crc = uint32_t(crc32_z(image.running_crc, data + skip, size_t(end - image.produced)));
    image.produced = end;
    return image.produced < image.data_length || image.running_crc == image.expected_crc;
}

// Reads whatever is left and throws the bytes away, so that the checks at the member's end take
// place even if the caller needed only part of it.
bool drain_compressed_stream(DiscImage& image) {
    if (image.kind == kDiscZipStored) {
        image.last_error = kReadOk;
        std::array<uint8_t, kCompressedPieceBytes> scratch;
        // The loop relies on read_disc_bytes to move produced on and to extend running_crc;
        // nothing here does either.
        while (image.produced < image.data_length) {
            const uint64_t n = std::min<uint64_t>(image.data_length - image.produced, scratch.size());
            if (!read_disc_bytes(image, image.produced, scratch.data(), n)) return false;
        }
        if (image.running_crc == image.expected_crc) return true;
        image.last_error = kReadCorrupt;
        return false;
    }
    if (image.kind != kDiscGzip && image.kind != kDiscZipDeflated) return true;
    image.last_error = kReadOk;
    std::array<uint8_t, kCompressedPieceBytes> scratch;
    while (!image.stream_end) {
        // The last piece is usually short, hence allow_short. For a zip member this call also
        // compares size and checksum at the end.
        if (!inflate_bytes(image, scratch.data(), scratch.size(), true)) return false;
    }
    return image.last_error == kReadOk;
}

} // namespace qor_setup
