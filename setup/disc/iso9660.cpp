/*
 * Reads the ISO 9660 directory records of a disc image and turns them into paths with a start
 * sector and a size. Reading begins at the primary volume descriptor, which gives the root
 * directory's extent, and next_record then steps through the directory bytes. list_iso_files walks
 * the tree, IsoPathLookup keeps the root and reads one more directory per path level, and
 * read_iso_root_file looks in the root alone. Limits on depth, bytes or records bound the work
 * that a damaged image can cause.
 */
#include "setup/disc/iso9660.h"

#include "setup/disc/chd/byte_order.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>

namespace qor_setup {
namespace {

// Sector 16 of 2048 bytes: 16 * 2048 = 0x8000.
constexpr uint64_t kPvdOffset = 0x8000;
constexpr int kMaxDirectoryDepth = 16;
constexpr uint64_t kMaxDirectoryBytes = 0x4000000;
// The whole walk, whatever the directories: overlapping or repeated extents must not multiply its work.
constexpr uint64_t kMaxWalkBytes = 4 * kMaxDirectoryBytes;
constexpr uint64_t kMaxWalkRecords = 1000000;
constexpr uint64_t kMaxRootBytes = 0x100000;
// 33 fixed bytes and a name of at least one byte.
constexpr uint32_t kMinRecordBytes = 34;
constexpr uint8_t kDirectoryFlag = 0x02;

struct PrimaryVolume {
    uint64_t volume_sectors = 0;
    uint64_t root_lba = 0;
    uint64_t root_size = 0;
};

// Fills the volume only after the type byte and the "CD001" mark both match, so a failure leaves
// it as it was. The root's directory record is embedded at byte 156, with its extent at +2 and its
// length at +10, as in any other record.
bool read_primary_volume(DiscImage& image, PrimaryVolume& volume) {
    uint8_t pvd[kDiscSectorBytes];
    if (!read_disc_bytes(image, kPvdOffset, pvd, sizeof pvd)) return false;
    if (pvd[0] != 1 || std::memcmp(pvd + 1, "CD001", 5) != 0) return false;
    volume.volume_sectors = load_le32(pvd + 80);
    volume.root_lba = load_le32(pvd + 156 + 2);
    volume.root_size = load_le32(pvd + 156 + 10);
    return true;
}

struct Record {
    uint64_t lba;
    uint64_t size;
    bool directory;
    // When this is set, next_record leaves the name as the previous record had it, so callers must
    // test it before they look at the name.
    bool self_or_parent;
    std::string name;
};

enum class Scan { Record, End, Malformed };

// One step over a directory's records; records never span a sector, a zero length byte skips to the next.
Scan next_record(const std::vector<uint8_t>& data, uint64_t& position, Record& record) {
    while (position < data.size()) {
        const uint8_t length = data[position];
        if (length == 0) {
            // Moves to the start of the next sector: from position 2100 it goes to (1 + 1) * 2048
            // = 4096. That may lie past the end, which the loop condition catches.
            position = (position / kDiscSectorBytes + 1) * kDiscSectorBytes;
            continue;
        }
        // This check must come before the fixed fields are read: it keeps r[32] and the fields
        // before it inside the data.
        if (length < kMinRecordBytes || !range_fits(data.size(), position, length)) return Scan::Malformed;
        const uint8_t* r = &data[position];
        const uint8_t name_length = r[32];
        // The name has to end inside its own record: a length of 40 leaves room for 7 name bytes.
        if (33u + name_length > length) return Scan::Malformed;
        position += length;
        record.lba = load_le32(r + 2);
        record.size = load_le32(r + 10);
        record.directory = (r[25] & kDirectoryFlag) != 0;
        // A directory lists itself as the single name byte 0 and its parent as the single byte 1;
        // following either would lead the walk back up.
        record.self_or_parent = name_length == 1 && (r[33] == 0 || r[33] == 1);
        if (!record.self_or_parent) record.name = iso_name_from_record(r + 33, name_length);
        return Scan::Record;
    }
    return Scan::End;
}

struct PendingDirectory {
    uint64_t lba;
    uint64_t size;
    std::string path;
    int depth;
    std::vector<uint64_t> lineage; // extents from the root down to this directory
};

} // namespace

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 0x7F may give.
bool equals_ignore_case(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Drops the version and then one trailing dot: "GAME.DAT;1" becomes "GAME.DAT" and "README.;1"
// becomes "README". The result can be empty, which is_valid_iso_name rejects.
std::string iso_name_from_record(const uint8_t* name, size_t length) {
    std::string text(reinterpret_cast<const char*>(name), length);
    const size_t semicolon = text.find(';');
    if (semicolon != std::string::npos) text.resize(semicolon);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Keeps a stored name to a single path component: with a separator, a colon or ".." it could point
// elsewhere once joined to a path.
bool is_valid_iso_name(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    return name.find_first_of("/\\:") == std::string::npos;
}

// Appends to out without clearing it, then sorts the whole of it by sector. On false, out may
// already hold part of the files, unsorted, so callers must not use it as a listing.
bool list_iso_files(DiscImage& image, std::vector<IsoFileEntry>& out) {
    PrimaryVolume volume;
    if (!read_primary_volume(image, volume)) return false;
    // Keyed by lba; equal keys keep their queue order. Smallest first keeps a compressed image reading
    // forwards.
    std::multimap<uint64_t, PendingDirectory> queue;
    queue.emplace(volume.root_lba,
                  PendingDirectory{volume.root_lba, volume.root_size, std::string(), 0, {volume.root_lba}});
    std::set<uint64_t> seen;
    std::vector<uint8_t> data;
    uint64_t walked_bytes = 0, walked_records = 0;
    while (!queue.empty()) {
        PendingDirectory dir = std::move(queue.begin()->second);
        queue.erase(queue.begin());
        // An extent is walked once, under the first path taken from the queue; a second name for
        // it is skipped without an error, and so is a directory that is too deep or too large. The
        // root has depth 0, so folders down to depth 16 are read.
        if (dir.depth > kMaxDirectoryDepth || !seen.insert(dir.lba).second || dir.size > kMaxDirectoryBytes)
            continue;
        walked_bytes += dir.size;
        // Checked before the buffer grows and the read starts, so the directory that crosses the
        // limit costs nothing.
        if (walked_bytes > kMaxWalkBytes) return false;
        data.resize(dir.size);
        if (!read_disc_bytes(image, dir.lba * kDiscSectorBytes, data.data(), dir.size)) return false;
        uint64_t position = 0;
        Record record;
        for (;;) {
            const Scan step = next_record(data, position, record);
            if (step == Scan::End) break;
            if (step == Scan::Malformed || ++walked_records > kMaxWalkRecords) return false;
            // Entries with unusable names are passed over and the listing goes on; only malformed
            // records end it.
            if (record.self_or_parent || !is_valid_iso_name(record.name)) continue;
            std::string path = dir.path.empty() ? record.name : dir.path + "/" + record.name;
            if (record.directory) {
                // A folder that is its own ancestor is a damaged directory, not a second name for one.
                if (std::find(dir.lineage.begin(), dir.lineage.end(), record.lba) != dir.lineage.end())
                    return false;
                std::vector<uint64_t> lineage = dir.lineage;
                lineage.push_back(record.lba);
                queue.emplace(record.lba, PendingDirectory{record.lba, record.size, std::move(path),
                                                           dir.depth + 1, std::move(lineage)});
            } else
                out.push_back({std::move(path), record.lba, record.size});
        }
    }
    // Files that share a start sector keep the order in which the walk found them.
    std::stable_sort(out.begin(), out.end(),
                     [](const IsoFileEntry& a, const IsoFileEntry& b) { return a.lba < b.lba; });
    return true;
}

// ok_ stays false on the early return and takes the outcome of the root read otherwise; find gives
// nothing until it is true.
IsoPathLookup::IsoPathLookup(DiscImage& image) : image_(image) {
    PrimaryVolume volume;
    if (!read_primary_volume(image, volume) || volume.root_size > kMaxDirectoryBytes) return;
    root_.resize(volume.root_size);
    ok_ = read_disc_bytes(image, volume.root_lba * kDiscSectorBytes, root_.data(), root_.size());
}

// Splits the path at slashes, then matches one name per level, reading the next directory only
// after its name was found. Empty parts are dropped, so "/DATA//A.BIN" looks up the same as
// "DATA/A.BIN". The returned path has the disc's spelling, not the caller's.
std::optional<IsoFileEntry> IsoPathLookup::find(const std::string& path) {
    if (!ok_) return std::nullopt;
    std::vector<std::string> names;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start) names.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    // The same reach as the full walk: 16 folders and then the file.
    if (names.empty() || names.size() > size_t(kMaxDirectoryDepth) + 1) return std::nullopt;
    std::vector<uint8_t> below;
    const std::vector<uint8_t>* data = &root_;
    std::string found_path;
    for (size_t i = 0; i < names.size(); i++) {
        const bool last = i + 1 == names.size();
        uint64_t position = 0;
        Record record;
        bool hit = false;
        for (;;) {
            const Scan step = next_record(*data, position, record);
            if (step != Scan::Record) return std::nullopt;
            // The last name must be a file and the earlier ones folders, so an entry of the wrong
            // sort is skipped even when its name matches.
            if (record.self_or_parent || !is_valid_iso_name(record.name) || record.directory == last) continue;
            if (equals_ignore_case(record.name, names[i])) {
                hit = true;
                break;
            }
        }
        if (!hit) return std::nullopt;
        found_path += found_path.empty() ? record.name : "/" + record.name;
        if (last) return IsoFileEntry{found_path, record.lba, record.size};
        if (record.size > kMaxDirectoryBytes) return std::nullopt;
        std::vector<uint8_t> next(record.size);
        if (!read_disc_bytes(image_, record.lba * kDiscSectorBytes, next.data(), next.size())) return std::nullopt;
        // data points at root_ for the first level and at below from then on; root_ is left
        // unchanged for later calls.
        below = std::move(next);
        data = &below;
    }
    return std::nullopt;
}

bool has_iso_primary_volume(DiscImage& image) {
    PrimaryVolume volume;
    return read_primary_volume(image, volume);
}

// Compares the full path and takes the first match, which in a list from list_iso_files is the one
// with the lowest sector.
std::optional<IsoFileEntry> find_iso_file(const std::vector<IsoFileEntry>& list, const std::string& path) {
    for (const IsoFileEntry& entry : list)
        if (equals_ignore_case(entry.path, path)) return entry;
    return std::nullopt;
}

bool read_iso_root_file(DiscImage& image, const std::string& name, uint64_t max_size, std::string& out) {
    // With no known size, 17 sectors (17 * 2048 = 0x8800) are assumed first, just enough to take
    // in the descriptor in sector 16.
    if (!image.size_known) image.size = 0x8800;
    PrimaryVolume volume;
    if (!read_primary_volume(image, volume)) return false;
    // The volume's own sector count then replaces the guess, with 18 sectors (0x9000) when it
    // claims fewer than 19. The new size stays in the image after the call.
    if (!image.size_known)
        image.size = volume.volume_sectors < 19 ? 0x9000 : volume.volume_sectors * kDiscSectorBytes;
    if (volume.root_size < 1 || volume.root_size > kMaxRootBytes) return false;
    std::vector<uint8_t> data(volume.root_size);
    if (!read_disc_bytes(image, volume.root_lba * kDiscSectorBytes, data.data(), data.size())) return false;
    uint64_t position = 0;
    Record record;
    for (;;) {
        const Scan step = next_record(data, position, record);
        if (step != Scan::Record) return false;
        if (record.self_or_parent || record.directory || !equals_ignore_case(record.name, name)) continue;
        // The first file of that name decides: if it is empty or over max_size the search fails
        // instead of going on.
        if (record.size == 0 || record.size > max_size) return false;
        out.resize(record.size);
        return read_disc_bytes(image, record.lba * kDiscSectorBytes, out.data(), record.size);
    }
}

} // namespace qor_setup
