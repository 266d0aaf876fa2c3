/*
 * Maps guest disc paths to host files, gives a newly resolved path its own run of sector numbers,
 * and reads data by sector number. A lookup normalizes the path and tries the table, then the disc
 * folder by exact name, by name in any case, and through an index of the whole folder. The result
 * is entered in the table, where sector reads look first; they turn to the configured image when
 * no entry holds the sector. A file therefore has to be resolved before its sectors can be read.
 * Lookups and reads also leave their outcome in one shared error flag.
 */
#include "runtime/sdk/cdvd/cd_file_table.h"

#include "iop/host_files/iop_guest_path.h"
#include "runtime/base/runtime_paths.h"
#include "setup/disc/disc_image.h"

#include "common/StringUtil.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace ps2_stubs {

namespace {

// Only `s` is lowered, so `prefix` has to be given in lower case.
bool starts_with_nocase(const std::string& s, const char* prefix) {
    const size_t n = std::strlen(prefix);
    return s.size() >= n && StringUtil::ToLowerString(s.substr(0, n)) == prefix;
}

// A ';' followed by one or more digits and nothing else ends the path.
std::string cut_version(std::string s) {
    // The search stops at the first ';', so "A.BIN;1" becomes "A.BIN", while "A.BIN;" and "A;1;2"
    // come back unchanged.
    const size_t semi = s.find(';');
    if (semi == std::string::npos || semi + 1 == s.size()) return s;
    for (size_t i = semi + 1; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return s;
    s.resize(semi);
    return s;
}

// Letters and other characters pass through, and each digit run keeps at least one digit:
// "file007a00" becomes "file7a0".
std::string strip_leading_zeros_of_digit_runs(const std::string& name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
            out += name[i++];
            continue;
        }
        size_t end = i;
        while (end < name.size() && std::isdigit(static_cast<unsigned char>(name[end])))
            ++end;
        size_t first = i;
        while (first + 1 < end && name[first] == '0')
            ++first;
        out.append(name, first, end - first);
        i = end;
    }
    return out;
}

// A path that cannot be examined counts as not regular; the error code form keeps the lookup from
// throwing.
bool is_regular(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Paths that would leave the disc folder are never looked up.
bool stays_inside(const fs::path& rel) {
    // Joining a rooted path to the disc folder would replace that folder instead of extending it.
    if (rel.has_root_path()) return false;
    for (const fs::path& element : rel)
        if (element == "..") return false;
    return true;
}

// Each element matched by name in any letter case, the host's own case kept.
bool walk_ignoring_case(const fs::path& root, const fs::path& rel, fs::path& found) {
    fs::path current = root;
    for (const fs::path& element : rel) {
        std::error_code ec;
        // The exact spelling is tried first, which spares listing the directory; otherwise the
        // first entry that matches in lower case is taken.
        if (fs::exists(current / element, ec)) {
            current /= element;
            continue;
        }
        const std::string wanted = StringUtil::ToLowerString(element.string());
        fs::directory_iterator it(current, ec), end;
        if (ec) return false;
        bool matched = false;
        for (; it != end; it.increment(ec)) {
            if (ec) return false;
            if (StringUtil::ToLowerString(it->path().filename().string()) == wanted) {
                current = it->path();
                matched = true;
                break;
            }
        }
        // A failed increment turns the iterator into the end iterator, so the loop can stop with
        // `ec` set and has to be checked here too.
        if (!matched || ec) return false;
    }
    if (!is_regular(current)) return false;
    found = current;
    return true;
}

} // namespace

// "cdrom0:\DATA\MOVIE.BIN;1" becomes "DATA/MOVIE.BIN". Backslashes are turned first so that the
// later steps meet one separator. Blanks go before the version, because a blank after ";1" would
// keep cut_version from recognizing it.
std::string normalizeCdPath(const std::string& path) {
    std::string s = path;
    std::replace(s.begin(), s.end(), '\\', '/');
    if (starts_with_nocase(s, "cdrom0:"))
        s.erase(0, 7);
    else if (starts_with_nocase(s, "cdrom:"))
        s.erase(0, 6);
    size_t first = 0;
    while (first < s.size() && (s[first] == '/' || s[first] == '\\'))
        ++first;
    s.erase(0, first);
    auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    s.erase(s.begin(), std::find_if_not(s.begin(), s.end(), blank));
    while (!s.empty() && blank(s.back()))
        s.pop_back();
    return cut_version(s);
}

// "DATA01/Movie007.BIN;1" gives "data01/movie7.bin": the folder is only lowered, while the name
// also loses its leading zeros. The version is cut again on the name alone, since a ';' in a
// folder name stops the cut on the whole path, as in "A;b/C;1".
std::string cdLoosePathKeyFromRelative(const fs::path& relative) {
    const std::string n = normalizeCdPath(relative.generic_string());
    if (n.empty()) throw std::runtime_error("cdLoosePathKeyFromRelative: normalized path is empty");
    const size_t slash = n.find_last_of("/\\");
    std::string folder = slash == std::string::npos ? std::string() : n.substr(0, slash);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    folder = StringUtil::ToLowerString(folder);
    const std::string name =
        strip_leading_zeros_of_digit_runs(StringUtil::ToLowerString(cut_version(slash == std::string::npos ? n : n.substr(slash + 1))));
    return folder.empty() ? name : folder + "/" + name;
}

fs::path cdRootFolder() {
    const RuntimePaths& paths = runtime_paths();
    if (!paths.cdRoot.empty()) return fs::path(paths.cdRoot);
    if (!paths.elfDirectory.empty()) return fs::path(paths.elfDirectory);
    // With neither folder configured the current directory serves, or "." if the system cannot
    // tell it.
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    return ec ? fs::path(".") : cwd.lexically_normal();
}

// The configured image stays open between reads: a compressed image would otherwise restart its
// decompression from the start for every read.
struct CdVirtualDisc::OpenImage {
    // The path the image was opened from; image() compares it to decide whether the open image can
    // be reused.
    fs::path path;
    qor_setup::DiscImage image;
    bool opened = false;
};

CdVirtualDisc::CdVirtualDisc() = default;
// Defined here, where OpenImage is complete, because destroying the unique_ptr needs the full
// type.
CdVirtualDisc::~CdVirtualDisc() = default;

// Walks the whole folder once and fills both maps. emplace keeps the first file met under a key,
// so among files of the same name in different folders the walk order decides. A missing or
// unlistable root counts as a finished, empty index and is not walked again until the root
// changes.
bool CdVirtualDisc::buildIndex(const fs::path& root) {
    byName_.clear();
    byLooseKey_.clear();
    indexedRoot_ = root;
    indexBuilt_ = true;
    std::error_code ec;
    if (!fs::exists(root, ec)) return true;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return true; // a root that cannot be listed gives an empty index
    // Root and files are both made canonical, so that symbolic links in the root do not spoil the
    // relative path.
    const fs::path canonicalRoot = fs::weakly_canonical(root, ec);
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (!is_regular(p)) continue;
        byName_.emplace(StringUtil::ToLowerString(p.filename().string()), p);
        // A separate error code lets one bad file be skipped; an error in `ec` would end the walk.
        std::error_code rel_ec;
        const fs::path rel = fs::weakly_canonical(p, rel_ec).lexically_relative(canonicalRoot);
        if (rel_ec || rel.empty()) continue;
        // cdLoosePathKeyFromRelative throws on a path that normalizes to nothing, so that case is
        // caught first.
        const std::string key = normalizeCdPath(rel.generic_string()).empty() ? std::string()
                                                                               : cdLoosePathKeyFromRelative(rel);
        if (!key.empty()) byLooseKey_.emplace(key, p);
    }
    if (ec) {
        // A walk cut short by the file system is tried again at the next lookup.
        indexBuilt_ = false;
        return false;
    }
    return true;
}

// The index is built on first need and again when the root differs. The bare file name is tried
// first and ignores the folder asked for; the loose key does compare the folder but forgives
// leading zeros in the name.
bool CdVirtualDisc::findInIndex(const fs::path& root, const fs::path& rel, fs::path& found) {
    if ((!indexBuilt_ || indexedRoot_ != root) && !buildIndex(root)) return false;
    if (auto it = byName_.find(StringUtil::ToLowerString(rel.filename().string())); it != byName_.end()) {
        found = it->second;
        return true;
    }
    if (auto it = byLooseKey_.find(cdLoosePathKeyFromRelative(rel)); it != byLooseKey_.end()) {
        found = it->second;
        return true;
    }
    return false;
}

// Fills `out` only on success. The table key is the normalized path in lower case, so spellings
// that differ in case, prefix or version share one entry and keep the same sector numbers for the
// life of the object.
bool CdVirtualDisc::resolveCdFile(const std::string& guestPath, CdMappedFile& out) {
    const std::string normalized = normalizeCdPath(guestPath);
    const std::string key = StringUtil::ToLowerString(normalized);
    if (key.empty()) return errorFlag_ = true, false;
    if (auto it = entries_.find(key); it != entries_.end()) {
        out = it->second;
        errorFlag_ = false;
        return true;
    }
    const fs::path root = cdRootFolder();
    const fs::path rel(normalized);
    if (!stays_inside(rel)) return errorFlag_ = true, false;
    fs::path host = (root / rel).lexically_normal();
    // Cheapest test first: the path as given, then a walk ignoring case, then the index. The two
    // searches write `host` only when they succeed.
    if (!is_regular(host) && !walk_ignoring_case(root, rel, host) && !findInIndex(root, rel, host))
        return errorFlag_ = true, false;
    std::error_code ec;
    const uint64_t bytes = fs::file_size(host, ec);
    if (ec) return errorFlag_ = true, false;
    CdMappedFile entry;
    entry.hostPath = host;
    entry.size = static_cast<uint32_t>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
    // Rounded up, with at least one sector so that an empty file still has a place: 0 bytes give
    // 1, 2048 give 1, 2049 give 2.
    entry.sectors = static_cast<uint32_t>(std::max<uint64_t>(1, (bytes + kCdSectorBytes - 1) / kCdSectorBytes));
    entry.lbn = nextLbn_;
    // A first file of 5000 bytes takes 3 sectors from 0x100000, and the next file starts at
    // 0x100004.
    nextLbn_ = entry.lbn + entry.sectors + 1; // one free sector after every file
    entries_.emplace(key, entry);
    out = entry;
    errorFlag_ = false;
    return true;
}

// The end is exclusive and summed in 64 bits so it cannot wrap. With 3 sectors at 0x100000, sector
// 0x100002 is found and the free sector 0x100003 is not.
std::optional<CdMappedFile> CdVirtualDisc::findMappedFileAt(uint32_t lbn) const {
    for (const auto& [key, e] : entries_)
        if (lbn >= e.lbn && uint64_t{lbn} < uint64_t{e.lbn} + e.sectors) return e;
    return std::nullopt;
}

// `destination` must have room for `length` bytes. It is cleared before the file is opened, so a
// failed open leaves zeros and not old data.
bool CdVirtualDisc::readHostFileAt(const fs::path& path, uint64_t offset, uint8_t* destination, uint64_t length) {
    if (!destination) return errorFlag_ = true, false;
    std::memset(destination, 0, length);
    std::ifstream in;
    if (kiro::iop::is_openable_host_file(path)) in.open(path, std::ios::binary);
    bool ok = false;
    if (in.is_open() && in) {
        in.seekg(static_cast<std::streamoff>(offset));
        if (in) {
            in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(length));
            ok = true; // a short read leaves the rest zero
        }
    }
    errorFlag_ = !ok;
    return ok;
}

// The pointer belongs to this object and stays usable until a call with another path replaces the
// image.
CdVirtualDisc::OpenImage* CdVirtualDisc::image(const fs::path& path) {
    if (!image_ || image_->path != path) {
        image_ = std::make_unique<OpenImage>();
        image_->path = path;
        std::string error;
        image_->opened = qor_setup::open_disc_image(image_->image, path, error);
    }
    // A failed open is tried again on the next read.
    if (!image_->opened) {
        image_.reset();
        return nullptr;
    }
    return image_.get();
}

// False means the count is unknown, not zero, and leaves `count` alone. A partial last sector is
// not counted: 5000 bytes give 2.
bool CdVirtualDisc::cdImageSectorCount(uint64_t& count) {
    const fs::path path(runtime_paths().discImage);
    if (path.empty()) return false;
    OpenImage* open = image(path);
    if (!open) return false;
    const qor_setup::DiscImage& d = open->image;
    uint64_t bytes = 0;
    switch (d.kind) {
    case qor_setup::kDiscGzip: return false; // its length is known only once it has been read through
    case qor_setup::kDiscZipDeflated: bytes = d.expected_size; break;
    default: bytes = qor_setup::disc_image_size(d); break;
    }
    count = bytes / kCdSectorBytes;
    return true;
}

// Mapped files win over the image for the same sector number. `length` sets how much is read;
// `count` serves only the range check and the log. A read running past the end of a mapped file
// yields zeros, not the data of the next file.
bool CdVirtualDisc::readCdSectors(uint32_t lbn, uint32_t count, uint8_t* destination, uint64_t length) {
    if (const auto mapped = findMappedFileAt(lbn))
        return readHostFileAt(mapped->hostPath, uint64_t{lbn - mapped->lbn} * kCdSectorBytes, destination, length);
    const fs::path path(runtime_paths().discImage);
    if (path.empty()) {
        std::cerr << "sceCdRead unresolved LBN 0x" << std::hex << lbn << std::dec << " sectors=" << count
                  << " (no mapped file and no configured CD image)" << std::endl;
        return errorFlag_ = true, false;
    }
    uint64_t total = 0;
    // The range is checked only when the image length is known. With 100 sectors, a read of 2 at
    // sector 99 is refused, since 101 exceeds 100.
    if (cdImageSectorCount(total) && (lbn >= total || uint64_t{lbn} + count > total))
        return errorFlag_ = true, false;
    if (!destination) return errorFlag_ = true, false;
    std::memset(destination, 0, length);
    OpenImage* open = image(path);
    const bool ok = open && qor_setup::read_disc_bytes(open->image, uint64_t{lbn} * kCdSectorBytes, destination, length);
    errorFlag_ = !ok;
    return ok;
}

CdVirtualDisc& cd_virtual_disc() {
    // Constructed at the first call and kept until the process ends, so the table outlives any
    // single CD call.
    static CdVirtualDisc disc;
    return disc;
}

} // namespace ps2_stubs
