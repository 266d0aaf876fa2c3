#pragma once
// Files of the ISO 9660 file system on the disc in the drive, whatever its source; every sector is read as
// 2048 bytes of user data through the drive's dumped read.

#include "common/Types.h"

#include <optional>
#include <string_view>
#include <vector>

class Error;

struct IsoDirectoryEntry {
    u32 lba = 0;
    u32 size = 0;
    u8 flags = 0;
    bool IsDirectory() const { return (flags & 0x02) != 0; }
};

class IsoReader {
public:
    static constexpr u32 kSectorSize = 2048;

    IsoReader();

    bool Open(Error* error = nullptr);
    std::optional<IsoDirectoryEntry> LocateFile(std::string_view path, Error* error);
    bool FileExists(std::string_view path, Error* error = nullptr);
    bool ReadFile(std::string_view path, std::vector<u8>* data, Error* error = nullptr);
    bool ReadFile(const IsoDirectoryEntry& entry, std::vector<u8>* data, Error* error = nullptr);

private:
    IsoDirectoryEntry RootEntry() const;
    bool ReadSector(u8* buffer, u32 lsn, Error* error);
    std::optional<IsoDirectoryEntry> LocateFileInDirectory(std::string_view path, u32 lba, u32 size, Error* error);

    u8 m_pvd[kSectorSize];
};

// The part of an ISO file name before its version suffix (";1").
std::string_view IsoStripVersion(std::string_view name);
