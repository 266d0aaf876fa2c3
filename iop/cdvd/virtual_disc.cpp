/*
 * Turns a host folder into an ISO 9660 volume that can be read by sector or searched by path.
 * build_virtual_disc() scans the tree into entries_, sizes the directories, gives every entry its
 * sectors and renders descriptors, path tables and directories into sectors_. File contents are
 * not copied: read_virtual_disc_sector() finds the owning file and reads it through the host.
 * Entries refer to each other by index into entries_, with the root at 0. The build must have
 * succeeded before sectors are read; the path search runs it itself.
 */
#include "iop/cdvd/virtual_disc.h"

#include "iop/host_files/iop_guest_path.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace kiro::iop {
namespace {

namespace fs = std::filesystem;

// Keeps a record's length within its single byte: 200 name bytes plus ";1" make 33 + 202 + 1 =
// 236.
constexpr size_t kMaxNameBytes = 200;
constexpr uint32_t kRecordHeader = 33;

// Records have even length, so an even name gets a padding byte: 12 name bytes give 46, and 11
// give 44 without padding.
uint32_t record_length(size_t nameLength) {
    return uint32_t(kRecordHeader + nameLength + (nameLength % 2 == 0 ? 1 : 0));
}

// ISO 9660 stores such numbers little-endian and then big-endian: 0x0800 becomes 00 08 08 00.
void put_both16(uint8_t* at, uint16_t value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

void put_both32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = uint8_t(value >> (8 * i));
        at[7 - i] = uint8_t(value >> (8 * i));
    }
}

// Writes only the fields that are not zero, so the destination must be zeroed beforehand. It must
// also have room for record_length(name.size()) bytes.
void put_record(uint8_t* at, uint32_t sector, uint32_t size, bool directory, std::string_view name) {
    at[0] = uint8_t(record_length(name.size()));
    put_both32(at + 2, sector);
    put_both32(at + 10, size);
    at[25] = directory ? 2 : 0;
    put_both16(at + 28, 1);
    at[32] = uint8_t(name.size());
    std::memcpy(at + 33, name.data(), name.size());
}

// Offsets of "." and "..", then of each child, with no record crossing a sector boundary.
template <typename Visit>
uint32_t walk_records(const std::vector<uint64_t>& children, const std::vector<VirtualDiscEntry>& entries,
                      Visit visit) {
    // The "." and ".." records have one-byte names and take 34 bytes each.
    uint32_t offset = 68;
    for (uint64_t child : children) {
        const uint32_t length = record_length(entries[child].iso_name.size());
        // A record of 46 bytes at offset 2030 would end at 2076, so it moves to 2048 and the 18
        // bytes before it stay zero.
        if (offset % kDiscSectorSize + length > kDiscSectorSize) offset = (offset / kDiscSectorSize + 1) * kDiscSectorSize;
        visit(offset, entries[child]);
        offset += length;
    }
    return offset;
}

// The name as recorded: ASCII letters raised, each byte from 0x80 up replaced by an underscore,
// and a version added to files that have no semicolon. The cut to kMaxNameBytes comes before the
// version so that the suffix survives it.
std::string iso_name_for(const fs::path& path, bool directory) {
    std::string name = path.filename().string();
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) c = '_';
        else if (byte >= 'a' && byte <= 'z') c = char(byte - 'a' + 'A');
    }
    if (name.size() > kMaxNameBytes) name.resize(kMaxNameBytes);
    if (!directory && name.find(';') == std::string::npos) name += ";1";
    return name;
}

struct Listed {
    fs::path path;
    bool directory;
    std::string name;
};

} // namespace

// Only a semicolon followed by digits alone is cut: "a.bin;1" gives "A.BIN", while "a;" and "a;b"
// keep their tails.
std::string normalise_disc_name(std::string_view name) {
    std::string out(name);
    const size_t semi = out.rfind(';');
    if (semi != std::string::npos && semi + 1 < out.size() &&
        std::all_of(out.begin() + long(semi) + 1, out.end(), [](char c) { return c >= '0' && c <= '9'; }))
        out.resize(semi);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

std::optional<std::vector<std::string>> disc_path_components(std::string_view rest) {
    std::vector<std::string> components;
    size_t start = 0;
    // With <= the end of the path is still visited once, which yields an empty component that is
    // skipped. An empty path thus gives an empty list, which the search takes as the root.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string_view::npos) slash = rest.size();
        const std::string_view component = rest.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return std::nullopt;
        components.push_back(normalise_disc_name(component));
    }
    return components;
}

// Adds the children of one directory and descends into each subdirectory as soon as it is added.
// The parent is passed as an index because entries_ grows during the recursion and may move, which
// would leave a reference dangling.
void VirtualDisc::scan(uint64_t parent) {
    std::vector<Listed> listed;
    std::error_code ec;
    fs::directory_iterator it(entries_[parent].host_path, ec), end;
    // A listing that cannot be opened is an empty folder; one that breaks off keeps what came before.
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        // Following links could lead out of the folder or round in a circle, so they are left out,
        // as is anything whose status cannot be read.
        if (it->is_symlink(statusError) || statusError) continue;
        const fs::file_status status = it->status(statusError);
        if (statusError) continue;
        const bool directory = fs::is_directory(status);
        if (!directory && !fs::is_regular_file(status)) continue;
        listed.push_back({it->path(), directory, iso_name_for(it->path(), directory)});
    }
    // The host lists a folder in no fixed order; sorting by recorded name makes the sector layout
    // independent of it and gives the order the records are written in.
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) { return a.name < b.name; });
    for (Listed& item : listed) {
        VirtualDiscEntry entry;
        if (!item.directory) {
            std::error_code sizeError;
            const uintmax_t size = fs::file_size(item.path, sizeError);
            if (sizeError) continue;
            entry.size = uint32_t(std::min<uintmax_t>(size, UINT32_MAX));
        }
        entry.host_path = std::move(item.path);
        entry.iso_name = std::move(item.name);
        entry.parent = parent;
        entry.is_directory = item.directory;
        const uint64_t index = entries_.size();
        entries_.push_back(std::move(entry));
        entries_[parent].children.push_back(index);
        if (item.directory) scan(index);
    }
}

bool VirtualDisc::build_virtual_disc() {
    if (built_) return built_ok_;
    // Set before any work, so a failed build is remembered as well: later calls return false
    // without scanning again until clear().
    built_ = true;
    const std::string folder = host_.hostPathByKind(1);
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(fs::path(folder), ec)) return false;
    VirtualDiscEntry root;
    root.host_path = fs::path(folder);
    root.is_directory = true;
    entries_.push_back(std::move(root));
    scan(0);

    // Record lengths depend on names alone, so directories can be sized before any sector is
    // assigned. Records ending at offset 2100 need 4096 bytes, or 2 sectors.
    for (VirtualDiscEntry& entry : entries_) {
        if (!entry.is_directory) continue;
        const uint32_t end = walk_records(entry.children, entries_, [](uint32_t, const VirtualDiscEntry&) {});
        entry.size = std::max<uint32_t>(kDiscSectorSize, (end + kDiscSectorSize - 1) / kDiscSectorSize * kDiscSectorSize);
        entry.sector_count = entry.size / kDiscSectorSize;
    }
    // Sector numbers are 32 bits on the disc; a folder whose files pass that is no volume.
    uint64_t next = kVirtualDiscFirstExtent;
    // Directories come first, starting at kVirtualDiscFirstExtent, and all files follow, which
    // keeps files_ sorted by sector for the bisection.
    for (VirtualDiscEntry& entry : entries_)
        if (entry.is_directory) {
            entry.first_sector = uint32_t(next);
            next += entry.sector_count;
        }
    for (uint64_t index = 0; index < entries_.size(); ++index)
        if (VirtualDiscEntry& entry = entries_[index]; !entry.is_directory) {
            files_.push_back(index);
            entry.first_sector = uint32_t(next);
            // Rounded up in 64 bits because a size near the 32-bit limit would wrap. 2049 bytes
            // take 2 sectors; an empty file takes none and shares its first sector number with
            // whatever follows.
            entry.sector_count = uint32_t((uint64_t(entry.size) + kDiscSectorSize - 1) / kDiscSectorSize);
            next += entry.sector_count;
            if (next > UINT32_MAX) return false;
        }
    total_sectors_ = uint32_t(std::max<uint64_t>(next, kVirtualDiscMinSectors));

    // This reference stays good while write_path_tables() adds sectors: an unordered_map may
    // rehash on insertion but does not move its elements.
    Sector& pvd = sectors_[16];
    pvd.fill(0);
    pvd[0] = 1;
    std::memcpy(&pvd[1], "CD001", 5);
    pvd[6] = 1;
    std::memcpy(&pvd[8], "KIRORECOMP                      ", 32);
    std::memcpy(&pvd[40], "KIRO VIRTUAL DISC               ", 32);
    put_both32(&pvd[80], total_sectors_);
    put_both16(&pvd[120], 1);
    put_both16(&pvd[124], 1);
    put_both16(&pvd[128], kDiscSectorSize);
    // The length is given explicitly because the root's name is one zero byte, which a plain
    // literal would turn into an empty name.
    put_record(&pvd[156], entries_[0].first_sector, entries_[0].size, true, std::string_view("\0", 1));
    pvd[881] = 1;
    write_path_tables(pvd.data());
    Sector& terminator = sectors_[17];
    terminator.fill(0);
    terminator[0] = 255;
    std::memcpy(&terminator[1], "CD001", 5);
    terminator[6] = 1;

    // Has to come last, since each directory records the sectors and sizes of its children and its
    // parent.
    for (const VirtualDiscEntry& entry : entries_)
        if (entry.is_directory) lay_out_directory(entry);
    built_ok_ = true;
    return true;
}

// ISO readers that find files through the path tables (libarchive's among them) need them; both fit in the
// two free sectors before the first extent for any folder tree a game has, and are left out when they do not.
void VirtualDisc::write_path_tables(uint8_t* descriptor) {
    std::vector<uint64_t> order{0};
    std::vector<uint16_t> parentNumber{1};
    // Walks the tree level by level while order grows, hence the index loop. A directory's number
    // is its position plus one, the root being 1 and its own parent, so parents are numbered
    // before their children.
    for (size_t i = 0; i < order.size(); ++i)
        for (uint64_t child : entries_[order[i]].children)
            if (entries_[child].is_directory) {
                order.push_back(child);
                parentNumber.push_back(uint16_t(std::min<size_t>(i + 1, UINT16_MAX)));
            }
    std::vector<uint8_t> little, big;
    for (size_t i = 0; i < order.size(); ++i) {
        const VirtualDiscEntry& dir = entries_[order[i]];
        const std::string name = i == 0 ? std::string(1, '\0') : dir.iso_name;
        // Both tables have the same layout and length and differ only in byte order: name length
        // at 0, sector at 2, parent number at 6, name at 8, padded to even length.
        const size_t at = little.size();
        little.resize(at + 8 + name.size() + (name.size() & 1), 0);
        big.resize(little.size(), 0);
        little[at] = big[at] = uint8_t(name.size());
        for (int b = 0; b < 4; ++b) {
            little[at + 2 + b] = uint8_t(dir.first_sector >> (8 * b));
            big[at + 5 - b] = uint8_t(dir.first_sector >> (8 * b));
        }
        little[at + 6] = uint8_t(parentNumber[i]);
        little[at + 7] = uint8_t(parentNumber[i] >> 8);
        big[at + 6] = uint8_t(parentNumber[i] >> 8);
        big[at + 7] = uint8_t(parentNumber[i]);
        std::memcpy(&little[at + 8], name.data(), name.size());
        std::memcpy(&big[at + 8], name.data(), name.size());
        // Leaves before the descriptor or any sector is touched, so tables that do not fit leave
        // their descriptor fields zero.
        if (little.size() > kDiscSectorSize || order.size() > UINT16_MAX) return;
    }
    put_both32(descriptor + 132, uint32_t(little.size()));
    const uint32_t lSector = kPathTableSector, mSector = kPathTableSector + 1;
    for (int b = 0; b < 4; ++b) descriptor[140 + b] = uint8_t(lSector >> (8 * b));
    for (int b = 0; b < 4; ++b) descriptor[148 + b] = uint8_t(mSector >> (8 * (3 - b)));
    Sector& l = sectors_[lSector];
    Sector& m = sectors_[mSector];
    l.fill(0);
    m.fill(0);
    std::memcpy(l.data(), little.data(), little.size());
    std::memcpy(m.data(), big.data(), big.size());
}

void VirtualDisc::lay_out_directory(const VirtualDiscEntry& directory) {
    std::vector<uint8_t> extent(directory.size, 0);
    // The root's parent index is 0, so its ".." record points back to the root itself.
    const VirtualDiscEntry& parent = entries_[directory.parent];
    put_record(extent.data(), directory.first_sector, directory.size, true, std::string_view("\0", 1));
    put_record(extent.data() + 34, parent.first_sector, parent.size, true, "\1");
    walk_records(directory.children, entries_, [&](uint32_t offset, const VirtualDiscEntry& child) {
        put_record(extent.data() + offset, child.first_sector, child.size, child.is_directory, child.iso_name);
    });
    for (uint32_t i = 0; i < directory.sector_count; ++i)
        std::memcpy(sectors_[directory.first_sector + i].data(), extent.data() + size_t(i) * kDiscSectorSize,
                    kDiscSectorSize);
}

// Sectors rendered by the build are copied out, file sectors are read from the host, and other
// sectors below total_sectors_ read as zeros. Anything past the end fails.
bool VirtualDisc::read_virtual_disc_sector(uint32_t sector, uint8_t* out) {
    if (const auto stored = sectors_.find(sector); stored != sectors_.end()) {
        std::memcpy(out, stored->second.data(), kDiscSectorSize);
        return true;
    }
    std::memset(out, 0, kDiscSectorSize);
    // Files follow the directories in ascending sector order, so the owner is found by bisection.
    const auto owner = std::partition_point(files_.begin(), files_.end(), [&](uint64_t index) {
        return entries_[index].first_sector + uint64_t(entries_[index].sector_count) <= sector;
    });
    VirtualDiscEntry* file = owner == files_.end() ? nullptr : &entries_[*owner];
    if (file && file->first_sector <= sector) {
        // Opened at the first read of the file and kept in the entry until clear() closes it.
        if (!file->file_handle) file->file_handle = host_.openHostFile(file->host_path.string());
        if (!file->file_handle) return false;
        const uint64_t offset = uint64_t(sector - file->first_sector) * kDiscSectorSize;
        // The last sector is usually short: a file of 3000 bytes has 952 left in its second
        // sector, and the rest keeps the zeros set above. Getting fewer bytes than the scan
        // promised counts as a failure.
        const uint64_t length = std::min<uint64_t>(file->size - offset, kDiscSectorSize);
        uint64_t count = 0;
        return host_.readHostFile(file->file_handle, offset, out, length, count) && count == length;
    }
    return sector < total_sectors_;
}

// Walks down from the root one component at a time; a path without components finds the root. The
// pointer refers into entries_ and is valid only until clear().
const VirtualDiscEntry* VirtualDisc::find_virtual_disc_entry(std::string_view guestPath) {
    if (!build_virtual_disc()) return nullptr;
    const IopGuestPath parsed = parse_iop_guest_path(guestPath);
    if (parsed.kind != path_kind::cdrom) return nullptr;
    const auto components = disc_path_components(parsed.rest);
    if (!components) return nullptr;
    const VirtualDiscEntry* current = &entries_[0];
    for (const std::string& wanted : *components) {
        if (!current->is_directory) return nullptr;
        const VirtualDiscEntry* found = nullptr;
        for (uint64_t child : current->children)
            if (normalise_disc_name(entries_[child].iso_name) == wanted) {
                found = &entries_[child];
                break;
            }
        if (!found) return nullptr;
        current = found;
    }
    return current;
}

// Handles are closed first because the entries hold the only record of them.
void VirtualDisc::clear() {
    for (VirtualDiscEntry& entry : entries_)
        if (entry.file_handle) host_.closeHostFile(entry.file_handle);
    entries_.clear();
    files_.clear();
    sectors_.clear();
    built_ = built_ok_ = false;
    total_sectors_ = 0;
}

} // namespace kiro::iop
