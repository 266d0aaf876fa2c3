/*
 * Saves the fault state in the context, then redirects pc to the handler.
 */
#include "runtime/memory/guest_exception.h"

void raise_guest_exception(R5900Context* ctx, uint32_t code) {
    const bool delay = ctx->in_delay_slot != 0;
    ctx->cop0_cause = (ctx->cop0_cause & 0x7FFFFF83u) | ((code & 0x1F) << 2) | (delay ? 0x80000000u : 0);
    // In a delay slot EPC names the branch, so returning runs the branch again.
    ctx->cop0_epc = delay ? ctx->delay_slot_branch : ctx->pc;
    const bool bev = (ctx->cop0_status & (1u << 22)) != 0;
    ctx->cop0_status |= 2; // EXL
    if (bev)
        ctx->pc = 0xBFC00200;
    else
        ctx->pc = code == kExcTlbLoad ? 0x80000000 : 0x80000080;
    ctx->in_delay_slot = 0;
}
