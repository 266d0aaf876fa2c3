#include "gs_demo_replay.h"

#include "gs_demo_lists.h"
#include "gscpu/gs_cpu_backend.h"
#include "gscpu/gs_frontend.h"
#include "runtime/gs_sink_port.h"
#include "runtime/guest_memory.h"

namespace qor_host {
namespace {

constexpr uint32_t kListsGuest = 0x00200000;

struct Replay {
    PS2Memory mem;
    qor_runtime::GsSinkPort port;
    GSFrontend fe;
    GsDemoPicture* out = nullptr;
};

void write32(void* u, uint32_t a, uint32_t v) {
    static_cast<Replay*>(u)->mem.write32(a, v);
}
void write64(void* u, uint32_t a, uint64_t v) {
    static_cast<Replay*>(u)->mem.write64(a, v);
}
// The runtime raises DMAC interrupts for the completed channels after the write; count them as the
// guest's handler does.
void dma_started(void* u, uint32_t) {
    auto* r = static_cast<Replay*>(u);
    std::vector<uint32_t> done;
    r->mem.takeCompletedDmaChannels(done);
    for (uint32_t c : done) {
        if (c == 2) ++r->out->gif_completions;
        if (c == 1) ++r->out->vif1_completions;
    }
}

} // namespace

bool replay_gs_demo(GsDemoPicture& out) {
    auto r = std::make_unique<Replay>();
    r->out = &out;
    if (!r->mem.initialize(0x2000000)) return false;
    r->fe.bind_memory(r->mem.gsLocalMemory(), kGsLocalMemoryBytes, r->mem.gsPrivilegedRegisters());
    // No GS host: packets reach the front end through the sink's packet function.
    qor_runtime::gs_sink_init(r->port.sink(), nullptr, nullptr);
    GSFrontend* fe = &r->fe;
    r->port.sink().packet_function = [fe](const uint8_t* d, uint32_t n) { fe->process_gif_packet(d, n); };
    r->mem.setGsPacketPort(&r->port);
    const gs_demo_io io{r.get(), write32, write64, dma_started};
    gs_demo_run(r->mem.rdram() + kListsGuest, kListsGuest, &io);
    return gs_cpu_snapshot_rgba(r->mem.gsLocalMemory(), r->mem.gsPrivilegedRegisters(), out.rgba, out.width,
                                out.height);
}

} // namespace qor_host
