// The scheduler entries of the host function table and the DMAC interrupt of completed transfers.
#include "runtime/kernel/ee_kernel_entries.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/syscalls/syscall_dispatch.h"

bool ee_checkpoint_from_guest(PS2Runtime* runtime) {
    EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr;
    return k && k->checkpointFromGuest();
}

void ee_flush_iop_cycles(PS2Runtime* runtime) {
    if (EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr) k->flushIopCycles();
}

void raise_dmac_interrupt(uint8_t*, PS2Runtime* runtime, uint32_t channel) {
    if (EeScheduler* k = runtime ? runtime->eeScheduler() : nullptr)
        k->raiseInterrupt(EeHandlerRow::Dmac, channel);
}
