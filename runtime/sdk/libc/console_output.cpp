// The printf family's handlers: console text is formatted and dropped, string forms write guest memory.
#include "runtime/sdk/libc/console_output.h"

#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/libc/guest_format.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/base/runtime_log.h"

#include <atomic>
#include <iostream>
#include <sstream>

using namespace ee_ctx;

namespace {

constexpr uint32_t kFormatBytes = 1024;
// This caps the count printf reports, whereas the next limit cuts the text that sprintf and
// vsprintf really store.
constexpr size_t kPrintfLengthLimit = 2048;
constexpr size_t kSprintfLimit = 255;

std::atomic<uint32_t> sprintf_watch_count{0};

void watch_sprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, uint32_t dest, uint32_t format) {
    // One unsigned comparison tests a window: after masking, the addition wraps so that 0x1EFFFA0
    // becomes 0 and addresses below it become huge. Destinations from 0x1EFFFA0 up to, but not
    // including, 0x1F001A0 pass; 0x1F00000 gives 0x60.
    if (((dest & 0x1FFFFFFu) + 0xFE100060u) >= 0x200u) return;
    // The window test comes first, so the 64 log entries are spent on matching destinations alone.
    if (sprintf_watch_count.fetch_add(1) >= 64) return;
    // Both registers are logged as numbers and as text at that address, whatever the format says
    // about their types.
    const uint32_t a2 = arg_u32(*ctx, 2), a3 = arg_u32(*ctx, 3);
    std::ostringstream line;
    line << std::hex << "[watch:sprintf] dest=0x" << dest << " fmt@0x" << format << " arg0=0x" << a2
         << " arg1=0x" << a3 << " fmt=\"" << printable_for_log(read_guest_cstring(rdram, runtime, format, 64))
         << "\" s0=\"" << printable_for_log(read_guest_cstring(rdram, runtime, a2, 64)) << "\" s1=\""
         << printable_for_log(read_guest_cstring(rdram, runtime, a3, 64)) << "\"\n";
    std::cout << line.str() << std::flush;
    runtime_log_record(line.str());
}

// Writes the text cut to the limit with its NUL; v0 is the written length, or -1 with the error line.
void store_cut_text(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, const char* name, uint32_t dest,
                    std::string text) {
    // With its NUL the result takes at most 256 guest bytes: a text of 300 characters is cut to
    // 255 and v0 reports 255, not 300.
    if (text.size() > kSprintfLimit) text.resize(kSprintfLimit);
    if (!write_guest_bytes(rdram, runtime, dest, text.c_str(), static_cast<uint32_t>(text.size() + 1))) {
        std::cerr << name << " error: Failed to write destination buffer at 0x" << std::hex << dest << std::dec
                  << std::endl;
        return set_result(*ctx, -1);
    }
    set_result(*ctx, static_cast<int32_t>(text.size()));
}

} // namespace

namespace ps2_stubs {

void printf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t format = arg_u32(*ctx, 0);
    if (format == 0) {
        std::cerr << "printf error: Invalid format string address provided: 0x0" << std::endl;
        return set_result(*ctx, -1);
    }
    // The last argument is the number of fixed arguments before the variable ones: 1 here for the
    // format, 2 in sprintf, 3 in snprintf. A wrong count would shift every value the format reads.
    GuestVarArgs args(rdram, ctx, runtime, 1);
    const std::string text = guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args);
    // The text goes nowhere, but its length is still returned, so a 3000-character text reports
    // 2048.
    set_result(*ctx, static_cast<int32_t>(std::min(text.size(), kPrintfLengthLimit)));
}

void scePrintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t format = arg_u32(*ctx, 0);
    // Unlike printf, this handler leaves v0 alone on both paths, and a null format is not
    // reported.
    if (format == 0) return;
    GuestVarArgs args(rdram, ctx, runtime, 1);
    guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args);
}

void sprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t dest = arg_u32(*ctx, 0), format = arg_u32(*ctx, 1);
    if (format == 0) {
        std::cerr << "sprintf error: Invalid format address provided. Dest: 0x" << std::hex << dest
                  << ", Format: 0x0" << std::dec << std::endl;
        return set_result(*ctx, -1);
    }
    // The watch runs before the text is stored, so it logs the argument strings as they were even
    // if the destination overlaps them.
    watch_sprintf(rdram, ctx, runtime, dest, format);
    GuestVarArgs args(rdram, ctx, runtime, 2);
    store_cut_text(rdram, ctx, runtime, "sprintf", dest,
                   guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args));
}

void vsprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t dest = arg_u32(*ctx, 0), format = arg_u32(*ctx, 1);
    if (format == 0) {
        std::cerr << "vsprintf error: Invalid address provided. Dest: 0x" << std::hex << dest << ", Format: 0x0"
                  << std::dec << std::endl;
        return set_result(*ctx, -1);
    }
    // a2 holds the guest address of a va_list, so the arguments come from guest memory rather than
    // from this call's registers; cutting and storing are shared with sprintf.
    store_cut_text(rdram, ctx, runtime, "vsprintf", dest,
                   guest_vformat(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), rdram, runtime,
                                 arg_u32(*ctx, 2)));
}

void snprintf(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t dest = arg_u32(*ctx, 0), size = arg_u32(*ctx, 1), format = arg_u32(*ctx, 2);
    if (format == 0) {
        std::cerr << "snprintf error: Invalid address provided or size is zero. Dest: 0x" << std::hex << dest
                  << ", Format: 0x0, Size: " << std::dec << size << std::endl;
        return set_result(*ctx, -1);
    }
    GuestVarArgs args(rdram, ctx, runtime, 3);
    const std::string text = guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args);
    // As in C, the return value is the uncut length, which lets the game detect truncation. With
    // size 8 and a 10-character text, 7 characters and a NUL are written and v0 is 10.
    const auto full = static_cast<int32_t>(text.size());
    // Size 0 is a pure length query and writes nothing. It must leave before the next line, where
    // size - 1 would wrap to 0xFFFFFFFF.
    if (size == 0) return set_result(*ctx, full);
    const size_t n = std::min<size_t>(text.size(), size - 1);
    const std::string cut = text.substr(0, n);
    if (!write_guest_bytes(rdram, runtime, dest, cut.c_str(), static_cast<uint32_t>(n + 1))) {
        std::cerr << "snprintf error: Failed to write destination buffer at 0x" << std::hex << dest << std::dec
                  << std::endl;
        return set_result(*ctx, -1);
    }
    set_result(*ctx, full);
}

} // namespace ps2_stubs
