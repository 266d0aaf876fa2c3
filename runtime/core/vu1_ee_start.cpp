// The host entry behind CTC2 to CMSAR1: translated code stores the value in the context and calls it.
#include "runtime/core/ps2_runtime.h"

namespace ps2_vu1 {

void start_vu1_at_cmsar1(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    if (!ctx || !runtime) return;
    runtime->memory().startVu1At((ctx->vu1_cmsar1 & 0xFFFF) * 8);
}

} // namespace ps2_vu1
