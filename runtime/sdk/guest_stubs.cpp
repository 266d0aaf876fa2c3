// Guest handlers shared by many SDK names.
#include <cstdint>

#include "sdk/host/game_module/r5900_context.h"

namespace ps2_stubs {

void zero_result_stub(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    ctx->r[kRegV0].ud[0] = 0;
    ctx->r[kRegV0].ud[1] = 0;
}

void one_result_stub(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    ctx->r[kRegV0].ud[0] = 1;
    ctx->r[kRegV0].ud[1] = 0;
}

} // namespace ps2_stubs
