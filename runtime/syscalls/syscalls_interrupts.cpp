// INTC and DMAC handler syscalls, their cause masks, and the vsync flag words.
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/syscalls/ps2_syscalls.h"

using namespace ee_ctx;

namespace ps2_syscalls {

namespace {

// Ties the calling context to a scheduler thread before any scheduler call is made on its behalf.
// The syscalls here all pass through it.
EeScheduler& enter(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = kernel_host(runtime).scheduler();
    k.ensureCurrentThread(ctx, rdram);
    return k;
}

// Besides the four guest arguments, the scheduler gets the gp and sp that the caller had when it
// registered the handler.
void add_handler(EeHandlerRow row, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.addHandler(row, arg_u32(*ctx, 0), arg_u32(*ctx, 1), arg_s32(*ctx, 2), arg_u32(*ctx, 3),
                                  gpr_u32(*ctx, kGp), gpr_u32(*ctx, kSp)));
}

void remove_handler(EeHandlerRow row, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.removeHandler(row, arg_u32(*ctx, 0), arg_u32(*ctx, 1)));
}

// Switches a whole cause on or off, named by argument 0, for the Enable and Disable calls of both
// controllers.
void cause_mask(EeHandlerRow row, bool set, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.setCauseMaskBit(row, arg_u32(*ctx, 0), set));
}

// Switches one registered handler, unlike cause_mask. The handler is named by argument 1; argument
// 0 is not read.
void handler_enabled(EeHandlerRow row, bool enabled, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    set_result(*ctx, k.setHandlerEnabled(row, arg_u32(*ctx, 1), enabled));
}

} // namespace

void AddIntcHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    add_handler(EeHandlerRow::Intc, r, c, rt);
}
void AddDmacHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    add_handler(EeHandlerRow::Dmac, r, c, rt);
}
void RemoveIntcHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    remove_handler(EeHandlerRow::Intc, r, c, rt);
}
void RemoveDmacHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    remove_handler(EeHandlerRow::Dmac, r, c, rt);
}
void EnableIntc(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    cause_mask(EeHandlerRow::Intc, true, r, c, rt);
}
void DisableIntc(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    cause_mask(EeHandlerRow::Intc, false, r, c, rt);
}
void EnableDmac(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    cause_mask(EeHandlerRow::Dmac, true, r, c, rt);
}
void DisableDmac(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    cause_mask(EeHandlerRow::Dmac, false, r, c, rt);
}
void EnableIntcHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    handler_enabled(EeHandlerRow::Intc, true, r, c, rt);
}
void DisableIntcHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    handler_enabled(EeHandlerRow::Intc, false, r, c, rt);
}
void EnableDmacHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    handler_enabled(EeHandlerRow::Dmac, true, r, c, rt);
}
void DisableDmacHandler(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    handler_enabled(EeHandlerRow::Dmac, false, r, c, rt);
}

// Both addresses are checked before either is registered, so a call answered with -1 changes
// nothing in the scheduler.
void SetVSyncFlag(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler& k = enter(rdram, ctx, runtime);
    EeKernelHost& host = kernel_host(runtime);
    const uint32_t flag = arg_u32(*ctx, 0), counter = arg_u32(*ctx, 1);
    // An address of 0 is accepted and means that this word is not wanted. Any other must be a
    // multiple of 4 and resolve for 4 bytes: 0x100002 is refused.
    const bool flagOk = flag == 0 || ((flag & 3) == 0 && resolve_guest_block(host, rdram, flag, 4, true));
    // The counter is 8 bytes wide and needs 8-byte alignment, so 0x100004 would do for the flag
    // but not here.
    const bool counterOk =
        counter == 0 || ((counter & 7) == 0 && resolve_guest_block(host, rdram, counter, 8, true));
    if (!flagOk || !counterOk) return set_result(*ctx, -1);
    // The scheduler is given the guest addresses, not the host pointers found by the checks.
    k.setVSyncFlag(flag, counter);
    set_result(*ctx, 0);
}

} // namespace ps2_syscalls
