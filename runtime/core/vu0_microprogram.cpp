// VU0 microprogram calls from translated code, on the runtime's VU0.
#include "runtime/core/vu0_microprogram.h"

#include <cstring>

#include "runtime/core/ps2_runtime.h"
#include "runtime/hw/runtime_vu0.h"

uint32_t vu0_call_microprogram(PS2Runtime* runtime, uint8_t*, R5900Context* ctx, uint32_t start) {
    if (!ctx) return 0;
    uint32_t vpu_stat = 0;
    if (runtime && runtime->memory().runtimeVu0().call(*ctx, start, vpu_stat)) return vpu_stat;
    // A call that cannot run leaves the flags cleared and Q and R at 1.0.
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
