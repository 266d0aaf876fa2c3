/*
 * Turns GS demo traffic into an RGBA picture, either by running the demo code directly or by
 * playing back a recorded log of writes. Both entry points build a Replay, send their writes into
 * its guest memory through the same three callbacks, and end by taking a snapshot of GS local
 * memory and the privileged registers. GS packets leave the guest memory by the sink port and
 * reach the front end, which is bound to that same local memory.
 */
#include "gs_demo_replay.h"

#include "gs_demo_lists.h"
#include "runtime/gscpu/gs_cpu_backend.h"
#include "runtime/gscpu/gs_frontend.h"
#include "runtime/gs_link/gs_sink_port.h"
#include "runtime/memory/guest_memory.h"

#include <cstring>
#include <memory>

namespace qor_host {
namespace {

constexpr uint32_t kListsGuest = 0x00200000;

struct Replay {
    PS2Memory mem;
    qor_runtime::GsSinkPort port;
    qor_runtime::GSFrontend fe;
    // Borrowed from the caller; set before the first write, because dma_started counts through it
    // without a null test.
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

namespace {
std::unique_ptr<Replay> make_replay(GsDemoPicture& out) {
    auto r = std::make_unique<Replay>();
    r->out = &out;
    if (!r->mem.initialize(kRdramSize)) return nullptr;
    r->fe.bind_memory(r->mem.gsLocalMemory(), kGsLocalMemorySize, r->mem.gsPrivilegedRegisters());
    // No GS host: packets reach the front end through the sink's packet function.
    qor_runtime::gs_sink_init(r->port.sink(), nullptr, nullptr);
    // The packet function keeps this raw pointer, so the Replay must stay at its heap address;
    // returning the unique_ptr does not move the object.
    qor_runtime::GSFrontend* fe = &r->fe;
    r->port.sink().packet_function = [fe](const uint8_t* d, uint32_t n) { fe->process_gif_packet(d, n); };
    r->mem.setGsPacketPort(&r->port);
    return r;
}
bool snapshot(Replay& r, GsDemoPicture& out) {
    return qor_runtime::gs_cpu_snapshot_rgba(r.mem.gsLocalMemory(), r.mem.gsPrivilegedRegisters(), out.rgba, out.width,
                                out.height);
}
} // namespace

bool replay_gs_demo(GsDemoPicture& out) {
    auto r = make_replay(out);
    if (!r) return false;
    const gs_demo_io io{r.get(), write32, write64, dma_started};
    gs_demo_run(r->mem.rdram() + kListsGuest, kListsGuest, &io);
    return snapshot(*r, out);
}

bool replay_gs_demo_log(const uint8_t* area, uint32_t area_bytes, uint32_t area_guest, const uint32_t* log,
                        uint32_t entries, GsDemoPicture& out) {
    auto r = make_replay(out);
    // Testing the start first keeps the subtraction from wrapping: a start of 0x1FFFFF0 leaves 16
    // bytes, so an area of 17 is refused.
    if (!r || area_guest >= 0x2000000 || 0x2000000 - area_guest < area_bytes) return false;
    std::memcpy(r->mem.rdram() + area_guest, area, area_bytes);
    for (uint32_t i = 0; i < entries; ++i) {
        // Four words per entry: low word 1 and high word 2 make 0x200000001. Entries of another
        // kind are skipped.
        const uint32_t* e = log + i * 4;
        const uint64_t value = e[2] | (static_cast<uint64_t>(e[3]) << 32);
        if (e[0] == 1)
            write32(r.get(), e[1], static_cast<uint32_t>(value));
        else if (e[0] == 2)
            write64(r.get(), e[1], value);
        else if (e[0] == 3)
            dma_started(r.get(), e[1]);
    }
    return snapshot(*r, out);
}

} // namespace qor_host
