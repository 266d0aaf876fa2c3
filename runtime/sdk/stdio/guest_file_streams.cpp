// fopen, fclose, fread, fwrite, fprintf, fseek, ftell and fflush on guest FILE handles. Paths go through the
// device mapping of the fio calls, so a guest path never reaches a host file outside the game's folders;
// buffers are cut at the end of their region.
#include "runtime/sdk/stdio/guest_file_streams.h"

#include "runtime/base/runtime_log.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/fio/guest_fio.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/libc/guest_format.h"
#include "runtime/sdk/frame/sdk_groups.h"
#include "runtime/sdk/stdio/guest_file_table.h"
#include "iop/host_files/iop_guest_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

using namespace ee_ctx;

namespace {

// Cap for the format strings of fprintf and vfprintf. The path and mode strings of fopen are
// limited by the room left in their region instead.
constexpr uint32_t kFormatBytes = 1024;

void line(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The longest result, 0xffffffff, takes 11 bytes with its terminator, so the 16-byte buffer holds
// any value.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

// fread and fwrite: whole elements that fit in the buffer's region.
template <bool Write>
void transfer(uint8_t* rdram, R5900Context& ctx, const char* name) {
    // Guest argument order is buffer, element size, element count, handle, the same as in the C
    // library.
    const uint32_t address = arg_u32(ctx, 0), size = arg_u32(ctx, 1), count = arg_u32(ctx, 2), handle = arg_u32(ctx, 3);
    uint8_t* p = rdram ? guest_byte_pointer(rdram, address) : nullptr;
    std::FILE* stream = lookup_guest_file(handle);
    // A zero size has to leave here because the room is divided by it below. A zero count takes
    // the same way out: an error line, result 0, and the stream is not touched.
    if (!p || size == 0 || count == 0 || !stream) {
        line(std::string(name) + " error: Invalid arguments. Ptr: " + hex(address) + " (host ptr valid: " +
             (p ? "1" : "0") + "), Handle: " + hex(handle) + " (file valid: " + (stream ? "1" : "0") +
             "), Size: " + std::to_string(size) + ", Count: " + std::to_string(count));
        return set_result(ctx, 0);
    }
    // Dividing first and then taking the minimum keeps size * fitting within the region and avoids
    // a 32-bit overflow of size * count. With 10 bytes of room, size 4 and count 5, fitting is
    // min(5, 2) = 2, so 8 bytes move. Room for less than one element gives 0.
    const uint32_t fitting = std::min(count, guest_room(rdram, address) / size);
    const size_t n = Write ? std::fwrite(p, size, fitting, stream) : std::fread(p, size, fitting, stream);
    // The result counts elements, not bytes. A short count can mean end of file, a host error or a
    // buffer cut by its region.
    set_result(ctx, static_cast<int32_t>(n));
}

} // namespace

namespace ps2_stubs {

// Checks both addresses, reads the strings, maps the path to the host, opens it and enters the
// stream in the handle table. Each failure prints an error line and returns 0, the guest's null
// FILE pointer.
void fopen(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t pathAddress = arg_u32(*ctx, 0), modeAddress = arg_u32(*ctx, 1);
    const bool pathOk = rdram && guest_byte_pointer(rdram, pathAddress);
    const bool modeOk = rdram && guest_byte_pointer(rdram, modeAddress);
    if (!pathOk || !modeOk) {
        line("fopen error: Invalid address provided for path or mode. Path: " + hex(pathAddress) +
             " (host ptr valid: " + (pathOk ? "1" : "0") + "), Mode: " + hex(modeAddress) + " (host ptr valid: " +
             (modeOk ? "1" : "0") + ")");
        return set_result(*ctx, 0);
    }
    const std::string path = read_guest_cstring(rdram, runtime, pathAddress, guest_room(rdram, pathAddress));
    const std::string mode = read_guest_cstring(rdram, runtime, modeAddress, guest_room(rdram, modeAddress));
    const std::string opening = "ps2_stub fopen: path='" + path + "', mode='" + mode + "'";
    // Written without a line end, because enter_guest_file appends the handle to this same line.
    // When no stream was opened, the fputc below ends the line instead.
    std::fputs(opening.c_str(), stdout);
    runtime_log_record(opening);
    std::filesystem::path host;
    const bool inside = kiro::iop::translate_iop_host_path(path, fio_device_folders(), host);
    // The short circuits matter: host is examined only after a successful translation, and
    // std::fopen runs only when both tests passed.
    const bool openable = inside && kiro::iop::is_openable_host_file(host);
    std::FILE* stream = openable ? std::fopen(host.c_str(), mode.c_str()) : nullptr;
    // Taken before the output calls below, since any of them may change errno.
    const int openError = errno;
    if (!stream) std::fputc('\n', stdout);
    // Tested before the null stream, because a path outside the folders also leaves stream null
    // and no open call has then set an error to report.
    if (!inside) {
        line("ps2_stub fopen error: Failed to open '" + path + "' with mode '" + mode +
             "'. Error: the path lies outside the game's folders");
        return set_result(*ctx, 0);
    }
    if (!stream) {
        line("ps2_stub fopen error: Failed to open '" + path + "' with mode '" + mode + "'. Error: " +
             std::strerror(openError));
        return set_result(*ctx, 0);
    }
    // The guest gets the table's number and not the host pointer. It is nonzero, so it can't be
    // mistaken for a failure.
    set_gpr_u64(*ctx, kV0, enter_guest_file(stream));
}

// Closing handle 0 succeeds quietly. Any other handle goes straight to close_guest_file without a
// lookup first, so finding, closing and removing happen under one lock, and an unknown handle
// gives -1 there.
void fclose(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t handle = arg_u32(*ctx, 0);
    set_result(*ctx, handle == 0 ? 0 : close_guest_file(handle));
}

// With Write false the bytes go from the host stream into guest memory.
void fread(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    transfer<false>(rdram, *ctx, "fread");
}

// With Write true guest memory is the source, and a buffer cut by its region writes fewer elements
// than asked.
void fwrite(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    transfer<true>(rdram, *ctx, "fwrite");
}

// Formats the whole text first and then writes it in one host call. The result is the host's byte
// count, or a negative value on failure.
void fprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t handle = arg_u32(*ctx, 0), format = arg_u32(*ctx, 1);
    std::FILE* stream = lookup_guest_file(handle);
    if (format == 0 || !stream) {
        line("fprintf error: Invalid file handle or format address. Handle: " + hex(handle) + " (file valid: " +
             (stream ? "1" : "0") + "), Format: " + hex(format));
        return set_result(*ctx, -1);
    }
    // Handle and format are arguments 0 and 1, so the values to format start at index 2.
    GuestVarArgs args(rdram, ctx, runtime, 2);
    const std::string text = guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args);
    // The finished text passes through "%s", so a percent sign produced by the formatting isn't
    // read as a conversion by the host.
    set_result(*ctx, std::fprintf(stream, "%s", text.c_str()));
}

// Differs from fprintf in where the values come from: the third argument is handed to
// guest_vformat as the guest's argument list, instead of reading on through this call's own
// arguments.
void vfprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t handle = arg_u32(*ctx, 0), format = arg_u32(*ctx, 1);
    std::FILE* stream = lookup_guest_file(handle);
    if (format == 0 || !stream) {
        line("vfprintf error: Invalid file handle or format address. Handle: " + hex(handle) + " (file valid: " +
             (stream ? "1" : "0") + "), Format: " + hex(format));
        return set_result(*ctx, -1);
    }
    const std::string text = guest_vformat(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), rdram,
                                           runtime, arg_u32(*ctx, 2));
    set_result(*ctx, std::fprintf(stream, "%s", text.c_str()));
}

void fseek(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t handle = arg_u32(*ctx, 0), whence = arg_u32(*ctx, 2);
    std::FILE* stream = lookup_guest_file(handle);
    if (!stream) {
        line("fseek error: Invalid file handle " + hex(handle));
        return set_result(*ctx, -1);
    }
    // whence is unsigned, so one comparison also rejects negative values: -1 arrives as
    // 0xFFFFFFFF. The message casts it back and prints -1.
    if (whence > 2) {
        line("fseek error: Invalid whence value: " + std::to_string(static_cast<int32_t>(whence)));
        return set_result(*ctx, -1);
    }
    // The offset is read as signed, so the guest can seek backward from the current position or
    // the end.
    set_result(*ctx, std::fseek(stream, arg_s32(*ctx, 1), static_cast<int>(whence)));
}

void ftell(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t handle = arg_u32(*ctx, 0);
    std::FILE* stream = lookup_guest_file(handle);
    if (!stream) {
        line("ftell error: Invalid file handle " + hex(handle));
        return set_result(*ctx, -1);
    }
    const long p = std::ftell(stream);
    // A position above 2 GiB - 1 doesn't fit the signed 32-bit result and is reported as -1, like
    // a host error.
    set_result(*ctx, (p >= 0 && p <= 0x7FFFFFFF) ? static_cast<int32_t>(p) : -1);
}

void fflush(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    const uint32_t handle = arg_u32(*ctx, 0);
    // Handle 0 acts as the C null pointer: it flushes every open output stream of the host
    // process, the runtime's own stdout included.
    if (handle == 0) return set_result(*ctx, std::fflush(nullptr));
    std::FILE* stream = lookup_guest_file(handle);
    if (!stream) {
        line("fflush error: Invalid file handle " + hex(handle));
        return set_result(*ctx, -1);
    }
    set_result(*ctx, std::fflush(stream));
}

} // namespace ps2_stubs

namespace {

// The ps2_stubs:: qualifier is needed, since a bare fopen at this scope would name the C library's
// function.
constexpr NamedHandler kHandlers[] = {
    {"fopen", called_as_function<ps2_stubs::fopen>},   {"fclose", called_as_function<ps2_stubs::fclose>},
    {"fread", called_as_function<ps2_stubs::fread>},   {"fwrite", called_as_function<ps2_stubs::fwrite>},
    {"fprintf", called_as_function<ps2_stubs::fprintf>}, {"vfprintf", called_as_function<ps2_stubs::vfprintf>},
    {"fseek", called_as_function<ps2_stubs::fseek>},
    {"ftell", called_as_function<ps2_stubs::ftell>},   {"fflush", called_as_function<ps2_stubs::fflush>},
};

} // namespace

// The span views a constant static array, so it stays valid for the whole run and the caller frees
// nothing.
std::span<const NamedHandler> stdio_handlers() {
    return kHandlers;
}
