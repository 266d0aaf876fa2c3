#pragma once
// Every GIF packet that leaves the emulated EE passes here: straight to the host's GS back end, or queued
// and delivered in path order. The sink follows the GIF tags of each path so that the privileged-register
// mirror sees display writes, SIGNAL, FINISH and LABEL.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace qor_runtime {

struct GsHostBackend {
    void* user = nullptr;
    void (*transfer)(void* user, uint32_t path, const uint8_t* data, uint32_t bytes) = nullptr;
    void (*reset)(void* user) = nullptr;
};

// Indexes into the privileged-register mirror (20 u64).
enum GsMirrorIndex : uint32_t {
    kMirrorDispfb1 = 7,
    kMirrorDisplay1 = 8,
    kMirrorDispfb2 = 9,
    kMirrorDisplay2 = 10,
    kMirrorBgcolor = 14,
    kMirrorCsr = 15,
    kMirrorSiglblid = 19,
};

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
    GsHostBackend backend;
    bool has_backend = false;
    std::function<void(const uint8_t*, uint32_t)> packet_function;
    // With the packet function: the GS reset of the runtime's own back end (it keeps GIF tag state).
    std::function<void()> reset_function;
    uint64_t* mirror = nullptr;
    std::vector<GsQueuedPacket> queue;
    GsPathTracker trackers[3];
};

void gs_sink_init(GsPacketSink& sink, const GsHostBackend* backend, uint64_t* mirror);
void gs_sink_submit(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes, bool path2_flag);
void gs_sink_enqueue(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes, bool path2_flag);
void gs_sink_flush(GsPacketSink& sink);
void gs_sink_reset(GsPacketSink& sink);

} // namespace qor_runtime
