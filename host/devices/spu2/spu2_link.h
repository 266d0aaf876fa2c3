// The host's one open instance of the SPU2 library: opened and closed under the thread rule, reached by the
// IOP through its sound-device table and pulled for output by the main loop.
#pragma once

#include "host/devices/spu2/spu2_library.h"
#include "host/devices/spu2/spu2_trace.h"
#include "iop/cpu/iop_spu2_device.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qor_host {

class Spu2Link {
public:
    // Fills the device table and reads the trace settings; the library stays the caller's.
    explicit Spu2Link(const Spu2Library* library);
    Spu2Link(const Spu2Link&) = delete;
    Spu2Link& operator=(const Spu2Link&) = delete;
    // The final summary when tracing, then the closing steps.
    ~Spu2Link();

    // Set when the IOP runs on a thread of its own: only the opener may close then.
    void set_thread_rule(bool on) { thread_rule_ = on; }
    bool open(std::string& error);
    void close();
    bool is_open() const { return open_.load(); }
    // Waits for no pull: a close in progress has it return 0.
    uint64_t pull_output(float* destination, uint32_t frames);

    // The hooks of the game thread: open and install the device, or remove it and close.
    void attach();
    void detach();

    const kiro::iop::IopSpu2Device& device() const { return device_; }
    const Spu2Trace& trace() const { return trace_; }
    Spu2Trace& trace() { return trace_; }

private:
    static void write16(void* context, uint32_t address, uint16_t value);
    static uint16_t read16(void* context, uint32_t address);
    static void dma_write(void* context, uint32_t core, const uint8_t* source, uint32_t bytes);
    static void dma_read(void* context, uint32_t core, uint8_t* destination, uint32_t bytes);
    static void advance(void* context, uint64_t cycles);
    static int poll_event(void* context, int32_t* type, uint64_t* value);
    static void reset(void* context);
    static void device_open(void* context);
    static void device_close(void* context);

    const Spu2Library* library_;
    kiro::iop::IopSpu2Device device_{};
    std::atomic<bool> open_{false};
    bool thread_rule_ = false;
    std::thread::id opener_;
    // A pull from the main thread and a close from the thread that opened never overlap.
    std::mutex pull_lock_;
    Spu2Trace trace_;
};

} // namespace qor_host
