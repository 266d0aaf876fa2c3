/*
 * Turns the state of a live runtime into the plain values that the host's traces read. The kernel
 * snapshot and the cycle count come from the scheduler, and an empty snapshot or zero stands in
 * when there is none. The IOP status is read into a record and converted by iop_trace_status().
 * The runtime is borrowed and not checked for null, so it must outlive the source.
 */
#include "host/links/runtime/runtime_trace_source.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/kernel/ee_scheduler.h"

namespace qor_host {

IopTraceStatus iop_trace_status(const kiro::iop::IopStatusRecord& record) {
    IopTraceStatus status;
    status.cycles = record.iopCycles;
    status.instructions = record.iopSteps;
    status.modules = record.moduleCount;
    status.threads = record.threadCount;
    status.rpc_servers = record.sifCount;
    // Each service becomes one entry with its counters in the record's order; of its sids only the
    // number is kept.
    for (const auto& service : record.services) {
        IopTraceStatus::Service shown{service.name, service.sids.size(), service.active, {}};
        for (const auto& counter : service.counters) shown.fields.push_back({counter.name, counter.value, counter.hex});
        status.services.push_back(std::move(shown));
    }
    return status;
}

EeKernelSnapshot RuntimeTraceSource::kernel_snapshot() {
    EeScheduler* k = runtime_->eeScheduler();
    return k ? k->copySnapshot() : EeKernelSnapshot{};
}

IopTraceStatus RuntimeTraceSource::iop_status() {
    kiro::iop::IopStatusRecord record;
    return iop_trace_status(runtime_iop_read_status(*runtime_, record));
}

bool RuntimeTraceSource::iop_read(uint32_t address, void* out, uint32_t bytes) {
    return runtime_->iop().iopReadMemory(address, out, bytes);
}

const uint8_t* RuntimeTraceSource::rdram() {
    return runtime_->memory().rdram();
}

uint64_t RuntimeTraceSource::ee_cycles() {
    EeScheduler* k = runtime_->eeScheduler();
    return k ? k->cycles() : 0;
}

} // namespace qor_host
