// The scheduler entries of the host function table, the DMAC interrupt of completed transfers and the
// vsync wait.
#include "runtime/core/ee_kernel_entries.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/syscalls/syscall_dispatch.h"

bool ee_checkpoint_from_guest(PS2Runtime* runtime) {
    EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr;
    return k && k->checkpointFromGuest();
}

// Does nothing without a runtime or a scheduler, so callers need no check of their own.
void ee_flush_iop_cycles(PS2Runtime* runtime) {
    if (EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr) k->flushIopCycles();
}

void raise_dmac_interrupt(uint8_t*, PS2Runtime* runtime, uint32_t channel) {
    if (EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr)
        k->raiseInterrupt(EeHandlerRow::Dmac, channel);
}

// Needs a valid runtime, whereas the entries above accept null.
void wait_next_vblank(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, int32_t value) {
    EeScheduler& k = kernel_host(runtime).scheduler();
    // blockOnHostEvent receives neither the context nor the memory, so the scheduler has to know
    // the calling thread before it is asked to block.
    k.ensureCurrentThread(ctx, rdram);
    k.blockOnHostEvent(k.vblankCount(), value, nullptr);
}
