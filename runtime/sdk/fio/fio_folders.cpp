// fioMkdir, fioRmdir, fioRemove, fioChdir and fioGetstat: paths mapped into the device folders as the IOP maps
// them, refused when they leave them.
#include "runtime/sdk/fio/guest_fio.h"

#include "iop/host_files/iop_file_table.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_log.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

using namespace ee_ctx;
namespace fs = std::filesystem;

namespace {

// Size of the guest's status record: mode at +0, low size at +8, the three times at +12, +20 and
// +28, high size at +36. The word at +4 stays zero.
constexpr uint32_t kStatBytes = 40;

// The texts that let the shared helpers report under each call's own name. `success` and `failure`
// end in an opening quote, because finish appends the host path and the closing one.
struct FolderCall {
    const char* invalidPath;
    const char* translateFailure; // followed by the guest path and "'" when `withPath`
    bool withPath;
    const char* success;
    const char* failure;
};

void line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The guest path of a0 and its host path, or false after the call's error line.
bool host_path_of(uint8_t* rdram, R5900Context& ctx, PS2Runtime* runtime, const FolderCall& call, fs::path& out) {
    const uint32_t address = arg_u32(ctx, 0);
    if (!rdram || !guest_byte_pointer(rdram, address)) {
        line(call.invalidPath);
        return false;
    }
    const std::string guest = read_guest_cstring(rdram, runtime, address, guest_room(rdram, address));
    fs::path host;
    // A null runtime is reported as a failed translation. `out` is written only on success, so
    // callers must not use it after false.
    if (!runtime || !kiro::iop::translate_iop_host_path(guest, fio_device_folders(), host)) {
        line(std::string(call.translateFailure) + (call.withPath ? guest + "'" : ""));
        return false;
    }
    out = host;
    return true;
}

void finish(R5900Context& ctx, const FolderCall& call, const fs::path& path, bool ok, const std::error_code& ec) {
    if (ok) {
        // Success goes to the runtime log and failure to stderr with the system's reason; the
        // guest sees only 0 or -1.
        runtime_log_line(call.success + path.string() + "'");
        return set_result(ctx, 0);
    }
    line(call.failure + path.string() + "': " + ec.message());
    set_result(ctx, -1);
}

// One host entry: a file, or an empty folder when `folderOnly`.
void remove_entry(uint8_t* rdram, R5900Context& ctx, PS2Runtime* runtime, const FolderCall& call, bool folderOnly) {
    fs::path path;
    if (!host_path_of(rdram, ctx, runtime, call, path)) return set_result(ctx, -1);
    std::error_code ec;
    // The status is taken without following links, so a link to a folder does not count as one.
    // When the look-up itself worked, `ec` is empty and gets a reason here for the error line.
    if (folderOnly && !fs::is_directory(fs::symlink_status(path, ec))) {
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        return finish(ctx, call, path, false, ec);
    }
    // Not recursive: a folder with entries fails. A missing path gives false with no error set, so
    // the result and `ec` are both needed to tell success.
    const bool removed = fs::remove(path, ec);
    finish(ctx, call, path, removed && !ec, ec);
}

// Eight time bytes: 0, seconds, minutes, hours, day, month, the year as 16 bits.
void time_bytes(uint8_t* out, int64_t seconds, bool local) {
    // Cleared first, so a time that cannot be converted or a year outside 16 bits leaves eight
    // zero bytes.
    std::memset(out, 0, 8);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    if (!(local ? localtime_r(&t, &tm) : gmtime_r(&t, &tm))) return;
    const int year = tm.tm_year + 1900;
    if (year < 0 || year > 0xFFFF) return;
    out[1] = static_cast<uint8_t>(tm.tm_sec);
    out[2] = static_cast<uint8_t>(tm.tm_min);
    out[3] = static_cast<uint8_t>(tm.tm_hour);
    out[4] = static_cast<uint8_t>(tm.tm_mday);
    // tm counts months from 0 and years from 1900, while the record wants real values: December
    // 2004 gives month 12 and year bytes 0xD4, 0x07.
    out[5] = static_cast<uint8_t>(tm.tm_mon + 1);
    out[6] = static_cast<uint8_t>(year & 0xFF);
    out[7] = static_cast<uint8_t>(year >> 8);
}

// Copies in host byte order, which matches the guest's on a little-endian host.
void put32(uint8_t* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}

} // namespace

namespace ps2_stubs {

void fioMkdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    static constexpr FolderCall kCall{"fioMkdir error: Invalid path address",
                                      "fioMkdir error: Failed to translate path '", true,
                                      "fioMkdir: Created directory '", "fioMkdir error: create_directory failed for '"};
    fs::path path;
    if (!host_path_of(rdram, *ctx, runtime, kCall, path)) return set_result(*ctx, -1);
    std::error_code ec;
    // Makes one level only, so the parent must exist. A folder already there sets no error and
    // counts as success; the is_directory test below refuses anything else at that path. It has
    // its own error code so that `ec` keeps the reason from the creation.
    fs::create_directory(path, ec);
    std::error_code isDir;
    finish(*ctx, kCall, path, !ec && fs::is_directory(path, isDir), ec);
}

// A folder only: a file given to fioRmdir stays.
void fioRmdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    static constexpr FolderCall kCall{"fioRmdir error: Invalid path address",
                                      "fioRmdir error: Failed to translate path '", true,
                                      "fioRmdir: Removed directory '", "fioRmdir error: remove failed for '"};
    remove_entry(rdram, *ctx, runtime, kCall, true);
}

void fioRemove(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // `withPath` is false here, so a failed translation prints the fixed text without the guest
    // path.
    static constexpr FolderCall kCall{"fioRemove error: Invalid path", "fioRemove error: Path translate fail", false,
                                      "fioRemove: Removed file '", "fioRemove error: remove failed for '"};
    remove_entry(rdram, *ctx, runtime, kCall, false);
}

void fioChdir(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t address = arg_u32(*ctx, 0);
    if (!rdram || !guest_byte_pointer(rdram, address)) {
        line("fioChdir error: Invalid path address");
        return set_result(*ctx, -1);
    }
    if (!runtime) return set_result(*ctx, -1);
    const std::string guest = read_guest_cstring(rdram, runtime, address, guest_room(rdram, address));
    kiro::iop::IopFileStat st;
    // Both parts must hold: a path that names a file is refused like one that names nothing.
    const bool folder =
        kiro::iop::stat_iop_path(guest, fio_device_folders(), runtime->iop().rom(), st) && st.isDirectory;
    set_result(*ctx, folder ? 0 : -1);
}

void fioGetstat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t address = arg_u32(*ctx, 0);
    if (!rdram || !guest_byte_pointer(rdram, address)) {
        line("fioGetstat error: Invalid path addr");
        return set_result(*ctx, -1);
    }
    // All 40 bytes must be reachable before the path is looked up, since the record is written in
    // one piece at the end.
    uint8_t* record = guest_span(rdram, arg_u32(*ctx, 1), kStatBytes);
    if (!record) {
        line("fioGetstat error: Invalid buffer addr");
        return set_result(*ctx, -1);
    }
    if (!runtime) return set_result(*ctx, -1);
    const std::string guest = read_guest_cstring(rdram, runtime, address, guest_room(rdram, address));
    kiro::iop::IopFileStat st;
    if (!kiro::iop::stat_iop_path(guest, fio_device_folders(), runtime->iop().rom(), st))
        return set_result(*ctx, -1);
    // With a session epoch the guest clock stands in for all three file times and is split as UTC,
    // so the record depends on neither the host's file dates nor its time zone. Otherwise the
    // file's own times are given in local time.
    const bool epoch = runtime->hasSessionEpoch();
    const int64_t clock = epoch ? static_cast<int64_t>(runtime->guestClockSeconds()) : 0;
    uint8_t out[kStatBytes] = {};
    // 0x20 marks a folder and 0x10 a file, 0x05 is read and execute, 0x02 write. A writable file
    // gives 0x17, a read-only folder 0x25.
    put32(out, (st.isDirectory ? 0x20u : 0x10u) | 0x05u | (st.readOnly ? 0u : 0x02u));
    put32(out + 8, static_cast<uint32_t>(st.size));
    time_bytes(out + 12, epoch ? clock : st.createTime, !epoch);
    time_bytes(out + 20, epoch ? clock : st.accessTime, !epoch);
    time_bytes(out + 28, epoch ? clock : st.modifyTime, !epoch);
    // The upper half of the size: 0x100000010 bytes are stored as 0x10 at +8 and 1 here.
    put32(out + 36, static_cast<uint32_t>(st.size >> 32));
    std::memcpy(record, out, kStatBytes);
    set_result(*ctx, 0);
}

} // namespace ps2_stubs
