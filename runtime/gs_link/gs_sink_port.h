/*
 * Adapts the GsPacketPort interface to the free gs_sink functions by owning one sink and
 * forwarding each call to it.
 */
#pragma once
// The GS packet sink as guest memory reaches it.

#include "runtime/gs_link/gs_packet_sink.h"
#include "runtime/memory/guest_memory.h"

namespace qor_runtime {

class GsSinkPort final : public GsPacketPort {
public:
    GsPacketSink& sink() { return sink_; }
    void reset() override { gs_sink_reset(sink_); }
    void submit(uint32_t path, const uint8_t* data, uint32_t size, uint32_t flags) override {
        // Only bit 0 of flags reaches the sink, as path2_flag: flags 3 passes true, flags 2 passes
        // false.
        gs_sink_submit(sink_, path, data, size, (flags & 1) != 0);
    }
    void enqueue(uint32_t path, const uint8_t* data, uint32_t size, uint32_t flags) override {
        gs_sink_enqueue(sink_, path, data, size, (flags & 1) != 0);
    }
    void flush() override { gs_sink_flush(sink_); }

private:
    GsPacketSink sink_;
};

} // namespace qor_runtime
