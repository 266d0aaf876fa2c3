// The reentrant allocator, mbtowc and printf entry points (their per-thread state in a0 is never read) and
// ret0, ret1 and reta0, which go straight back to the caller.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/sdk/libc/guest_format.h"
#include "runtime/sdk/frame/sdk_groups.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace ee_ctx;

namespace {

// Used for malloc, calloc and realloc; memalign_r takes the guest's alignment instead.
constexpr uint32_t kAlignment = 16;
// Limit given to the reading of the guest's format string.
constexpr uint32_t kFormatBytes = 1024;
// Caps the length that printf_r reports: a text of 3000 characters gives 2048.
constexpr size_t kPrintfLengthLimit = 2048;

void result_address(R5900Context& ctx, uint32_t address) {
    set_gpr_s32(ctx, kV0, static_cast<int32_t>(address));
}

// The size is in a1, after the state. Without a runtime the result is 0, which C callers read as a
// failed allocation.
void malloc_r(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    result_address(*ctx, runtime ? runtime->guestMalloc(arg_u32(*ctx, 1), kAlignment) : 0);
}
void calloc_r(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // Count and element size are passed on separately, so their product is left to guestCalloc.
    result_address(*ctx, runtime ? runtime->guestCalloc(arg_u32(*ctx, 1), arg_u32(*ctx, 2), kAlignment) : 0);
}
void realloc_r(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // Takes the old address from a1 and the new size from a2. The heap needs the guest memory as
    // well, so the runtime's own is used when the caller passed none.
    result_address(*ctx, runtime ? runtime->heap().reallocate(rdram ? rdram : runtime->memory().rdram(),
                                                               arg_u32(*ctx, 1), arg_u32(*ctx, 2), kAlignment)
                                 : 0);
}
void memalign_r(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // The guest passes alignment, then size, while guestMalloc wants the size first, so the two
    // change places here.
    result_address(*ctx, runtime ? runtime->guestMalloc(arg_u32(*ctx, 2), arg_u32(*ctx, 1)) : 0);
}
void free_r(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // Address 0 is skipped, as C's free does with a null pointer. No result is set.
    if (runtime && arg_u32(*ctx, 1) != 0) runtime->guestFree(arg_u32(*ctx, 1));
}

// These three also name ra as where the guest goes on.
void ret0(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 0);
    set_pc(*ctx, gpr_u32(*ctx, kRa));
}
void ret1(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 1);
    set_pc(*ctx, gpr_u32(*ctx, kRa));
}
void reta0(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // Only the 32-bit value of a0 is handed back.
    set_result(*ctx, arg_s32(*ctx, 0));
    set_pc(*ctx, gpr_u32(*ctx, kRa));
}

// One byte to one character, as the C locale converts.
void mbtowc_r(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    const uint32_t out = arg_u32(*ctx, 1), in = arg_u32(*ctx, 2);
    // A null input or a length of 0 or less converts nothing: the result is 0 and the output is
    // not touched.
    if (in == 0 || arg_s32(*ctx, 3) <= 0) return set_result(*ctx, 0);
    const uint8_t* p = rdram ? guest_byte_pointer(rdram, in) : nullptr;
    if (!p) return set_result(*ctx, -1);
    // Widened from an unsigned byte, so 0xE9 becomes 0x000000E9 and not a negative value.
    const uint32_t c = *p;
    // A wide character that would reach past its region is not stored.
    if (uint8_t* w = out && rdram ? guest_span(rdram, out, 4) : nullptr) std::memcpy(w, &c, 4);
    // The byte 0x41 gives 1 and the terminating zero gives 0, as C's mbtowc does. A null output
    // pointer does not change the result.
    set_result(*ctx, c != 0 ? 1 : 0);
}

void printf_r(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t format = arg_u32(*ctx, 1);
    if (format == 0) {
        std::fprintf(stderr, "printf_r error: Invalid format string address provided: 0x0\n");
        std::fflush(stderr);
        return set_result(*ctx, -1);
    }
    // Arguments 0 and 1 are the state and the format, so the values to format start at index 2.
    GuestVarArgs args(rdram, ctx, runtime, 2);
    // The temporary string lives until the end of this statement, so the pointer from c_str() is
    // valid for the whole guest_format call.
    const std::string text = guest_format(read_guest_cstring(rdram, runtime, format, kFormatBytes).c_str(), args);
    set_result(*ctx, static_cast<int32_t>(std::min(text.size(), kPrintfLengthLimit)));
}

// Binds each guest-visible name to its handler; a new entry point must be added here to be found
// by name.
constexpr NamedHandler kHandlers[] = {
    {"malloc_r", called_as_function<malloc_r>},     {"calloc_r", called_as_function<calloc_r>},
    {"realloc_r", called_as_function<realloc_r>},   {"memalign_r", called_as_function<memalign_r>},
    {"free_r", called_as_function<free_r>},         {"ret0", called_as_function<ret0>},
    {"ret1", called_as_function<ret1>},             {"reta0", called_as_function<reta0>},
    {"mbtowc_r", called_as_function<mbtowc_r>},     {"printf_r", called_as_function<printf_r>},
};

} // namespace

// The span points at an array with static storage, so it stays valid after the return.
std::span<const NamedHandler> reent_handlers() {
    return kHandlers;
}
