// stat and fstat: the status of a real file inside the game's folders (or the ROM), found by path or by an
// open descriptor, in the C library's 128-byte status record; a path that names nothing there fails.
//
// The record follows the EE C library's struct stat, the rest of the 128 bytes zero (little-endian):
//   +0 u16 st_dev (0)        +2 u16 st_ino (0)        +4 u32 st_mode (S_IFDIR 0040000 or S_IFREG 0100000,
//   permissions 0555/0777 for folders, 0444/0666 for files by the read-only attribute)
//   +8 u16 st_nlink (1)      +10 u16 st_uid (0)       +12 u16 st_gid (0)       +14 u16 st_rdev (0)
//   +16 u32 st_size (low 32 bits)   +20 u32 st_atime   +28 u32 st_mtime   +36 u32 st_ctime (seconds since
//   1970; the three spare words after them 0)   +44 u32 st_blksize (512)   +48 u32 st_blocks (512-byte units)
#include "runtime/sdk/fio/guest_fio.h"

#include "iop/host_files/iop_file_table.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <cstring>
#include <string>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint32_t kRecordBytes = 128;

void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v);
    put16(p + 2, v >> 16);
}

// Answers 0 with the record filled, or -1 with nothing written.
int32_t fill_status(uint8_t* rdram, PS2Runtime* runtime, const std::string& guestPath, uint32_t address) {
    uint8_t* record = rdram ? guest_span(rdram, address, kRecordBytes) : nullptr;
    kiro::iop::IopFileStat st;
    if (!record || !runtime || !kiro::iop::stat_iop_path(guestPath, fio_device_folders(), runtime->iop().rom(), st))
        return -1;
    uint8_t out[kRecordBytes] = {};
    const uint32_t kind = st.isDirectory ? 0040000u : 0100000u;
    const uint32_t permissions = st.isDirectory ? (st.readOnly ? 0555u : 0777u) : (st.readOnly ? 0444u : 0666u);
    put32(out + 4, kind | permissions);
    put16(out + 8, 1);
    put32(out + 16, static_cast<uint32_t>(st.size));
    put32(out + 20, static_cast<uint32_t>(st.accessTime));
    put32(out + 28, static_cast<uint32_t>(st.modifyTime));
    put32(out + 36, static_cast<uint32_t>(st.createTime));
    put32(out + 44, 512);
    put32(out + 48, static_cast<uint32_t>((st.size + 511) / 512));
    std::memcpy(record, out, kRecordBytes);
    return 0;
}

} // namespace

void posix_stat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t path = arg_u32(*ctx, 0);
    if (!rdram || !runtime || !guest_byte_pointer(rdram, path)) return set_result(*ctx, -1);
    const std::string text = read_guest_cstring(rdram, runtime, path, guest_room(rdram, path));
    set_result(*ctx, fill_status(rdram, runtime, text, arg_u32(*ctx, 1)));
}

void posix_fstat(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    std::string path;
    if (!runtime || !runtime->iop().files().guestPath(arg_s32(*ctx, 0), path)) return set_result(*ctx, -1);
    set_result(*ctx, fill_status(rdram, runtime, path, arg_u32(*ctx, 1)));
}

void posix_exit(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (runtime) runtime->requestStop();
    set_result(*ctx, 0);
}

} // namespace ps2_stubs
