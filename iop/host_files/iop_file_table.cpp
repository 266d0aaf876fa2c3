/*
 * Hands out integer descriptors for open guest files and turns guest paths into open files or stat
 * results. An open parses the path first: a rom0: file becomes a memory copy, while a path on a
 * device folder is translated, checked and opened with a C stdio mode built from the guest flags.
 * Both kinds end up in the table, which owns them until close. One mutex guards the map and the
 * counter, and file I/O runs while it is held.
 */
#include "iop/host_files/iop_file_table.h"

#include <chrono>
#include <filesystem>
#include <system_error>

namespace kiro::iop {
namespace fs = std::filesystem;

int32_t IopFileTable::add(std::unique_ptr<IPS2OpenFile> file, std::string device, std::string guestPath) {
    std::lock_guard lock(mutex_);
    // Descriptors start at 3 and the counter only moves up: after 3 and 4 are opened and 3 is
    // closed, the next open gets 5.
    const int32_t descriptor = next_ <= 2 ? 3 : next_;
    next_ = descriptor + 1;
    entries_.emplace(descriptor, Entry{std::move(file), std::move(device), std::move(guestPath)});
    return descriptor;
}

int32_t IopFileTable::close(int32_t descriptor) {
    std::lock_guard lock(mutex_);
    // Erasing the entry destroys its file object, which closes a host file. A second close of the
    // same descriptor finds nothing and returns -1.
    return entries_.erase(descriptor) ? 0 : -1;
}

// Runs op under the lock, so another thread's close cannot destroy the file in the middle of a
// read. The mutex is not recursive: op must not call back into the table. An unknown descriptor
// gives -1, the same answer as failed I/O.
template <class Op> int64_t IopFileTable::with_file(int32_t descriptor, Op op) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(descriptor);
    return it == entries_.end() ? -1 : op(*it->second.file);
}

bool IopFileTable::guestPath(int32_t descriptor, std::string& out) {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(descriptor);
    if (it == entries_.end()) return false;
    out = it->second.guestPath;
    return true;
}

int64_t IopFileTable::read(int32_t descriptor, void* buffer, uint64_t length) {
    return with_file(descriptor, [&](IPS2OpenFile& f) { return f.read(buffer, length); });
}

int64_t IopFileTable::write(int32_t descriptor, const void* data, uint64_t length) {
    return with_file(descriptor, [&](IPS2OpenFile& f) { return f.write(data, length); });
}

int64_t IopFileTable::seek(int32_t descriptor, int64_t offset, int32_t whence) {
    return with_file(descriptor, [&](IPS2OpenFile& f) { return f.seek(offset, whence); });
}

namespace {

enum class Presence { exists, missing, failed };

// Keeps "not there" apart from "could not tell". A missing file may be reported by its type or by
// an error code, so both are tested; other errors, such as denied access, become failed, and
// open_iop_file then refuses the path instead of trying to create it.
Presence query(const fs::path& path) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!ec) return st.type() == fs::file_type::not_found ? Presence::missing : Presence::exists;
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
        ec == std::errc::filename_too_long || ec == std::errc::invalid_argument)
        return Presence::missing;
    return Presence::failed;
}

int64_t to_unix_seconds(fs::file_time_type time) {
    using namespace std::chrono;
    // The file clock may have its own epoch, so the time goes through the system clock before it
    // is cut to whole seconds.
    return duration_cast<seconds>(file_clock::to_sys(time).time_since_epoch()).count();
}

} // namespace

int32_t open_iop_file(IopFileTable& table, std::string_view guestPath, int32_t flags,
                      const IopDeviceFolders& folders, const RomImage& rom) {
    using namespace open_flag;
    const IopGuestPath parsed = parse_iop_guest_path(guestPath);
    if (parsed.kind == path_kind::none) return -1;
    if (parsed.kind == path_kind::rom) {
        std::vector<uint8_t> bytes;
        // Of these four flags read alone must be set: 0x1 passes, 0x201 (create and read) is
        // refused.
        if ((flags & (truncate | create | read | write)) != read || !rom_file_read(rom, parsed.rest, bytes)) return -1;
        return table.add(std::make_unique<MemoryOpenFile>(std::move(bytes)), parsed.device, std::string(guestPath));
    }
    fs::path path;
    if (!translate_iop_host_path(guestPath, folders, path)) return -1;
    const Presence presence = query(path);
    // Checked before fopen, which could block on a named pipe.
    if (presence == Presence::failed || !is_openable_host_file(path)) return -1;
    const bool exists = presence == Presence::exists;
    const int32_t access = flags & (read | write);
    if (exists && (flags & create) && (flags & exclusive)) return -1;

    const char* mode;
    // Modes without read access: 0x202 gives "wb" for a missing file and "r+b" for an existing
    // one, 0x402 gives "wb", and 0x102 gives "ab".
    if ((flags & (append | write)) == write) {
        // Only the truncate flag empties a file: a create open of an existing file keeps its bytes.
        mode = (flags & truncate) || (!exists && (flags & create)) ? "wb" : "r+b";
    } else {
        mode = (flags & write) ? "ab" : "rb";
    }
    // Read and write together replace the mode chosen above: 0x3 gives "r+b", 0x103 "a+b" and
    // 0x403 "w+b". Truncate wins over append.
    if (access == (read | write)) mode = (flags & truncate) ? "w+b" : (flags & append) ? "a+b" : "r+b";
    if (exists && access == read) prefetch_host_file(path);

    std::FILE* file = std::fopen(path.string().c_str(), mode);
    // "r+b" does not create files, so flags 0x203 on a missing file fail above and are retried
    // with "w+b". The mask 0x703 also covers append and truncate, whose modes create the file
    // themselves.
    if (!file && !exists && (flags & 0x703) == (create | read | write)) file = std::fopen(path.string().c_str(), "w+b");
    if (!file) return -1;
    return table.add(std::make_unique<HostOpenFile>(file), parsed.device, std::string(guestPath));
}

bool stat_iop_path(std::string_view guestPath, const IopDeviceFolders& folders, const RomImage& rom,
                   IopFileStat& out) {
    out = {};
    const IopGuestPath parsed = parse_iop_guest_path(guestPath);
    if (parsed.kind == path_kind::none) return false;
    if (parsed.kind == path_kind::rom) {
        out.readOnly = 1;
        return rom_file_size(rom, parsed.rest, out.size);
    }
    fs::path path;
    if (!translate_iop_host_path(guestPath, folders, path)) return false;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return false;
    // status follows links and symlink_status does not, so a link to a directory is reported with
    // isDirectory 0.
    const bool link = fs::is_symlink(fs::symlink_status(path, ec));
    out.isDirectory = fs::is_directory(st) && !link;
    // Directories keep size 0. A failed size query fails the whole stat, whereas a failed time
    // query below only leaves the times at 0.
    if (!fs::is_directory(st)) {
        const uintmax_t size = fs::file_size(path, ec);
        if (ec) return false;
        out.size = size;
    }
    const fs::file_time_type written = fs::last_write_time(path, ec);
    // std::filesystem offers only the last write time, so it fills all three fields.
    if (!ec) out.createTime = out.accessTime = out.modifyTime = to_unix_seconds(written);
    out.readOnly = (st.permissions() & fs::perms::owner_write) == fs::perms::none;
    return true;
}

} // namespace kiro::iop
