// The host's one VU1 instance in the VU1 library: opened on the game thread, driven by the runtime's VU1 path
// through a table of entries, counted and summed up in one statistics line.
#pragma once

#include "host/devices/vu/vu_library.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace qor_host {

// Where the runtime wants the XGKICK packets.
using VuRuntimeSink = void (*)(void* user, const uint8_t* packet, uint32_t bytes);

// What the runtime's VU1 path calls, each entry with the context first.
struct Vu1Backend {
    void* context = nullptr;
    void (*thread_begin)(void* context, VuRuntimeSink sink, void* user) = nullptr;
    void (*thread_end)(void* context) = nullptr;
    uint8_t* (*data)(void* context) = nullptr;
    void (*write_micro)(void* context, uint32_t offset, const uint8_t* source, uint32_t length) = nullptr;
    void (*set_top)(void* context, uint32_t top, uint32_t itop) = nullptr;
    uint32_t (*execute)(void* context, uint32_t start, uint32_t budget) = nullptr;
    uint32_t (*continue_run)(void* context, uint32_t budget) = nullptr;
    int (*running)(void* context) = nullptr;
    void (*reset)(void* context) = nullptr;
    void (*set_regs)(void* context, const float* vf, const void* vi) = nullptr;
    void (*get_regs)(void* context, float* vf, void* vi) = nullptr;
};
static_assert(sizeof(Vu1Backend) == 12 * sizeof(void*));

class VuGlue {
public:
    enum State : int { kNotBegun = 0, kOpen = 1, kOpenFailed = 2, kEnded = 3 };

    VuGlue(const VuLibrary& library, int library_engine);
    VuGlue(const VuGlue&) = delete;
    VuGlue& operator=(const VuGlue&) = delete;
    ~VuGlue();

    const Vu1Backend& backend() const { return backend_; }
    void thread_begin(VuRuntimeSink sink, void* user);
    void thread_end();
    // With QOR_VU_LOG=1, once per run.
    void log_stats();

    int state() const { return state_; }
    const std::string& open_failure() const { return open_failure_; }
    uint64_t programs() const { return programs_; }
    uint64_t continuations() const { return continuations_; }
    uint64_t packets() const { return packets_; }
    uint64_t packet_bytes() const { return packet_bytes_; }

private:
    static void library_sink(uint64_t user, const void* packet, uint32_t bytes);
    bool is_open() const { return open_.load(); }

    VuLibrary library_;
    int engine_;
    int state_ = kNotBegun;
    std::atomic<bool> open_{false};
    bool opened_once_ = false;
    bool log_ = false;
    VuRuntimeSink sink_ = nullptr;
    void* sink_user_ = nullptr;
    uint64_t programs_ = 0, continuations_ = 0, packets_ = 0, packet_bytes_ = 0, cycles_ = 0;
    bool stats_written_ = false;
    std::string open_failure_;
    Vu1Backend backend_;
};

} // namespace qor_host
