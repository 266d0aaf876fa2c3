#pragma once
// Every GIF packet that leaves the emulated EE passes here: straight to the host's GS back end, or queued
// and delivered in path order. The sink follows the GIF tags of each path so that the privileged-register
// mirror sees display writes, SIGNAL, FINISH and LABEL.

#include "runtime/gscpu/gs_host_callbacks.h"
#include "runtime/gscpu/gs_privileged_slots.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace qor_runtime {

struct GsPathTracker {
    int remaining = 0;
    int position = 0;
    uint8_t flg = 0;
    uint8_t nreg = 1;
    std::atomic<uint8_t> has_ad{0};
    uint8_t regs[16] = {};
    void reset();
};

struct GsQueuedPacket {
    uint8_t path;
    uint8_t path2_flag;
    uint8_t path3_image;
    std::vector<uint8_t> bytes;
};

struct GsPacketSink {
    // The installed GS host's callbacks, copied; their context must outlive the sink.
    qor_runtime::GsHostCallbacks backend;
    bool has_backend = false;
    std::function<void(const uint8_t*, uint32_t)> packet_function;
    // With the packet function: the GS reset of the runtime's own back end (it keeps GIF tag state).
    std::function<void()> reset_function;
    uint64_t* mirror = nullptr;
    std::vector<GsQueuedPacket> queue;
    GsPathTracker trackers[3];
};

void gs_sink_init(GsPacketSink& sink, const qor_runtime::GsHostCallbacks* backend, uint64_t* mirror);
void gs_sink_submit(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes, bool path2_flag);
void gs_sink_enqueue(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes, bool path2_flag);
void gs_sink_flush(GsPacketSink& sink);
void gs_sink_reset(GsPacketSink& sink);

} // namespace qor_runtime
