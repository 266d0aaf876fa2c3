// The card calls: each command runs to its end inside the call on the port's host folder, and its result
// waits in the latch for sceMcSync.
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/sdk/mc/mc_state.h"

#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "iop/host_files/iop_guest_path.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <sstream>

namespace fs = std::filesystem;
using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint32_t kNameBytes = 1024;

// These numbers are visible to the game: each command is stored in the latch and sceMcSync copies
// it to guest memory, so the values must not be renumbered.
enum McCommand : int32_t {
    kCmdOpen = 2,
    kCmdClose = 3,
    kCmdSeek = 4,
    kCmdRead = 5,
    kCmdWrite = 6,
    kCmdFlush = 10,
    kCmdMkdir = 11,
    kCmdChdir = 12,
    kCmdSetFileInfo = 14,
    kCmdDelete = 15,
    kCmdFormat = 16,
    kCmdUnformat = 17,
    kCmdEntSpace = 18,
    kCmdRename = 19,
};

// Fields of the directory-table record a game passes to sceMcSetFileInfo, and the flags naming which of
// them to apply.
constexpr uint32_t kInfoCreated = 0x01, kInfoModified = 0x02, kInfoAttributes = 0x04;
constexpr uint16_t kAttrWritable = 0x0002;

std::string guest_name(uint8_t* rdram, uint32_t address) {
    return read_guest_cstring(rdram, nullptr, address, kNameBytes);
}

// The entry itself, a link too, whether or not it points anywhere.
bool entry_exists(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    return !ec && fs::exists(s);
}

// Runs `work` under the lock after the port checks, and latches its result.
template <typename Work>
void latched(R5900Context* ctx, int32_t command, int32_t port, int32_t slot, bool needsFormat, Work work) {
    {
        // The lock covers the whole operation, host file work included, so that the port state and
        // the latch change together and commands on other threads wait their turn.
        std::lock_guard lock(mc_state_lock());
        McCardState& s = mc_card_state();
        int32_t result;
        // Validity is tested before the port is used as an index into ports, and an unformatted
        // card stops the work before it runs.
        if (!mc_port_valid(port, slot))
            result = kMcNoEntry;
        else if (needsFormat && !s.ports[port].formatted)
            result = kMcUnformatted;
        else
            result = work(s, s.ports[port]);
        s.record(command, result);
    }
    // v0 says just that the command was accepted. A failed command also returns 0 here; the game
    // learns the outcome from sceMcSync.
    set_result(*ctx, 0);
}

template <typename Work>
void latched_descriptor(R5900Context* ctx, int32_t command, Work work) {
    {
        std::lock_guard lock(mc_state_lock());
        McCardState& s = mc_card_state();
        s.record(command, work(s));
    }
    set_result(*ctx, 0);
}

const char* open_mode(uint32_t flags, bool existing) {
    // The low two bits choose the access: 3 is read and write, 2 is write, the rest read. Flags
    // 0x203 give "w+b" for a new file and "r+b" for an existing one, which keeps its contents.
    const bool append = flags & 0x100, truncate = flags & 0x400, create = flags & 0x200;
    switch (flags & 3) {
    case 3:
        if (append) return existing ? "a+b" : "w+b";
        return truncate || (create && !existing) ? "w+b" : "r+b";
    case 2:
        if (append) return existing ? "ab" : "wb";
        // Plain writing to an existing file uses "r+b" because "wb" would empty it; that mode is
        // kept for truncation and new files.
        return truncate || (create && !existing) ? "wb" : "r+b";
    default: return "rb";
    }
}

bool is_empty_directory(const fs::path& p) {
    std::error_code ec;
    fs::directory_iterator it(p, ec);
    // A folder that cannot be opened counts as not empty, so the delete call refuses it.
    return !ec && it == fs::directory_iterator();
}

int32_t reformat(McCardState& s, int32_t port, bool formatted) {
    // Open streams are closed before the folder goes, so no descriptor is left on a deleted file.
    s.closeFilesOf(port);
    const fs::path folder = mc_port_folder(port);
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    // On failure the working directory and the formatted flag keep their old values, though the
    // port's files have been closed by then.
    if (ec) return kMcNoEntry;
    s.ports[port].cwd = "/";
    s.ports[port].formatted = formatted;
    return kMcOk;
}

void reset_cards(bool formatAgain) {
    std::lock_guard lock(mc_state_lock());
    McCardState& s = mc_card_state();
    s.closeFilesOf(-1);
    // Descriptor numbering and the latch start afresh, so a result left over from before the reset
    // cannot be collected.
    s.nextDescriptor = 0;
    s.latch = McResultLatch{};
    for (McPortState& p : s.ports) {
        p.cwd = "/";
        // sceMcInit marks every port as formatted again, even after sceMcUnformat, while sceMcEnd
        // passes false and leaves the flag as it is.
        if (formatAgain) p.formatted = true;
    }
}

// The times and the read-only attribute are what a host folder keeps of a card entry's information.
int32_t set_file_info(const fs::path& host, const uint8_t* table, uint32_t valid) {
    // Unknown flag bits are refused up front, before any part of the record has been applied.
    if (valid & ~(kInfoCreated | kInfoModified | kInfoAttributes)) return kMcDenied;
    if (valid & (kInfoCreated | kInfoModified)) {
        if (!table) return kMcDenied;
        // The creation time is at offset 0 and the modification time at 8. The host keeps one
        // write time, so modification wins if both are flagged.
        const uint8_t* t = table + ((valid & kInfoModified) ? 8 : 0);
        std::tm tm{};
        tm.tm_sec = t[1];
        tm.tm_min = t[2];
        tm.tm_hour = t[3];
        tm.tm_mday = t[4];
        tm.tm_mon = t[5] - 1;
        // The year is two bytes, low byte first: 0xD4, 0x07 is 2004, so tm_year is 104. The month
        // is 1 to 12 in the record and 0 to 11 in tm.
        tm.tm_year = (t[6] | t[7] << 8) - 1900;
        // -1 leaves it to mktime to decide on daylight saving; the record is read as the host's
        // local time.
        tm.tm_isdst = -1;
        const std::time_t when = std::mktime(&tm);
        if (when == static_cast<std::time_t>(-1)) return kMcDenied;
        std::error_code ec;
        const auto sys = std::chrono::system_clock::from_time_t(when);
        fs::last_write_time(host, fs::file_time_type::clock::from_sys(sys), ec);
        if (ec) return kMcDenied;
    }
    if (valid & kInfoAttributes) {
        if (!table) return kMcDenied;
        uint16_t attr;
        std::memcpy(&attr, table + 20, 2);
        std::error_code ec;
        // Only the owner's write bit changes. The times were set before this step, so a failure
        // here leaves them in place.
        fs::permissions(host, fs::perms::owner_write,
                        (attr & kAttrWritable) ? fs::perm_options::add : fs::perm_options::remove, ec);
        if (ec) return kMcDenied;
    }
    return kMcOk;
}

} // namespace

void sceMcInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    reset_cards(true);
    mc_ensure_port_folder(0);
    mc_ensure_port_folder(1);
    set_result(*ctx, 0);
}

void sceMcEnd(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    reset_cards(false);
    set_result(*ctx, 0);
}

void sceMcOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    // Guest arguments are fetched before the lock is taken; the path is resolved inside it, since
    // that depends on the port's current directory.
    const std::string name = guest_name(rdram, arg_u32(*ctx, 2));
    const uint32_t flags = arg_u32(*ctx, 3);
    latched(ctx, kCmdOpen, port, slot, true, [&](McCardState& s, McPortState& p) -> int32_t {
        const std::string path = mc_resolve_guest_path(p, name);
        fs::path host;
        if (!mc_host_path(port, path, host)) return kMcNoEntry;
        if (path == "/") return kMcDenied;
        const bool existed = entry_exists(host);
        // Existing directories, and host files that is_openable_host_file rejects, are refused
        // before fopen can touch them.
        if (existed && (mc_is_directory(host) || !kiro::iop::is_openable_host_file(host))) return kMcDenied;
        // Without the create flag a missing file ends here, so the creating modes chosen by
        // open_mode cannot make one.
        if (!existed && !(flags & 0x200)) return kMcNoEntry;
        if (!mc_is_directory(host.parent_path())) return kMcNoEntry;
        std::FILE* f = std::fopen(host.string().c_str(), open_mode(flags, entry_exists(host)));
        if (!f) return existed ? kMcDenied : kMcNoEntry;
        const int32_t d = s.registerOpenFile(f, port, host);
        // A negative descriptor means the stream was not registered, so it must be closed here or
        // it would leak. Otherwise the descriptor is the latched result.
        if (d < 0) std::fclose(f);
        return d;
    });
}

void sceMcClose(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t d = arg_s32(*ctx, 0);
    latched_descriptor(ctx, kCmdClose, [&](McCardState& s) -> int32_t {
        if (!s.openFiles.count(d)) return kMcNoEntry;
        return s.closeOpenFile(d) ? kMcOk : kMcNoEntry;
    });
}

void sceMcRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t d = arg_s32(*ctx, 0), size = arg_s32(*ctx, 2);
    // The span is checked for the full size, so fread cannot run past guest memory. A null buffer
    // is turned into an error inside the work, where it can be latched.
    uint8_t* buffer = size > 0 && rdram ? guest_span(rdram, arg_u32(*ctx, 1), static_cast<uint32_t>(size)) : nullptr;
    latched_descriptor(ctx, kCmdRead, [&](McCardState& s) -> int32_t {
        // A size of zero or less gives 0 before the descriptor is looked at, so even an unknown
        // one succeeds.
        if (size <= 0) return 0;
        auto it = s.openFiles.find(d);
        if (it == s.openFiles.end()) return kMcNoEntry;
        if (!buffer) return kMcDenied;
        const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), it->second.stream);
        // A short count at the end of the file is a normal result. After a real error the flag is
        // cleared, because it would otherwise stay set and fail the next read as well.
        if (std::ferror(it->second.stream)) {
            std::clearerr(it->second.stream);
            return kMcDenied;
        }
        return static_cast<int32_t>(n);
    });
}

void sceMcWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t d = arg_s32(*ctx, 0), size = arg_s32(*ctx, 2);
    const uint8_t* buffer =
        size > 0 && rdram ? guest_span(rdram, arg_u32(*ctx, 1), static_cast<uint32_t>(size)) : nullptr;
    latched_descriptor(ctx, kCmdWrite, [&](McCardState& s) -> int32_t {
        if (size <= 0) return 0;
        auto it = s.openFiles.find(d);
        if (it == s.openFiles.end()) return kMcNoEntry;
        if (!buffer) return kMcDenied;
        std::FILE* f = it->second.stream;
        const size_t n = std::fwrite(buffer, 1, static_cast<size_t>(size), f);
        // Each write is flushed at once, so the data has left the C library's buffer before
        // success is latched.
        if (std::ferror(f) || std::fflush(f) != 0) {
            std::clearerr(f);
            return kMcDenied;
        }
        return static_cast<int32_t>(n);
    });
}

void sceMcSeek(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t d = arg_s32(*ctx, 0), offset = arg_s32(*ctx, 1);
    const uint32_t origin = arg_u32(*ctx, 2);
    latched_descriptor(ctx, kCmdSeek, [&](McCardState& s) -> int32_t {
        auto it = s.openFiles.find(d);
        if (it == s.openFiles.end()) return kMcNoEntry;
        // An origin other than 1 or 2 counts from the start. The result is the new absolute
        // position: offset -10 with origin 2 in a 100-byte file gives 90.
        const int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
        if (std::fseek(it->second.stream, offset, whence) != 0) return kMcDenied;
        const long pos = std::ftell(it->second.stream);
        if (pos < 0 || pos > 0x7FFFFFFF) return kMcDenied;
        return static_cast<int32_t>(pos);
    });
}

void sceMcFlush(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t d = arg_s32(*ctx, 0);
    latched_descriptor(ctx, kCmdFlush, [&](McCardState& s) -> int32_t {
        auto it = s.openFiles.find(d);
        if (it == s.openFiles.end()) return kMcNoEntry;
        return std::fflush(it->second.stream) == 0 ? kMcOk : kMcDenied;
    });
}

void sceMcDelete(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string name = guest_name(rdram, arg_u32(*ctx, 2));
    latched(ctx, kCmdDelete, port, slot, true, [&](McCardState&, McPortState& p) -> int32_t {
        const std::string path = mc_resolve_guest_path(p, name);
        fs::path host;
        // The order matters: mc_host_path fills in host, which entry_exists then tests. The root
        // is reported as missing and so cannot be deleted.
        if (path == "/" || !mc_host_path(port, path, host) || !entry_exists(host)) return kMcNoEntry;
        if (mc_is_directory(host) && !is_empty_directory(host)) return kMcNotEmpty;
        std::error_code ec;
        return fs::remove(host, ec) && !ec ? kMcOk : kMcDenied;
    });
}

void sceMcMkdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string name = guest_name(rdram, arg_u32(*ctx, 2));
    latched(ctx, kCmdMkdir, port, slot, true, [&](McCardState&, McPortState& p) -> int32_t {
        mc_ensure_port_folder(port);
        fs::path host;
        if (!mc_host_path(port, mc_resolve_guest_path(p, name), host)) return kMcNoEntry;
        // Making a directory that already exists succeeds, but a file of that name is an error.
        if (entry_exists(host)) return mc_is_directory(host) ? kMcOk : kMcDenied;
        std::error_code ec;
        if (fs::create_directory(host, ec) && !ec) return kMcOk;
        // One level is created at a time, so a missing parent is told apart from a refusal by the
        // host.
        return mc_is_directory(host.parent_path()) ? kMcDenied : kMcNoEntry;
    });
}

void sceMcRename(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string from = guest_name(rdram, arg_u32(*ctx, 2)), to = guest_name(rdram, arg_u32(*ctx, 3));
    latched(ctx, kCmdRename, port, slot, true, [&](McCardState&, McPortState& p) -> int32_t {
        fs::path a, b;
        // Both names are resolved against the same current directory and port, so an entry can
        // move between folders of one card but not to the other card.
        if (!mc_host_path(port, mc_resolve_guest_path(p, from), a) ||
            !mc_host_path(port, mc_resolve_guest_path(p, to), b) || !entry_exists(a) || !mc_is_directory(b.parent_path()))
            return kMcNoEntry;
        std::error_code ec;
        fs::rename(a, b, ec);
        return ec ? kMcDenied : kMcOk;
    });
}

void sceMcSetFileInfo(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string name = guest_name(rdram, arg_u32(*ctx, 2));
    // A bad record address is not an error yet: set_file_info refuses a null table when a flag
    // needs data from it.
    const uint8_t* table = guest_span(rdram, arg_u32(*ctx, 3), 64);
    // The fifth argument arrives in register 8, the one after a3, which mc_run_operation fills as
    // kA0 + 4.
    const uint32_t valid = gpr_u32(*ctx, 8);
    latched(ctx, kCmdSetFileInfo, port, slot, true, [&](McCardState&, McPortState& p) -> int32_t {
        fs::path host;
        if (!mc_host_path(port, mc_resolve_guest_path(p, name), host) || !entry_exists(host)) return kMcNoEntry;
        return set_file_info(host, table, valid);
    });
}

void sceMcFormat(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0);
    // The format check is off here, since an unformatted card must be able to reach this command.
    latched(ctx, kCmdFormat, port, arg_s32(*ctx, 1), false,
            [&](McCardState& s, McPortState&) { return reformat(s, port, true); });
}

void sceMcUnformat(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0);
    latched(ctx, kCmdUnformat, port, arg_s32(*ctx, 1), false,
            [&](McCardState& s, McPortState&) { return reformat(s, port, false); });
}

void sceMcGetEntSpace(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The answer is a constant, whatever the port, path or contents of the card.
    latched_descriptor(ctx, kCmdEntSpace, [](McCardState&) { return 1024; });
}

void sceMcChdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const int32_t port = arg_s32(*ctx, 0), slot = arg_s32(*ctx, 1);
    const std::string wanted = guest_name(rdram, arg_u32(*ctx, 2));
    std::string reported = "/";
    int32_t result;
    {
        std::lock_guard lock(mc_state_lock());
        McCardState& s = mc_card_state();
        if (!mc_port_valid(port, slot)) {
            result = kMcNoEntry;
        } else {
            McPortState& p = s.ports[port];
            // The current directory is reported even when the change fails, so the caller's buffer
            // then holds the directory still in force.
            reported = p.cwd;
            if (!p.formatted) {
                result = kMcUnformatted;
            } else {
                mc_ensure_port_folder(port);
                // An empty name keeps the current directory and so works as a query for it.
                const std::string target = wanted.empty() ? p.cwd : mc_resolve_guest_path(p, wanted);
                fs::path host;
                if (mc_host_path(port, target, host) && mc_is_directory(host)) {
                    p.cwd = reported = target;
                    result = kMcOk;
                } else {
                    result = kMcNoEntry;
                }
            }
        }
        s.record(kCmdChdir, result);
    }
    std::ostringstream line;
    line << "[MC] Chdir port=" << port << " '" << wanted << "' -> result=" << result << " cwd='" << reported << "'";
    runtime_log_line(line.str());
    // The path is written after the lock is released, with its NUL, and a zero address in a3 means
    // that the caller does not want it.
    if (const uint32_t out = arg_u32(*ctx, 3))
        write_guest_bytes(rdram, nullptr, out, reported.c_str(), static_cast<uint32_t>(reported.size() + 1));
    set_result(*ctx, 0);
}

void sceMcSync(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    McResultLatch taken;
    {
        std::lock_guard lock(mc_state_lock());
        McResultLatch& l = mc_card_state().latch;
        // The latch is copied and its pending flag cleared under one lock, so each result is
        // handed out once; another sync before the next command returns -1.
        taken = l;
        l.resultPending = false;
    }
    if (!taken.resultPending) return set_result(*ctx, -1);
    std::ostringstream line;
    line << "[MC] Sync cmd=" << taken.lastCommand << " result=" << taken.lastResult;
    runtime_log_line(line.str());
    // The address is also tested by itself, so zero means "not wanted" even if a span exists
    // there.
    if (uint8_t* p = guest_span(rdram, arg_u32(*ctx, 1), 4); p && arg_u32(*ctx, 1))
        std::memcpy(p, &taken.lastCommand, 4);
    if (uint8_t* p = guest_span(rdram, arg_u32(*ctx, 2), 4); p && arg_u32(*ctx, 2))
        std::memcpy(p, &taken.lastResult, 4);
    set_result(*ctx, 1);
}

int32_t mc_run_operation(uint8_t* rdram, PS2Runtime* runtime, int32_t operation, const int32_t args[5]) {
    using Handler = void (*)(uint8_t*, R5900Context*, PS2Runtime*);
    // The operation number is the index into this table and differs from the McCommand values: 2
    // is open in both, but 8 is chdir here and 12 there. Reordering entries would change what
    // callers run.
    static constexpr Handler kOperations[] = {
        sceMcInit,  sceMcGetInfo, sceMcOpen,   sceMcClose,      sceMcSeek,
        sceMcRead,  sceMcWrite,   sceMcFlush,  sceMcChdir,      sceMcGetDir,
        sceMcSetFileInfo, sceMcDelete, sceMcFormat, sceMcUnformat, sceMcMkdir,
    };
    if (operation < 0 || operation >= static_cast<int32_t>(std::size(kOperations))) return -1;
    // The handler runs on a blank register set made for this call. Its v0 is ignored, and the
    // outcome is read from the state snapshot afterwards.
    R5900Context regs{};
    for (unsigned i = 0; i < 5; ++i)
        set_gpr_s32(regs, kA0 + i, args[i]); // a0-a3, then t0
    kOperations[operation](rdram, &regs, runtime);
    McStateSnapshot snapshot;
    mc_state_snapshot(snapshot);
    return snapshot.lastResult;
}

} // namespace ps2_stubs
