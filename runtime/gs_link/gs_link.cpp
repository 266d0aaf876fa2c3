/*
 * Connects the packet sink either to an installed host back end or to the built-in front end. The
 * constructor gives the sink the front end's packet and reset functions, which stay in place and
 * take over whenever no host is set. Installing a host points the sink at its callbacks and gives
 * the front end a path for sending packets back through that sink.
 */
#include "runtime/gs_link/gs_link.h"

#include "runtime/gscpu/gs_frontend.h"
#include "runtime/gscpu/gs_local_memory.h"
#include "runtime/core/ps2_runtime.h"

namespace qor_runtime {

// The front end's view of an installed host: its callbacks and the runtime's packet exit.
struct RuntimeGsLink::HostAdapter {
    qor_runtime::GsHostCallbacks callbacks;
    qor_runtime::GSPacketPath path;
    GsPacketSink* sink = nullptr;
};

RuntimeGsLink::RuntimeGsLink() : frontend_(std::make_unique<qor_runtime::GSFrontend>()) {
    port_.sink().packet_function = [fe = frontend_.get()](const uint8_t* d, uint32_t n) {
        fe->process_gif_packet(d, n);
    };
    port_.sink().reset_function = [fe = frontend_.get()] { fe->reset(); };
}

// Defined here because the header only forward-declares the types held by the unique_ptr members.
RuntimeGsLink::~RuntimeGsLink() = default;

void RuntimeGsLink::install_host(const qor_runtime::GsHostCallbacks* host, PS2Memory& memory) {
    if (!host || !host->gif) {
        // The sink and the front end let go of the host before the adapter is destroyed, since the
        // front end was given pointers into it.
        gs_sink_init(port_.sink(), nullptr, nullptr);
        frontend_->set_host_link(nullptr, nullptr);
        adapter_.reset();
        memory.setGsPacketPort(&port_);
        return;
    }
    adapter_ = std::make_unique<HostAdapter>();
    HostAdapter& a = *adapter_;
    a.callbacks = *host;
    a.sink = &port_.sink();
    // The adapter lives on the heap, so this pointer to itself stays valid until the adapter is
    // replaced or reset.
    a.path.user = &a;
    a.path.submit = [](void* u, uint32_t path, const uint8_t* d, uint32_t n) {
        gs_sink_submit(*static_cast<HostAdapter*>(u)->sink, path, d, n, false);
    };
    a.path.flush = [](void* u) { gs_sink_flush(*static_cast<HostAdapter*>(u)->sink); };
    gs_sink_init(port_.sink(), &a.callbacks, memory.gsPrivilegedRegisters());
    frontend_->set_host_link(&a.callbacks, &a.path);
    memory.setGsPacketPort(&port_);
}

void RuntimeGsLink::bind(PS2Memory& memory) {
    frontend_->bind_memory(memory.gsLocalMemory(), kGsLocalMemorySize,
                           memory.gsPrivilegedRegisters());
    // A port that is already set is kept; install_host, by contrast, always sets its own.
    if (!memory.gsPacketPort()) memory.setGsPacketPort(&port_);
}

} // namespace qor_runtime
