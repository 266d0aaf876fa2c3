// Calls of the MPEG library's handlers with a0-a2, and taking every queued picture at once, for the
// benchmark and the fuzzer (they run no vblanks, so the pacing would wait forever).
#pragma once

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/mpeg/mpeg_library.h"

inline int64_t mpeg_call(void (*handler)(uint8_t*, R5900Context*, PS2Runtime*), PS2Runtime& rt, uint32_t a0,
                         uint32_t a1, uint32_t a2) {
    R5900Context ctx{};
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kA0, a0);
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kA1, a1);
    ee_ctx::set_gpr_u64(ctx, ee_ctx::kA2, a2);
    handler(rt.memory().rdram(), &ctx, &rt);
    return static_cast<int64_t>(ee_ctx::gpr_u64(ctx, ee_ctx::kV0));
}

// Answers the pictures taken, at most `limit`.
inline int64_t mpeg_take_all_pictures(PS2Runtime& rt, uint32_t record, uint32_t image, int64_t limit) {
    int64_t taken = 0;
    for (; taken < limit; ++taken) {
        {
            ps2_stubs::MpegLibrary& l = ps2_stubs::mpeg_library();
            std::lock_guard<std::mutex> lock(l.mutex);
            ps2_stubs::MpegState& s = l.stateFor(record);
            if (s.picture_queue.empty()) break;
            s.next_due = ps2_stubs::kNoTime;
            s.base_pts = -1;
        }
        mpeg_call(ps2_stubs::sceMpegGetPicture, rt, record, image, 0);
    }
    return taken;
}
