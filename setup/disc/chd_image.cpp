/*
 * Opens a CHD through callbacks on an ifstream and serves byte ranges of its 2048-byte user
 * sectors. open_chd_image reads the header and metadata once and reduces the DVD and CD layouts to
 * three numbers: first_byte, frame_bytes and sector_count. read_chd_bytes needs only these to turn
 * an offset into a position in the CHD, then copies from the hunks that ChdReadAhead hands out.
 * The callbacks find their ChdImage through the user pointer, so the image must stay at its
 * address while the CHD is open.
 */
#include "setup/disc/chd_image.h"

#include "setup/disc/chd/byte_order.h"
#include "setup/disc/chd/cd_ecc.h"

#include <cstdlib>
#include <cstring>

namespace qor_setup {
namespace {

using qor_chd::kCdFrameBytes;
using qor_chd::kMaxHunkBytes;
constexpr uint32_t kMetadataBytes = 512;

ChdImage& owner(qor_chd::ChdCoreFile* file) {
    return *static_cast<ChdImage*>(file->user);
}

uint64_t callback_size(qor_chd::ChdCoreFile* file) {
    return owner(file).file_size;
}

// Counts like fread: whole items only, so 10 bytes read with an item size of 4 return 2.
size_t callback_read(void* buffer, size_t item_size, size_t item_count, qor_chd::ChdCoreFile* file) {
    if (item_size == 0 || item_count == 0) return 0;
    std::ifstream& stream = owner(file).file;
    // A read that met the end of the file leaves eof and fail set, and the stream would refuse
    // further work until they are cleared.
    stream.clear();
    stream.read(static_cast<char*>(buffer), std::streamsize(item_size * item_count));
    // Only bad() marks an input/output error; a read that is merely short sets eof and fail.
    if (stream.bad()) owner(file).drive_failed = true;
    return size_t(stream.gcount()) / item_size;
}

int callback_close(qor_chd::ChdCoreFile* file) {
    owner(file).file.close();
    return 0;
}

int callback_seek(qor_chd::ChdCoreFile* file, int64_t offset, int origin) {
    std::ifstream& stream = owner(file).file;
    stream.clear();
    // Origins are numbered like SEEK_SET, SEEK_CUR and SEEK_END; a value other than 0 or 1 counts
    // from the end.
    const auto dir = origin == 0 ? std::ios::beg : origin == 1 ? std::ios::cur : std::ios::end;
    stream.seekg(std::streamoff(offset), dir);
    return stream.fail() ? -1 : 0;
}

// Asks for at most 511 bytes of the first entry with this tag, and the text stops at the first
// zero byte. On failure `text` is left as it was.
bool get_metadata_text(qor_chd::ChdFile* chd, uint32_t tag, std::string& text) {
    char buffer[kMetadataBytes] = {};
    uint32_t length = 0;
    if (qor_chd::chd_get_metadata(chd, tag, 0, buffer, kMetadataBytes - 1, &length, nullptr, nullptr) !=
        qor_chd::CHDERR_NONE)
        return false;
    text.assign(buffer, strnlen(buffer, kMetadataBytes - 1));
    return true;
}

bool fail(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

} // namespace

ChdImage::ChdImage() = default;

// The order matters: the read-ahead uses the CHD, and the CHD reads through the file, so each goes
// before what it depends on.
ChdImage::~ChdImage() {
    hunks.reset();
    if (chd) qor_chd::chd_close(chd);
    file.close();
}

std::unique_ptr<ChdImage> make_chd_image() {
    return std::make_unique<ChdImage>();
}

uint64_t chd_image_size(const ChdImage& image) {
    return image.sector_count * 2048;
}

// "TRACK:1 TYPE:MODE1_RAW FRAMES:300" with the key "TYPE:" gives "MODE1_RAW". The search is for
// plain text, so "TYPE:" also matches inside "PGTYPE:" and the earlier of the two wins.
std::string chd_metadata_value(const std::string& text, const std::string& key) {
    const size_t at = text.find(key);
    if (at == std::string::npos) return {};
    const size_t start = at + key.size();
    const size_t stop = text.find(' ', start);
    return text.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
}

// On failure the image may already hold an open file and CHD; its destructor releases them.
bool open_chd_image(ChdImage& image, const std::filesystem::path& path, std::string& error) {
    image.file.open(path, std::ios::binary);
    if (!image.file.is_open()) return fail(error, "cannot open the file");
    image.file.seekg(0, std::ios::end);
    const std::streamoff end = image.file.tellg();
    // tellg gives -1 when it fails, which becomes size 0.
    image.file_size = end > 0 ? uint64_t(end) : 0;
    image.file.clear();
    image.file.seekg(0);
    image.callbacks = {&image, callback_size, callback_read, callback_close, callback_seek};

    const qor_chd::ChdError rc =
        qor_chd::chd_open_core_file(&image.callbacks, qor_chd::CHD_OPEN_READ, nullptr, &image.chd);
    if (rc != qor_chd::CHDERR_NONE) {
        // Keeps the destructor from closing a CHD that did not open.
        image.chd = nullptr;
        if (rc == qor_chd::CHDERR_REQUIRES_PARENT)
            return fail(error, "CHD: it needs its parent CHD (make a standalone one with chdman)");
        return fail(error, std::string("CHD: ") + qor_chd::chd_error_string(rc));
    }
    const qor_chd::ChdHeader& header = *qor_chd::chd_get_header(image.chd);
    image.hunk_bytes = header.hunkbytes;
    // read_chd_bytes divides by the hunk size, so zero must be ruled out here.
    if (image.hunk_bytes < 1 || image.hunk_bytes > kMaxHunkBytes)
        return fail(error, "CHD: unusable hunk size");
    image.hunks = std::make_unique<qor_chd::ChdReadAhead>(image.chd, qor_chd::ChdReadAhead::default_threads());

    std::string text;
    if (get_metadata_text(image.chd, qor_chd::kDvdMetadataTag, text)) {
        image.frame_bytes = 2048;
        image.first_byte = 0;
        // Bytes after the last whole sector are left out.
        image.sector_count = header.logicalbytes / 2048;
        return true;
    }
    if (!get_metadata_text(image.chd, qor_chd::kCdTrack2MetadataTag, text) &&
        !get_metadata_text(image.chd, qor_chd::kCdTrackMetadataTag, text))
        return fail(error, "CHD: neither a DVD nor a CD image");

    // The offset skips what precedes the user data in a raw sector: 12 sync and 4 header bytes,
    // and for MODE2_RAW 8 more of subheader.
    const std::string type = chd_metadata_value(text, "TYPE:");
    uint64_t data_offset = 0;
    if (type == "MODE1" || type == "MODE2_FORM1")
        data_offset = 0;
    else if (type == "MODE1_RAW")
        data_offset = 16;
    else if (type == "MODE2_RAW")
        data_offset = 24;
    else
        return fail(error,
                    "CHD: the first track is " + (type.empty() ? std::string("of no known type") : type));
    // A missing key gives an empty text and so 0: without FRAMES the layout is refused below,
    // without PREGAP there is no pregap.
    const long frames = std::strtol(chd_metadata_value(text, "FRAMES:").c_str(), nullptr, 10);
    const long pregap = std::strtol(chd_metadata_value(text, "PREGAP:").c_str(), nullptr, 10);
    // A leading V says that the pregap's frames are in the CHD and must be skipped; otherwise the
    // track's data starts at once.
    const bool pregap_stored = chd_metadata_value(text, "PGTYPE:").starts_with("V");
    // A first track longer than the whole CHD is no CD layout either (and would overflow the size).
    if (header.unitbytes != kCdFrameBytes || frames <= 0 ||
        uint64_t(frames) > header.logicalbytes / kCdFrameBytes)
        return fail(error, "CHD: unusable CD layout");

    image.frame_bytes = kCdFrameBytes;
    if (pregap_stored && pregap > 0) {
        // With 1000 frames, 150 of them a stored pregap, the first sector lies 150 frames in and
        // 850 sectors remain.
        image.first_byte = uint64_t(pregap) * kCdFrameBytes + data_offset;
        // A pregap longer than the track leaves no sectors rather than a wrapped count.
        image.sector_count = frames > pregap ? uint64_t(frames - pregap) : 0;
    } else {
        image.first_byte = data_offset;
        image.sector_count = uint64_t(frames);
    }
    return true;
}

// The outer loop goes by sector, the inner one by hunk. Offset 3000 with length 2000 takes 1096
// bytes from byte 952 of sector 1, then 904 from sector 2. When a hunk fails midway, the
// destination keeps the bytes copied so far.
bool read_chd_bytes(ChdImage& image, uint64_t offset, void* destination, uint64_t length,
                    bool& out_of_range) {
    out_of_range = false;
    // Checked before anything is copied; out_of_range tells a bad request apart from a failed
    // read.
    if (!range_fits(image.sector_count * 2048, offset, length)) {
        out_of_range = true;
        return false;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    while (length > 0) {
        const uint64_t in_sector = offset % 2048;
        uint64_t piece = std::min<uint64_t>(length, 2048 - in_sector);
        uint64_t position = in_sector + image.first_byte + (offset / 2048) * image.frame_bytes;
        offset += piece;
        length -= piece;
        while (piece > 0) {
            const uint64_t hunk = position / image.hunk_bytes;
            const uint64_t start = position % image.hunk_bytes;
            // A hunk's bytes last only until the next hunk() call, so one pointer is kept and
            // reused while reads stay in that hunk.
            if (int64_t(hunk) != image.cached_hunk) {
                qor_chd::ChdError rc = qor_chd::CHDERR_HUNK_OUT_OF_RANGE;
                // A number beyond 32 bits would wrap to another hunk in the cast, so it fails with
                // the preset error instead.
                image.cached = hunk > UINT32_MAX ? nullptr : image.hunks->hunk(uint32_t(hunk), rc);
                if (!image.cached) {
                    // The failed call may have ended the old pointer's validity, so the next read
                    // has to fetch again.
                    image.cached_hunk = -1;
                    return false;
                }
                image.cached_hunk = int64_t(hunk);
            }
            // A sector may straddle two hunks: with 3000-byte hunks, 2048 bytes at position 2500
            // take 500 here and 1548 from the start of the next.
            const uint64_t take = std::min<uint64_t>(piece, image.hunk_bytes - start);
            std::memcpy(out, image.cached + start, take);
            out += take;
            position += take;
            piece -= take;
        }
    }
    return true;
}

} // namespace qor_setup
