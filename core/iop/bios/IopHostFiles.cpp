/*
 * Serves the IOP's file calls on host: paths from the directory that holds the booted ELF. The
 * _HLE functions read their arguments from the guest registers, answer a plain 0 without IrxReturn
 * when the path or handle is not one of theirs, and otherwise give the result through IrxReturn.
 * Paths are checked by ResolveHostPath against the root, which IopHostRootSet must have set
 * before; open files and directories share one slot table. Files are also recorded with guest path
 * and flags, from which IopHostHandlesFreeze and IopHostHandlesDefrost save and reopen them.
 */
#include "core/iop/bios/IopHostFiles.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/bios/IrxNames.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/ShiftJis.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr u32 kPathLimit = 0x10000;
// Guest counts are moved through the host in pieces of this size.
constexpr u32 kPiece = 0x10000;
constexpr u32 kA0 = 4, kA1 = 5, kA2 = 6;
constexpr char kSep = '/';

struct HostHandleSlot {
    s32 kind = 0; // 0 free, 1 file, 2 directory
    std::unique_ptr<IOManFile> file;
    std::unique_ptr<IOManDir> dir;
};
HostHandleSlot g_slots[kIopHostSlots];
int g_used = 0;
// Open files only, in the order of opening; directories get no record and so are not part of a
// saved state.
std::vector<HostFileRecord> g_records;
std::string g_root;

// Results pass through, and so do the three errors named here; other negative values become
// kIopEIo. The value must already fit 32 bits, which Lseek checks before calling.
s32 map_error(s64 r) {
    if (r >= 0 || r == kIopENoEnt || r == kIopEAccess || r == kIopEIsDir) return static_cast<s32>(r);
    return kIopEIo;
}

u32 arg(u32 n) {
    return iopRegs.gpr[kA0 + n];
}

std::string after_colon(const std::string& path) {
    const size_t colon = path.find(':');
    return colon == std::string::npos ? path : path.substr(colon + 1);
}

class HostFile final : public IOManFile {
public:
    explicit HostFile(int fd) : fd_(fd) {}
    ~HostFile() override {
        if (fd_ >= 0) ::close(fd_);
    }
    void Close() override {
        if (fd_ >= 0) ::close(fd_);
        // Marked closed, so that the destructor, which runs after Close in free_slot, does not
        // close a descriptor number that may by then belong to another file.
        fd_ = -1;
    }
    s32 Lseek(s32 offset, s32 whence) override {
        if (whence < 0 || whence > 2) return kIopEIo;
        const int how = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
        const off_t r = ::lseek(fd_, offset, how);
        return map_error(r < 0 ? -1 : (r > INT32_MAX ? -1 : r));
    }
    s32 Read(void* buffer, s32 size) override {
        const ssize_t r = ::read(fd_, buffer, static_cast<size_t>(size));
        return map_error(r < 0 ? -1 : r);
    }
    s32 Write(const void* buffer, s32 size) override {
        const ssize_t r = ::write(fd_, buffer, static_cast<size_t>(size));
        return map_error(r < 0 ? -1 : r);
    }

private:
    int fd_;
};

class HostDir final : public IOManDir {
public:
    HostDir(std::vector<FileSystemFindData> entries, std::string base)
        : entries_(std::move(entries)), base_(std::move(base)) {}
    void Close() override {}
    // Gives 1 for an entry and 0 at the end. The list was taken at opening but the stat is made
    // now: an entry deleted since then still appears, with its stat bytes as the caller left them.
    // The record needs room for 256 bytes after the stat part.
    s32 Read(u8* record, bool iomanx) override {
        if (cursor_ >= entries_.size()) return 0;
        const std::string& name = entries_[cursor_].FileName;
        const u32 at = iomanx ? kIomanxStatBytes : kIomanStatBytes;
        const size_t n = std::min<size_t>(name.size(), 255);
        std::memcpy(record + at, name.data(), n);
        record[at + n] = 0;
        HostStat(base_ + kSep + name, iomanx, record);
        ++cursor_;
        return 1;
    }

private:
    std::vector<FileSystemFindData> entries_;
    std::string base_;
    size_t cursor_ = 0;
};

s32 open_host_file(std::unique_ptr<IOManFile>& out, const std::string& iopPath, u32 flags) {
    const int access = flags & 3;
    // The booted ELF stays reachable read-only, never for writing.
    const std::string host = ResolveHostPath(after_colon(iopPath), false, access != 2 && access != 3);
    if (host.empty()) return kIopEIo;
    // The low two flag bits are 1 for read, 2 for write and 3 for both, and 0 is treated as read;
    // 0x602 becomes O_WRONLY, O_CREAT and O_TRUNC.
    int f = access == 3 ? O_RDWR : access == 2 ? O_WRONLY : O_RDONLY;
    if (flags & 0x100) f |= O_APPEND;
    if (flags & 0x200) f |= O_CREAT;
    if (flags & 0x400) f |= O_TRUNC;
    const int fd = FileSystem::OpenFileDescriptor(host.c_str(), f, 0x180);
    if (fd < 0) return map_error(-1);
    out = std::make_unique<HostFile>(fd);
    return 0;
}

s32 open_host_dir(std::unique_ptr<IOManDir>& out, const std::string& iopPath) {
    const std::string host = ResolveHostPath(after_colon(iopPath), true);
    FileSystemStatData sd;
    if (host.empty() || !FileSystem::DirectoryExists(host.c_str())) return kIopENoEnt;
    std::vector<FileSystemFindData> entries;
    FileSystem::FindFiles(host.c_str(), "*",
                          FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_HIDDEN_FILES |
                              FILESYSTEM_FIND_RELATIVE_PATHS,
                          &entries);
    (void)sd;
    out = std::make_unique<HostDir>(std::move(entries), host);
    return 0;
}

// Takes over the object and gives it the lowest free slot. With the table full it closes what it
// was given and answers kIopEMFile, so callers have nothing left to release.
s32 allocate(s32 kind, std::unique_ptr<IOManFile> file, std::unique_ptr<IOManDir> dir) {
    for (int i = 0; i < kIopHostSlots; ++i) {
        HostHandleSlot& s = g_slots[i];
        if (s.kind != 0) continue;
        s.kind = kind;
        s.file = std::move(file);
        s.dir = std::move(dir);
        ++g_used;
        return i + kIopHostHandleBase;
    }
    if (file) file->Close();
    if (dir) dir->Close();
    return kIopEMFile;
}

// Null for a handle out of range, a free slot or the wrong kind, so a directory handle does not
// get as far as a file read.
HostHandleSlot* slot_of(u32 handle, s32 kind) {
    const s32 h = static_cast<s32>(handle);
    if (h < kIopHostHandleBase || h >= kIopHostHandleBase + kIopHostSlots) return nullptr;
    HostHandleSlot& s = g_slots[h - kIopHostHandleBase];
    if (s.kind != kind) return nullptr;
    if (kind == 1 ? !s.file : !s.dir) return nullptr;
    return &s;
}

void free_slot(HostHandleSlot& s) {
    if (s.file) s.file->Close();
    if (s.dir) s.dir->Close();
    s.file.reset();
    s.dir.reset();
    s.kind = 0;
    --g_used;
}

std::string guest_path() {
    return IopMemReadString(arg(0), kPathLimit);
}

// How many of a guest's count bytes at `address` stay inside IOP memory: to the end of RAM for a RAM
// address, at most one piece elsewhere; a negative count is an error.
s64 bounded_count(u32 address, u32 count) {
    if (static_cast<s32>(count) < 0) return -1;
    // Dropping the top three bits brings the cached and uncached views to one physical address.
    // The RAM mask needs a power of two: with 2 MiB of RAM, 0x801FFF00 becomes 0x1FFF00 and leaves
    // room for 0x100 bytes.
    const u32 p = address & 0x1FFFFFFF;
    const u32 room = p < 0x800000 ? iopRamSize - (p & (iopRamSize - 1)) : kPiece;
    return std::min(count, room);
}

void copy_to_guest(u32 address, const u8* data, u32 n) {
    // The block copy is tried first, and Clear then gets the length in words, rounded up, so 5
    // bytes count as 2. If the block copy is refused, the bytes go one by one through
    // IopMemWrite8.
    if (IopMemWriteBytes(address, data, n)) {
        if (iopCpu && iopCpu->Clear) iopCpu->Clear(address, (n + 3) / 4);
    } else {
        for (u32 i = 0; i < n; ++i) IopMemWrite8(address + i, data[i]);
    }
}

void copy_from_guest(u32 address, u8* data, u32 n) {
    if (!IopMemReadBytes(address, data, n))
        for (u32 i = 0; i < n; ++i) data[i] = IopMemRead8(address + i);
}

// Writes host local time into an eight-byte field, leaving bytes 0 and 7 alone. The month counts
// from 1 and the year from 1900, low byte only: March 2024 gives 3 and 124.
void put_time(u8* at, std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    at[1] = static_cast<u8>(tm.tm_sec);
    at[2] = static_cast<u8>(tm.tm_min);
    at[3] = static_cast<u8>(tm.tm_hour);
    at[4] = static_cast<u8>(tm.tm_mday);
    at[5] = static_cast<u8>(tm.tm_mon + 1);
    at[6] = static_cast<u8>(tm.tm_year & 0xFF);
}

template <bool Iomanx>
int dread_any() {
    HostHandleSlot* s = slot_of(arg(0), 2);
    if (!s) return 0;
    u8 record[kIomanxDirentBytes] = {}; // zeroed: bytes the host never fills read the same every run
    const u32 bytes = Iomanx ? kIomanxDirentBytes : kIomanDirentBytes;
    const s32 r = s->dir->Read(record, Iomanx);
    for (u32 i = 0; i < bytes; ++i) IopMemWrite8(arg(1) + i, record[i]);
    return IrxReturn(static_cast<u32>(r));
}

template <bool Iomanx>
int getstat_any() {
    const std::string path = guest_path();
    if (!IsHostPath(path)) return 0;
    u8 record[kIomanxStatBytes] = {};
    const std::string host = ResolveHostPath(after_colon(path), true, true);
    const s32 r = host.empty() ? kIopENoEnt : HostStat(host, Iomanx, record);
    const u32 bytes = Iomanx ? kIomanxStatBytes : kIomanStatBytes;
    for (u32 i = 0; i < bytes; ++i) IopMemWrite8(arg(1) + i, record[i]);
    return IrxReturn(static_cast<u32>(r));
}

template <bool (*Op)(const char*), const char* Name>
int path_op() {
    const std::string path = guest_path();
    if (!IsHostPath(path)) return 0;
    const std::string host = ResolveHostPath(after_colon(path), false);
    if (host.empty() || !Op(host.c_str())) {
        LogWarning("IOPHLE %s failed for '%s'", Name, host.c_str());
        return IrxReturn(static_cast<u32>(kIopEIo));
    }
    return IrxReturn(0);
}
bool remove_file(const char* p) {
    return FileSystem::DeleteFilePath(p);
}
bool make_dir(const char* p) {
    return FileSystem::CreateDirectoryPath(p, false);
}
bool remove_dir(const char* p) {
    return FileSystem::DeleteDirectory(p);
}
constexpr char kRemove[] = "remove_HLE", kMkdir[] = "mkdir_HLE", kRmdir[] = "rmdir_HLE";
} // namespace

// Accepts host: and host with a unit number, such as host0: or host12:, but not hostile: or
// cdrom0:.
bool IsHostPath(std::string_view path) {
    if (path.size() < 5 || path.substr(0, 4) != "host") return false;
    size_t i = 4;
    while (i < path.size() && path[i] >= '0' && path[i] <= '9') ++i;
    return i < path.size() && path[i] == ':';
}

// Gives the host path, or an empty string for a refusal. Under root /games/a, data/x.bin becomes
// /games/a/data/x.bin, while a path already starting with the root's text is taken as it is.
// Without a root everything is refused, the booted ELF included.
std::string ResolveHostPath(std::string_view path, bool allowRoot, bool bootElf) {
    const std::string normal = Path::CollapsePathComponents(path);
    if (g_root.empty()) return {};
    std::string result = normal.compare(0, g_root.size(), g_root) == 0 ? normal : g_root + kSep + normal;
    // Tested before the hostFs switch, so the booted ELF can be reached with the host file system
    // off.
    if (bootElf && !iopCoreConfig.bootElfPath.empty() && result == iopCoreConfig.bootElfPath) return result;
    if (!iopCoreConfig.hostFs) return {};
    const std::string check = Path::CollapsePathComponents(result);
    // The prefix alone is not enough: /games/ab/x starts with /games/a too, so the character after
    // the root must be a separator.
    const bool inside = (allowRoot && check == g_root) ||
                        (check.size() > g_root.size() && check.compare(0, g_root.size(), g_root) == 0 &&
                         check[g_root.size()] == kSep);
    if (inside) return result;
    LogWrite(LogLevel::Info, LogColour::StrongRed,
             fmt::format("IopHLE: Denying access to path outside of ELF directory. Requested path: '{}', Resolved "
                         "path: '{}', ELF directory: '{}'",
                         path, result, g_root));
    return {};
}

// For /games/a/boot.elf the root is /games/a, without a trailing separator; ResolveHostPath counts
// on that when it looks for one right after the root.
void IopHostRootSet(std::string_view elfPath) {
    std::string full = Path::ResolveRealPath(elfPath);
    if (full.empty()) full = Path::CollapsePathComponents(std::string(elfPath));
    const size_t cut = full.find_last_of(kSep);
    g_root = cut == std::string::npos ? std::string() : full.substr(0, cut);
    LogInfo("HLE Host: Set 'host:' root path to: %s", g_root.c_str());
}
void IopHostRootClear() {
    g_root.clear();
}
const std::string& IopHostRoot() {
    return g_root;
}

void IopHostHandlesReset() {
    for (HostHandleSlot& s : g_slots)
        if (s.kind != 0) free_slot(s);
    g_used = 0;
    g_records.clear();
}
int IopHostHandlesUsed() {
    return g_used;
}
const std::vector<HostFileRecord>& IopHostFileRecords() {
    return g_records;
}

// Fills the first 40 bytes of the record except bytes 4 to 7, which keep what the caller put
// there. On failure nothing is written.
s32 HostStat(const std::string& hostPath, bool iomanx, u8* record) {
    struct ::stat st;
    if (!FileSystem::StatFileCRT(hostPath.c_str(), &st)) return kIopENoEnt;
    // The low three bits are the host's permissions for others; the type bit depends on the
    // layout. A file of mode 0755 gives 0x2005 for iomanx and 0x15 otherwise.
    u32 mode = st.st_mode & 7;
    if (S_ISDIR(st.st_mode)) mode |= iomanx ? 0x1000 : 0x20;
    else if (S_ISREG(st.st_mode)) mode |= iomanx ? 0x2000 : 0x10;
    std::memcpy(record, &mode, 4);
    const u32 size = static_cast<u32>(std::min<s64>(st.st_size, INT32_MAX));
    std::memcpy(record + 8, &size, 4);
    put_time(record + 12, st.st_ctime);
    put_time(record + 20, st.st_atime);
    put_time(record + 28, st.st_mtime);
    std::memset(record + 36, 0, 4);
    return 0;
}

int open_HLE() {
    const std::string path = guest_path();
    if (!IsHostPath(path)) return 0;
    // Checked before the host file is opened, since opening may create or truncate it.
    if (g_used >= kIopHostSlots) return IrxReturn(static_cast<u32>(kIopEMFile));
    std::unique_ptr<IOManFile> file;
    const s32 r = open_host_file(file, path, arg(1));
    if (r < 0) return IrxReturn(static_cast<u32>(r));
    const s32 handle = allocate(1, std::move(file), nullptr);
    if (handle >= 0) g_records.push_back({handle - kIopHostHandleBase, path, arg(1), static_cast<u16>(arg(2))});
    return IrxReturn(static_cast<u32>(handle));
}

int close_HLE() {
    HostHandleSlot* s = slot_of(arg(0), 1);
    if (!s) return 0;
    free_slot(*s);
    const s32 handle = static_cast<s32>(arg(0));
    const auto it = std::find_if(g_records.begin(), g_records.end(),
                                 [&](const HostFileRecord& r) { return r.slot + kIopHostHandleBase == handle; });
    // The slot may be handed out again at once; a record left behind would then describe the wrong
    // file.
    if (it != g_records.end()) g_records.erase(it);
    return IrxReturn(0);
}

namespace {
// A guest count moved through the host a piece at a time: `step` (offset, bytes) moves one piece and
// answers what it moved or an error; the result is the total, or the error when nothing moved.
template <typename Step>
int in_pieces(Step step) {
    // A count reaching past the end of RAM is cut, not refused, so the guest sees a short
    // transfer. With 0x18000 bytes to move, the loop takes 0x10000 and then 0x8000; a count of 0
    // does not call step and gives 0.
    const s64 count = bounded_count(arg(1), arg(2));
    if (count < 0) return IrxReturn(static_cast<u32>(kIopEIo));
    s64 total = 0;
    while (total < count) {
        const u32 n = static_cast<u32>(std::min<s64>(count - total, kPiece));
        const s32 moved = step(static_cast<u32>(total), n);
        if (moved < 0) return IrxReturn(static_cast<u32>(total > 0 ? static_cast<s32>(total) : moved));
        total += moved;
        if (static_cast<u32>(moved) < n) break;
    }
    return IrxReturn(static_cast<u32>(total));
}
} // namespace

int read_HLE() {
    HostHandleSlot* s = slot_of(arg(0), 1);
    if (!s) return 0;
    std::vector<u8> buffer(kPiece);
    // The offset moves only the guest address, as the host file keeps its own position. Only the
    // bytes really read are copied, so guest memory beyond them stays untouched at the end of a
    // file.
    return in_pieces([&](u32 offset, u32 n) {
        std::fill(buffer.begin(), buffer.end(), 0);
        const s32 got = s->file->Read(buffer.data(), static_cast<s32>(n));
        if (got > 0) copy_to_guest(arg(1) + offset, buffer.data(), static_cast<u32>(got));
        return got;
    });
}

int write_HLE() {
    // Handle 1 is the console. The text ends at the first zero byte or at the count, whichever
    // comes first, and the guest is told that the full count was written even with the console log
    // off.
    if (arg(0) == 1) {
        const std::string text = IopMemReadString(arg(1), kPathLimit);
        if (IopConsoleLog::Enabled()) {
            const std::string cut = text.substr(0, std::min<size_t>(text.size(), arg(2)));
            IopConsoleLog::Write(ShiftJisToUtf8(cut.c_str()));
        }
        return IrxReturn(arg(2));
    }
    HostHandleSlot* s = slot_of(arg(0), 1);
    if (!s) return 0;
    std::vector<u8> buffer(kPiece);
    return in_pieces([&](u32 offset, u32 n) {
        copy_from_guest(arg(1) + offset, buffer.data(), n);
        return s->file->Write(buffer.data(), static_cast<s32>(n));
    });
}

int lseek_HLE() {
    HostHandleSlot* s = slot_of(arg(0), 1);
    if (!s) return 0;
    return IrxReturn(static_cast<u32>(s->file->Lseek(static_cast<s32>(arg(1)), static_cast<s32>(arg(2)))));
}

int remove_HLE() {
    return path_op<remove_file, kRemove>();
}
int mkdir_HLE() {
    return path_op<make_dir, kMkdir>();
}
int rmdir_HLE() {
    return path_op<remove_dir, kRmdir>();
}

int dopen_HLE() {
    const std::string path = guest_path();
    if (!IsHostPath(path)) return 0;
    std::unique_ptr<IOManDir> dir;
    const s32 r = open_host_dir(dir, path);
    if (r < 0) return IrxReturn(static_cast<u32>(r));
    return IrxReturn(static_cast<u32>(allocate(2, nullptr, std::move(dir))));
}

int dclose_HLE() {
    HostHandleSlot* s = slot_of(arg(0), 2);
    if (!s) return 0;
    free_slot(*s);
    return IrxReturn(0);
}

int dread_HLE() {
    return dread_any<false>();
}
int dread_iomanx_HLE() {
    return dread_any<true>();
}
int getstat_HLE() {
    return getstat_any<false>();
}
int getstat_iomanx_HLE() {
    return getstat_any<true>();
}

namespace {
void put(std::vector<u8>& out, const void* p, size_t n) {
    const u8* b = static_cast<const u8*>(p);
    out.insert(out.end(), b, b + n);
}
// Once a read did not fit, ok stays false, and that read leaves its target as it was, so several
// takes can be followed by a single test.
struct Reader {
    const u8* p;
    size_t left;
    bool ok = true;
    void take(void* dst, size_t n) {
        if (n > left) {
            ok = false;
            return;
        }
        std::memcpy(dst, p, n);
        p += n;
        left -= n;
    }
};
} // namespace

// The layout is a 64-bit count, then for each file its position, flags, path length, path bytes
// and 16-bit mode. One file named host:a.bin takes 8 + 14 + 10 = 32 bytes. IopHostHandlesDefrost
// reads the same order, so both must change together.
std::vector<u8> IopHostHandlesFreeze() {
    std::vector<u8> out;
    const u64 count = iopCoreConfig.hostFs ? g_records.size() : 0;
    put(out, &count, 8);
    if (!iopCoreConfig.hostFs) return out;
    for (const HostFileRecord& r : g_records) {
        s32 position = 0;
        if (r.slot >= 0 && r.slot < kIopHostSlots && g_slots[r.slot].kind == 1 && g_slots[r.slot].file)
            position = g_slots[r.slot].file->Lseek(0, 1);
        put(out, &position, 4);
        put(out, &r.flags, 4);
        const u32 length = static_cast<u32>(r.path.size());
        put(out, &length, 4);
        put(out, r.path.data(), length);
        put(out, &r.mode, 2);
    }
    return out;
}

// The handles open now are closed only after the count was read, so a block too short for it
// changes nothing. With the host file system off the saved records are ignored and the answer is
// true.
bool IopHostHandlesDefrost(const u8* in, size_t size) {
    Reader reader{in, size};
    u64 count = 0;
    reader.take(&count, 8);
    if (!reader.ok) return false;
    if (!iopCoreConfig.hostFs) return true;
    IopHostHandlesReset();
    for (u64 i = 0; i < count && reader.ok; ++i) {
        s32 position = 0;
        HostFileRecord r{};
        u32 length = 0;
        reader.take(&position, 4);
        reader.take(&r.flags, 4);
        reader.take(&length, 4);
        if (!reader.ok || length > reader.left) return false;
        r.path.assign(reinterpret_cast<const char*>(reader.p), length);
        reader.p += length;
        reader.left -= length;
        reader.take(&r.mode, 2);
        if (!reader.ok) return false;
        std::unique_ptr<IOManFile> file;
        r.slot = -1; // a file that cannot be reopened leaves an invalid slot
        if (open_host_file(file, r.path, r.flags) == 0) {
            // Kept because the slot takes over ownership below; it may be used only if allocate
            // succeeded, as a refused file is destroyed.
            IOManFile* raw = file.get();
            const s32 handle = allocate(1, std::move(file), nullptr);
            if (handle >= 0) {
                r.slot = handle - kIopHostHandleBase;
                raw->Lseek(position, 0);
            } else {
                r.slot = -280;
            }
        } else {
            LogWarning("Failed to open file: '%s'", r.path.c_str());
        }
        g_records.push_back(std::move(r));
    }
    return reader.ok;
}
