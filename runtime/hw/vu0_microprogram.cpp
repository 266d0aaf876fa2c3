// VU0 microprogram calls. No host VU interpreter is bound yet, so a call leaves the context as a call that
// does not run: flags cleared, Q and R back to 1.0.
#include "runtime/hw/vu0_microprogram.h"

#include <cstring>

uint32_t vu0_call_microprogram(PS2Runtime*, uint8_t*, R5900Context* ctx, uint32_t) {
    if (!ctx) return 0;
    ctx->vu0_status = 0;
    ctx->vu0_mac = 0;
    ctx->vu0_clip = 0;
    ctx->vu0_clip_after_call = 0;
    ctx->vu0_q = 1.0f;
    const float one = 1.0f;
    for (uint32_t& lane : ctx->vu0_r)
        std::memcpy(&lane, &one, 4);
    ctx->vpu_stat = 0;
    ctx->vu0_call_word = 0;
    return 0;
}
