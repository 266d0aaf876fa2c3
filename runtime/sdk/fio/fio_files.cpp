// fioOpen, fioClose, fioRead, fioWrite and fioLseek on the runtime's IOP file table. A buffer that runs past
// the end of its region is cut there.
#include "runtime/sdk/fio/guest_fio.h"

#include "iop/host_files/iop_file_table.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/fio/vag_capture.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cstdio>
#include <string>

using namespace ee_ctx;

namespace {

void error_line(const char* text) {
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
}

// The guest buffer at `address`, cut at its region's end; null when it maps nowhere.
uint8_t* buffer_of(uint8_t* rdram, uint32_t address, uint32_t& length) {
    uint8_t* p = rdram ? guest_byte_pointer(rdram, address) : nullptr;
    // `length` goes in as the size asked for and comes out as the usable size: 0x1000 bytes with
    // 0x200 left in the region become 0x200. It is unchanged when the result is null.
    if (p) length = std::min(length, guest_room(rdram, address));
    return p;
}

} // namespace

// Built anew from the runtime's paths for each caller; the folder and status calls use it too, so
// a path means the same folder in all of them.
kiro::iop::IopDeviceFolders fio_device_folders() {
    const RuntimePaths& paths = runtime_paths();
    return {paths.hostRoot, paths.cdRoot, paths.memoryCardRoot};
}

namespace ps2_stubs {

void fioOpen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t path = arg_u32(*ctx, 0);
    if (!rdram || !guest_byte_pointer(rdram, path)) {
        error_line("fioOpen error: Invalid path address");
        return set_result(*ctx, -1);
    }
    if (!runtime) return set_result(*ctx, -1);
    // The room left in the region bounds the read, so a path without a terminator cannot run on
    // past it.
    const std::string text = read_guest_cstring(rdram, runtime, path, guest_room(rdram, path));
    qor_runtime::RuntimeIopBridge& iop = runtime->iop();
    set_result(*ctx, kiro::iop::open_iop_file(iop.files(), text, arg_s32(*ctx, 1), fio_device_folders(), iop.rom()));
}

void fioClose(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t fd = arg_s32(*ctx, 0);
    // The table's close comes first, and a refused descriptor leaves the captures alone. After a
    // good close the capture must end too, or a later file given the same number would have its
    // bytes added to the old sample.
    if (!runtime || runtime->iop().files().close(fd) < 0) return set_result(*ctx, -1);
    vag_capture_close(fd);
    set_result(*ctx, 0);
}

void fioRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t fd = arg_s32(*ctx, 0);
    const uint32_t address = arg_u32(*ctx, 1);
    uint32_t length = arg_u32(*ctx, 2);
    uint8_t* p = buffer_of(rdram, address, length);
    if (!p) {
        std::fprintf(stderr, "fioRead error: Invalid buffer address for fd %d\n", fd);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    if (!runtime) {
        std::fprintf(stderr, "fioRead error: Invalid file descriptor %d\n", fd);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    // Tests the length the guest asked for, not the cut one. A read of zero bytes answers 0
    // without consulting the table, so the descriptor is not checked, but the buffer must still
    // map.
    if (arg_u32(*ctx, 2) == 0) return set_result(*ctx, 0);
    const int64_t n = runtime->iop().files().read(fd, p, length);
    if (n < 0) return set_result(*ctx, -1);
    // Runs after the read, on the bytes really delivered, and passes the guest address because the
    // sink is told where the sample was first loaded.
    vag_capture_read(fd, p, static_cast<size_t>(n), address);
    set_result(*ctx, static_cast<int32_t>(n));
}

void fioWrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t fd = arg_s32(*ctx, 0);
    uint32_t length = arg_u32(*ctx, 2);
    const uint8_t* p = buffer_of(rdram, arg_u32(*ctx, 1), length);
    if (!p || !runtime) return set_result(*ctx, -1);
    // As in fioRead, an empty write succeeds without a look at the descriptor.
    if (arg_u32(*ctx, 2) == 0) return set_result(*ctx, 0);
    const int64_t r = runtime->iop().files().write(fd, p, length);
    set_result(*ctx, r < 0 ? -1 : static_cast<int32_t>(r));
}

void fioLseek(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const int32_t fd = arg_s32(*ctx, 0);
    const uint32_t whence = arg_u32(*ctx, 2);
    if (!runtime) {
        std::fprintf(stderr, "fioLseek error: Invalid file descriptor %d\n", fd);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    // 0, 1 and 2 count from the start, the present position and the end. The value is unsigned, so
    // a negative whence is refused here as well.
    if (whence > 2) {
        std::fprintf(stderr, "fioLseek error: Invalid whence value %d for fd %d\n", static_cast<int32_t>(whence), fd);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    const int64_t p = runtime->iop().files().seek(fd, arg_s32(*ctx, 1), static_cast<int32_t>(whence));
    if (p < 0) return set_result(*ctx, -1);
    // The guest gets a signed 32-bit result, so 0x7FFFFFFF is the largest position it can be told;
    // a larger one would look like an error code.
    if (p >= 0x80000000LL) {
        std::fprintf(stderr, "fioLseek warning: New position exceeds 32-bit for fd %d\n", fd);
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    set_result(*ctx, static_cast<int32_t>(p));
}

} // namespace ps2_stubs
