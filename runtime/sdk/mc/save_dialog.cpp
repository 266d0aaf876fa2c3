// The save-dialog library: fixed capacities and the file-select window's cursor. Card data never goes
// through it, only through the sceMc calls.
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/sdk/mc/mc_state.h"

#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Keeps the cursor within -1 to 15, so a guest value of 20 is stored as 15 and -5 as -1. The set
// and move handlers both pass through here.
int32_t clamp_cursor(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, -1, 15));
}

} // namespace

void mcGetConfigCapacitySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 52);
}
void mcGetFreeCapacitySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 103);
}
void mcGetIconCapacitySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 964);
}
void mcGetIconFileCapacitySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 46072);
}
void mcGetSaveFileCapacitySize(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, 2104);
}

// Gives the guest address of the terminator: "abc" at 0x1000 yields 0x1003. The scan is limited to
// 1024 bytes, and address 0 yields 0 whatever the read returned.
void mcGetStringEnd(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t a0 = arg_u32(*ctx, 0);
    const size_t length = read_guest_cstring(rdram, runtime, a0, 1024).size();
    set_result(*ctx, a0 == 0 ? 0 : static_cast<int32_t>(a0 + static_cast<uint32_t>(length)));
}

void mcGetFileSelectWindowCursol(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    set_result(*ctx, mc_select_cursor());
}

void mcSetFileSelectWindowCursol(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The new position is the guest's second argument; the first is not looked at.
    mc_select_cursor() = clamp_cursor(arg_s32(*ctx, 1));
    set_result(*ctx, 0);
}

void mcMoveFileSelectWindowCursor(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The unsigned sum wraps on overflow, where a signed one would be undefined, and the cast
    // makes it signed again for the clamp: cursor 3 moved by -10 gives -7 and is stored as -1.
    mc_select_cursor() = clamp_cursor(static_cast<int32_t>(static_cast<uint32_t>(mc_select_cursor()) +
                                                           static_cast<uint32_t>(arg_s32(*ctx, 1))));
    set_result(*ctx, 0);
}

void mcSetFileSelectWindowCursolInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    mc_select_cursor() = 0;
    set_result(*ctx, 0);
}

// Does the same reset as mcSetFileSelectWindowCursolInit but answers 1 instead of 0.
void mcSelectFileInfoInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    mc_select_cursor() = 0;
    set_result(*ctx, 1);
}

} // namespace ps2_stubs
