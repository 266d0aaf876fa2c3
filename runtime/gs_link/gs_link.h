#pragma once
// The runtime's end of the GS packet path: the packet sink in front of the host's GS back end, and the
// host's own GS front end that takes the packets while no GS host is installed.

#include "runtime/gs_link/gs_sink_port.h"

#include <memory>

class PS2Memory;

namespace qor_runtime {

class GSFrontend;
struct GsHostCallbacks;

class RuntimeGsLink {
public:
    RuntimeGsLink();
    ~RuntimeGsLink();
    RuntimeGsLink(const RuntimeGsLink&) = delete;
    RuntimeGsLink& operator=(const RuntimeGsLink&) = delete;

    // The host's GS back end (or none): the sink delivers to it, guest memory reaches the sink.
    void install_host(const GsHostCallbacks* host, PS2Memory& memory);
    // New guest memories: the front end draws into their GS local memory.
    void bind(PS2Memory& memory);

    GSFrontend& frontend() { return *frontend_; }
    GsSinkPort& port() { return port_; }

private:
    struct HostAdapter;
    GsSinkPort port_;
    std::unique_ptr<GSFrontend> frontend_;
    std::unique_ptr<HostAdapter> adapter_;
};

} // namespace qor_runtime
