/*
 * Opens a disc image of several container types and serves reads at byte offsets of the disc's
 * data. open_disc_image picks the kind from the first bytes, and read_disc_bytes then sends each
 * request to the stored, inflating or CHD reader. State such as produced and last_error lives in
 * DiscImage and changes with reads, so even reading needs a mutable image.
 */
#include "setup/disc/disc_image.h"

#include "setup/disc/chd/byte_order.h"
#include "setup/disc/chd_image.h"

#include <cstring>

namespace qor_setup {

// The input buffer is always filled before it is read: no need to clear it on every open.
DiscImage::DiscImage() : input_buffer(std::make_unique_for_overwrite<std::array<uint8_t, kCompressedPieceBytes>>()) {}

// Defined here because the header only forward-declares ChdImage, and unique_ptr needs the full
// type to delete it. inflateEnd may run only on a stream that was set up.
DiscImage::~DiscImage() {
    if (inflate_ready) inflateEnd(&inflate_state);
    chd.reset();
}

bool open_disc_image(DiscImage& image, const std::filesystem::path& path, std::string& error) {
    if (!image.file.open(path, error)) return false;
    image.size = image.file.size();
    image.size_known = image.size > 0;

    // A file too short (or unreadable) for a signature is a plain image whose reads will tell.
    uint8_t head[8] = {};
    image.file.read_at(0, head, sizeof head);

    if (std::memcmp(head, "MComprHD", 8) == 0) {
        // open_chd_image opens the path itself, so this handle is given up first.
        image.file.close();
        image.chd = make_chd_image();
        if (!open_chd_image(*image.chd, path, error)) {
            image.chd.reset();
            return false;
        }
        image.kind = kDiscChd;
        image.size = chd_image_size(*image.chd);
        image.size_known = true;
        return true;
    }
    if (head[0] == 0x1F && head[1] == 0x8B) {
        image.kind = kDiscGzip;
        image.data_offset = 0;
        image.data_length = image.size;
    } else if (head[0] == 'P' && head[1] == 'K') {
        if (!open_zip_member(image, error)) return false;
    } else {
        image.kind = kDiscPlain;
    }
    return restart_decompression(image, error);
}

static bool read_stored(DiscImage& image, uint64_t offset, void* destination, uint64_t length) {
    const uint64_t limit = image.kind == kDiscPlain ? image.size : image.data_length;
    // Checked against the member's length, not the file's, so a read can't run into zip data
    // behind a stored member.
    if (!range_fits(limit, offset, length)) {
        image.last_error = kReadOutside;
        return false;
    }
    const int64_t got = image.file.read_at(image.data_offset + offset, destination, length);
    if (got < 0 || uint64_t(got) != length) {
        image.last_error = got < 0 ? kReadIo : kReadOutside;
        return false;
    }
    if (image.kind == kDiscZipStored &&
        !follow_stored_crc(image, offset, static_cast<const uint8_t*>(destination), length)) {
        image.last_error = kReadCorrupt;
        return false;
    }
    return true;
}

// Inflated data comes in forward order only. A request behind the current position restarts the
// stream; one ahead of it inflates and discards the gap.
static bool read_compressed(DiscImage& image, uint64_t offset, void* destination, uint64_t length) {
    if (offset < image.produced) {
        image.restarts += 1;
        std::string ignored;
        if (!restart_decompression(image, ignored)) {
            image.last_error = kReadIo;
            return false;
        }
    }
    if (image.produced < offset) {
        std::array<uint8_t, kCompressedPieceBytes> scratch;
        while (image.produced < offset) {
            // A gap of 100000 bytes takes two steps, 65536 and 34464. The loop relies on
            // inflate_bytes advancing produced.
            const uint64_t step = std::min<uint64_t>(offset - image.produced, scratch.size());
            if (!inflate_bytes(image, scratch.data(), step, false)) return false;
        }
    }
    return inflate_bytes(image, static_cast<uint8_t*>(destination), length, false);
}

bool read_disc_bytes(DiscImage& image, uint64_t offset, void* destination, uint64_t length) {
    // Reset on entry, so last_error describes the latest read.
    image.last_error = kReadOk;
    switch (image.kind) {
    case kDiscPlain:
    case kDiscZipStored:
        return read_stored(image, offset, destination, length);
    case kDiscChd: {
        bool out_of_range = false;
        if (read_chd_bytes(*image.chd, offset, destination, length, out_of_range)) return true;
        image.last_error = out_of_range ? kReadOutside : image.chd->drive_failed ? kReadIo : kReadCorrupt;
        return false;
    }
    default:
        return read_compressed(image, offset, destination, length);
    }
}

uint64_t disc_image_size(const DiscImage& image) {
    switch (image.kind) {
    case kDiscPlain:
    case kDiscChd:
        return image.size;
    case kDiscZipStored:
        return image.data_length;
    default:
        // For inflated kinds this is how far the stream has been unpacked, not its full length.
        return image.produced;
    }
}

} // namespace qor_setup
