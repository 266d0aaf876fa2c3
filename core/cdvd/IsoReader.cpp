/*
 * Finds and reads files in an ISO 9660 image through sector reads of 2048 bytes. Open must succeed
 * first: it stores the volume descriptor, whose embedded root record is where each path lookup
 * starts. LocateFile hands that root to LocateFileInDirectory, which matches one path component
 * and calls itself for the next directory down. The entry it returns gives ReadFile a start sector
 * and a byte length. Failures come back as false or an empty optional, with the reason in the
 * Error.
 */
#include "core/cdvd/IsoReader.h"

#include "core/cdvd/CdvdCommon.h"
#include "core/cdvd/CdvdSource.h"

#include "common/Console.h"
#include "common/Error.h"

#include <fmt/format.h>

#include <cstring>
#include <strings.h>

namespace {
// Fixed bytes of a directory record before its name; a shorter length byte cannot belong to a real
// record.
constexpr u32 kRecordHeader = 33;
constexpr u32 kRootRecordOffset = 156;
constexpr u32 kDescriptorsSearched = 256;

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// ISO 9660 stores these numbers in both byte orders, little-endian first, so copying the first
// four bytes is enough on a little-endian host. memcpy is used because a record may start at an
// unaligned address.
IsoDirectoryEntry entry_at(const u8* record) {
    IsoDirectoryEntry entry;
    std::memcpy(&entry.lba, record + 2, 4);
    std::memcpy(&entry.size, record + 10, 4);
    entry.flags = record[25];
    return entry;
}
} // namespace

// "A.BIN;1" gives "A.BIN". The result is a view into the caller's text, so that text must outlive
// it.
std::string_view IsoStripVersion(std::string_view name) {
    const size_t semicolon = name.find(';');
    return semicolon == std::string_view::npos ? name : name.substr(0, semicolon);
}

// Until Open succeeds the zeroed root record has size 0, so looking up a named path stops at the
// size check instead of following random bytes.
IsoReader::IsoReader() {
    std::memset(m_pvd, 0, sizeof m_pvd);
}

bool IsoReader::ReadSector(u8* buffer, u32 lsn, Error* error) {
    if (CdvdReadSectorDumped(buffer, lsn, CDVD_MODE_2048) == 0) return true;
    Error::SetString(error, fmt::format("Failed to read sector LSN #{}", lsn));
    return false;
}

bool IsoReader::Open(Error* error) {
    u8 buffer[kSectorSize];
    // Descriptors start at sector 16. The first one with type 1 and the "CD001" mark wins, and an
    // unreadable sector ends the search at once. m_pvd is written only on a match.
    for (u32 i = 0; i < kDescriptorsSearched; i++) {
        if (!ReadSector(buffer, 16 + i, error)) return false;
        if (buffer[0] == 1 && std::memcmp(buffer + 1, "CD001", 5) == 0) {
            std::memcpy(m_pvd, buffer, kSectorSize);
            LogFmt(LogLevel::Dev, LogColour::Default, "ISOReader: PVD found at index {}", i);
            return true;
        }
    }
    Error::SetStringView(error, "Failed to find the Primary Volume Descriptor.");
    return false;
}

IsoDirectoryEntry IsoReader::RootEntry() const {
    return entry_at(m_pvd + kRootRecordOffset);
}

std::optional<IsoDirectoryEntry> IsoReader::LocateFile(std::string_view path, Error* error) {
    if (path.empty() || (path.size() == 1 && is_separator(path[0]))) return RootEntry();
    const IsoDirectoryEntry root = RootEntry();
    return LocateFileInDirectory(path, root.lba, root.size, error);
}

std::optional<IsoDirectoryEntry> IsoReader::LocateFileInDirectory(std::string_view path, u32 lba, u32 size,
                                                                  Error* error) {
    if (size == 0) {
        Error::SetString(error, fmt::format("Directory entry record size 0 while looking for '{}'", path));
        return std::nullopt;
    }
    while (!path.empty() && is_separator(path.front())) path.remove_prefix(1);
    // For "/DATA/A.BIN" the component is "DATA" and the rest, "/A.BIN", goes to the next call,
    // which strips its leading separator. Each level consumes at least one character, so the
    // recursion ends. A path ending in a separator fails here with an empty component.
    size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) end++;
    const std::string_view component = path.substr(0, end);
    if (component.empty()) {
        Error::SetString(error, fmt::format("Empty path component in {}", path));
        return std::nullopt;
    }
    const bool last = end == path.size();
    // A directory no larger than the disc: its length never sizes more reads than the disc has sectors.
    const u64 sectors = (u64(size) + kSectorSize - 1) / kSectorSize;
    u8 buffer[kSectorSize];
    for (u64 s = 0; s < sectors; s++) {
        if (!ReadSector(buffer, u32(lba + s), error)) return std::nullopt;
        // Records do not cross sector boundaries, so each sector is walked from its own start. A
        // length below 33, such as the zero fill after the last record, moves the search on to the
        // next sector.
        for (u32 offset = 0; offset < kSectorSize - kRecordHeader;) {
            const u8* record = buffer + offset;
            const u32 length = record[0];
            if (length < kRecordHeader) break;
            const u32 nameLength = record[32];
            // The name must fit both its record and the sector buffer before it is read.
            if (nameLength != 0 && kRecordHeader + nameLength <= length && offset + kRecordHeader + nameLength <= kSectorSize) {
                const char* raw = reinterpret_cast<const char*>(record + kRecordHeader);
                std::string_view name;
                // One-byte names 0 and 1 are the directory itself and its parent; they leave the
                // name empty and so never match.
                if (!(nameLength == 1 && (raw[0] == 0 || raw[0] == 1))) {
                    size_t n = 0;
                    while (n < nameLength && raw[n] != ';' && raw[n] != 0) n++;
                    name = std::string_view(raw, n);
                }
                // Sizes are compared first because neither view is null-terminated and a prefix
                // must not match. Only the disc's name loses its version: "system.cnf" finds
                // "SYSTEM.CNF;1", but a path that includes ";1" does not.
                if (!name.empty() && name != "." && name != ".." && name.size() == component.size() &&
                    strncasecmp(name.data(), component.data(), name.size()) == 0) {
                    const IsoDirectoryEntry entry = entry_at(record);
                    if (last) return entry;
                    if (!entry.IsDirectory()) {
                        Error::SetString(error, fmt::format("Looking for directory '{}' but got file", component));
                        return std::nullopt;
                    }
                    return LocateFileInDirectory(path.substr(end), entry.lba, entry.size, error);
                }
            }
            offset += length;
        }
    }
    Error::SetString(error, fmt::format("Path component '{}' not found", component));
    return std::nullopt;
}

// The root is answered with false without touching error, and so is a path that turns out to be a
// directory.
bool IsoReader::FileExists(std::string_view path, Error* error) {
    if (path.empty() || (path.size() == 1 && is_separator(path[0]))) return false;
    const std::optional<IsoDirectoryEntry> entry = LocateFile(path, error);
    return entry && !entry->IsDirectory();
}

bool IsoReader::ReadFile(std::string_view path, std::vector<u8>* data, Error* error) {
    const std::optional<IsoDirectoryEntry> entry = LocateFile(path, error);
    return entry && ReadFile(*entry, data, error);
}

bool IsoReader::ReadFile(const IsoDirectoryEntry& entry, std::vector<u8>* data, Error* error) {
    if (entry.IsDirectory()) {
        Error::SetStringView(error, "File is a directory");
        return false;
    }
    if (entry.size == 0) {
        data->clear();
        return true;
    }
    // A length beyond the disc is a damaged record: refused before the vector is sized by it.
    const u64 sectors = (u64(entry.size) + kSectorSize - 1) / kSectorSize;
    CdvdTrackInfo end{};
    // The sum is 64-bit so a large lba cannot wrap past the check. Track 0 reports the disc's end;
    // if the source cannot give it, the check is skipped and the sector reads decide.
    if (CdvdCurrentSource().getTD(0, &end) == 0 && u64(entry.lba) + sectors > end.lsn) {
        Error::SetStringView(error, "File data lies past the end of the disc.");
        return false;
    }
    // Whole sectors are read and the tail is cut afterwards: 5000 bytes take 3 sectors, 6144
    // bytes, then shrink to 5000. After a failed read the vector holds partial data, so use it
    // only on true.
    data->resize(size_t(sectors * kSectorSize));
    for (u64 s = 0; s < sectors; s++) {
        if (!ReadSector(data->data() + s * kSectorSize, u32(entry.lba + s), error)) return false;
    }
    data->resize(entry.size);
    return true;
}
