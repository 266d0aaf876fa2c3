#pragma once
// "host:" paths of the IOP's ioman and iomanx answered on the PC's file system, inside the booted ELF's
// folder: the 256-slot handle table (IOP handles 256-511), the open-file records the savestate keeps, the
// path confinement, and the handlers the import stubs reach.

#include "common/Types.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int kIopHostSlots = 256;
inline constexpr s32 kIopHostHandleBase = 256;
inline constexpr s32 kIopENoEnt = -2, kIopEIo = -5, kIopEAccess = -13, kIopEIsDir = -21, kIopEMFile = -24;

class IOManFile {
public:
    virtual void Close() = 0;
    virtual s32 Lseek(s32 offset, s32 whence) = 0;
    virtual s32 Read(void* buffer, s32 size) = 0;
    virtual s32 Write(const void* buffer, s32 size) = 0;
    virtual ~IOManFile() = default;
};

class IOManDir {
public:
    virtual void Close() = 0;
    // 1 when an entry was written into the record, 0 at the end.
    virtual s32 Read(u8* record, bool iomanx) = 0;
    virtual ~IOManDir() = default;
};

struct HostFileRecord {
    s32 slot;
    std::string path; // as the IOP passed it, prefix included
    u32 flags;
    u16 mode;
};

bool IsHostPath(std::string_view path);
// The host path for the part after "host:", or empty when access is refused. The booted ELF itself is
// reachable even with host access off, but only where `bootElf` allows it (read-only opens, stat, loading).
std::string ResolveHostPath(std::string_view path, bool allowRoot, bool bootElf = false);

void IopHostRootSet(std::string_view elfPath);
void IopHostRootClear();
const std::string& IopHostRoot();
// Closes every open object, frees every slot and empties the records.
void IopHostHandlesReset();
int IopHostHandlesUsed();
const std::vector<HostFileRecord>& IopHostFileRecords();

// Stat records: 40 bytes (ioman) or 64 (iomanx); directory entries 300 or 324.
inline constexpr u32 kIomanStatBytes = 40, kIomanxStatBytes = 64, kIomanDirentBytes = 300, kIomanxDirentBytes = 324;
s32 HostStat(const std::string& hostPath, bool iomanx, u8* record);

int open_HLE();
int close_HLE();
int read_HLE();
int write_HLE();
int lseek_HLE();
int remove_HLE();
int mkdir_HLE();
int rmdir_HLE();
int dopen_HLE();
int dclose_HLE();
int dread_HLE();
int dread_iomanx_HLE();
int getstat_HLE();
int getstat_iomanx_HLE();

// The "hostHandles" block: the records' count as 8 bytes, then per record its position (4), flags (4),
// path (4-byte length and bytes) and mode (2); nothing after the count with host access off.
std::vector<u8> IopHostHandlesFreeze();
// Resets the table and reopens the records; a file that cannot be reopened keeps its record with slot -1.
// False when the block cannot be read.
bool IopHostHandlesDefrost(const u8* in, size_t size);
