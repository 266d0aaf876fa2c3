/*
 * Classifies a path by its content: check_game_folder reads the head of a file, matches it against
 * known signatures and falls back to the file's tail and size. The result pairs a kind, which
 * callers branch on, with a message for display. is_network_path stands apart and lets the folder
 * scan avoid remote locations.
 */
#include "setup/disc/disc_path_check.h"

#include "setup/disc/disc_platform.h"
#include "setup/disc/path_text.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <vector>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

// Must reach past the furthest signature tested, the five bytes at offset 39193, which end at
// 39198.
constexpr size_t kHeadBytes = 65536;
constexpr uint64_t kSmallestImage = 0x8800; // the first 17 sectors of 2048 bytes

// The length is explicit because some signatures contain zero bytes, and the size test keeps short
// heads from being read past their end.
bool starts_with(std::string_view head, const void* signature, size_t length, size_t offset = 0) {
    return head.size() >= offset + length && std::memcmp(head.data() + offset, signature, length) == 0;
}

// The first match wins, so order matters. The ISO 9660 test precedes the sync header test, so a
// raw image holding a file system counts as ISO; the looser cue sheet text test comes last.
uint32_t kind_from_head(std::string_view head) {
    const size_t n = head.size();
    if (n >= 4) {
        if (starts_with(head, "RVZ\x01", 4) || starts_with(head, "WIA\x01", 4) ||
            (n >= 32 && starts_with(head, "\xC2\x33\x9F\x3D", 4, 28)))
            return kKindGameCube;
        if (starts_with(head, "\x1F\x8B", 2)) return kKindGzip;
        if (starts_with(head, "PK\x03\x04", 4) || starts_with(head, "PK\x05\x06", 4)) return kKindZip;
        if (n >= 8 && starts_with(head, "MComprHD", 8)) return kKindChd;
        if (starts_with(head, "CISO", 4)) return kKindCso;
        if (starts_with(head, "ZISO", 4)) return kKindZso;
    } else if (n >= 2 && starts_with(head, "\x1F\x8B", 2)) {
        return kKindGzip;
    }
    if (starts_with(head, "\x37\x7A\xBC\xAF\x27\x1C", 6)) return kKind7z;
    if (starts_with(head, "Rar!\x1A\x07", 6)) return kKindRar;
    if (starts_with(head, "ECM\x00", 4)) return kKindEcm;
    if (starts_with(head, "MEDIA DESCRIPTOR", 16)) return kKindMdfOrRawCd;
    if (starts_with(head, "\xD6\xC3\xC4", 3)) return kKindXdelta;
    if (starts_with(head, "PPF", 3)) return kKindPpf;
    if (starts_with(head, "PATCH", 5)) return kKindIps;
    if (starts_with(head, "BPS1", 4)) return kKindBps;
    if (has_iso9660_signature(head)) return kKindIso9660;
    if (has_cd_sync_header(head)) return kKindMdfOrRawCd;
    if (looks_like_cue_sheet(head)) return kKindCueSheet;
    return kKindUnknown;
}

bool has_nero_footer(std::ifstream& file, uint64_t size) {
    char tail[12];
    // Reading the head of a short file leaves the stream at end of file with its fail bit set, and
    // seeking would then fail. The caller guarantees at least 12 bytes, so the subtraction can't
    // wrap.
    file.clear();
    file.seekg(std::streamoff(size - sizeof tail));
    if (!file.read(tail, sizeof tail)) return false;
    return std::memcmp(tail, "NERO", 4) == 0 || std::memcmp(tail + 4, "NER5", 4) == 0;
}

bool is_download_extension(const std::string& extension) {
    for (const char* e : {".!qb", ".part", ".partial", ".download", ".crdownload", ".opdownload"})
        if (extension == e) return true;
    return false;
}

} // namespace

bool has_iso9660_signature(std::string_view head) {
    // The mark sits one byte into sector 16. With 2048-byte sectors that is 16 * 2048 + 1 = 32769;
    // with raw 2352-byte sectors and a 16-byte header, 16 * 2352 + 16 + 1 = 37649.
    for (size_t offset : {32769u, 37649u, 37657u, 39185u, 39193u})
        if (starts_with(head, "CD001", 5, offset)) return true;
    return false;
}

bool has_cd_sync_header(std::string_view head) {
    return starts_with(head, "\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
}

bool looks_like_cue_sheet(std::string_view head) {
    std::string text(head);
    for (char& c : text) {
        // A zero byte means binary data, which rules out a text sheet.
        if (c == '\0') return false;
        c = char(std::toupper(static_cast<unsigned char>(c)));
    }
    auto skip_blanks = [&](size_t at) {
        while (at < text.size() &&
               (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            at++;
        return at;
    };
    size_t at = skip_blanks(0);
    if (at >= text.size()) return false;
    // A UTF-8 byte order mark may precede the first keyword, so it is skipped along with blanks
    // after it.
    if (text.compare(at, 3, "\xEF\xBB\xBF") == 0) at = skip_blanks(at + 3);
    bool keyword = false;
    for (const char* word : {"FILE", "REM", "CATALOG", "PERFORMER", "TITLE", "TRACK"})
        if (text.compare(at, std::strlen(word), word) == 0) keyword = true;
    // A leading keyword alone could open any text, so TRACK and INDEX must also occur somewhere in
    // the head.
    return keyword && text.find("TRACK") != std::string::npos && text.find("INDEX") != std::string::npos;
}

DiscPathCheck check_game_folder(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::status(path, ec))) {
        if (fs::exists(path / "SYSTEM.CNF", ec)) return {kKindFolderWithCnf, "folder holds SYSTEM.CNF"};
        return {kKindFolderWithoutCnf, "folder without SYSTEM.CNF"};
    }
    DiscPathCheck result;
    const fs::file_status status = fs::status(path, ec);
    const uintmax_t size = ec ? 0 : fs::file_size(path, ec);
    std::ifstream file;
    if (!ec && fs::exists(status)) file.open(path, std::ios::binary);
    if (ec || !file.is_open()) {
        result = {kKindUnknown, "cannot be read"};
    } else {
        std::vector<char> head(kHeadBytes);
        file.read(head.data(), std::streamsize(head.size()));
        const size_t got = size_t(file.gcount());
        result.kind = kind_from_head(std::string_view(head.data(), got));
        if (result.kind == kKindUnknown) {
            if (size > 11 && has_nero_footer(file, size)) {
                result.kind = kKindNero;
            } else if (size >= kSmallestImage) {
                result.message = "no known signature";
            } else {
                result = {kKindTooSmall, "smaller than a disc image can be"};
            }
        }
    }
    // Overrides any message set above but leaves the kind alone, so callers can still tell what
    // the partial file looks like.
    if (is_download_extension(lower_extension(path))) result.message = kStillDownloading;
    return result;
}

bool is_network_path(const fs::path& path) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    std::string text = string_from_path(absolute);
    // Tested before the shorter prefix below, which this form also matches; otherwise a network
    // share would be taken for a local path.
    if (text.starts_with("\\\\?\\UNC\\")) return true;
    if (text.starts_with("\\\\?\\") || text.starts_with("\\\\.\\")) {
        text = text.substr(4);
    } else if (text.starts_with("\\\\") || text.starts_with("//")) {
        return true;
    }
    return is_remote_drive(absolute);
}

} // namespace qor_setup
