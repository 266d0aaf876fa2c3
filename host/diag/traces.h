// Traces a developer follows in the log: kernel threads, IOP progress, and the guest RAM hash.
#pragma once

#include "runtime/kernel/ee_kernel_snapshot.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

// The IOP's counters and services as the traces show them.
struct IopTraceStatus {
    uint64_t cycles = 0;
    uint64_t instructions = 0;
    uint32_t modules = 0;
    uint32_t threads = 0;
    uint32_t rpc_servers = 0;
    struct Field {
        std::string name;
        uint64_t value = 0;
        bool hex = false;
    };
    struct Service {
        std::string name;
        std::size_t sids = 0;
        bool active = false;
        std::vector<Field> fields;
    };
    std::vector<Service> services;
};

// What the traces read of the runtime, on the game thread between guest functions.
class TraceSource {
public:
    virtual ~TraceSource() = default;
    virtual EeKernelSnapshot kernel_snapshot() = 0;
    virtual IopTraceStatus iop_status() = 0;
    virtual bool iop_read(uint32_t address, void* out, uint32_t bytes) = 0;
    virtual const uint8_t* rdram() = 0;
    virtual uint64_t ee_cycles() = 0;
};

void trace_threads(TraceSource& source, uint64_t blank);
void trace_iop(TraceSource& source, uint64_t blank);
void trace_state(TraceSource& source, uint64_t blank);
void dump_iop_ram(TraceSource& source);
uint64_t trace_state_interval();
// Any trace switch asks for the frame counters.
bool frame_counters_wanted();

// " name=value" for each non-zero field, hexadecimal ones as 0x and upper-case digits.
std::string service_field_text(const std::vector<IopTraceStatus::Field>& fields);

} // namespace qor_host
