// What the host's traces read of a running runtime: its kernel snapshot, its IOP and its RAM.
#pragma once

#include "host/diag/traces.h"
#include "iop/registry/iop_module_registry.h"

class PS2Runtime;

namespace qor_host {

// The IOP's status record as the traces show it.
IopTraceStatus iop_trace_status(const kiro::iop::IopStatusRecord& record);

class RuntimeTraceSource final : public TraceSource {
public:
    explicit RuntimeTraceSource(PS2Runtime* runtime) : runtime_(runtime) {}
    EeKernelSnapshot kernel_snapshot() override;
    IopTraceStatus iop_status() override;
    bool iop_read(uint32_t address, void* out, uint32_t bytes) override;
    const uint8_t* rdram() override;
    uint64_t ee_cycles() override;

private:
    PS2Runtime* runtime_;
};

} // namespace qor_host
