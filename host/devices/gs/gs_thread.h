/*
 * Declares the queue between the producing thread and the GS thread. start must succeed before
 * work is submitted, and the submit calls, call, post and stop belong to one thread, since the
 * write position and the batch they share have no lock. Work runs in the order submitted; call
 * waits for its function, post does not, and stop finishes what is queued.
 */
#pragma once
// The GS thread "GsThread": the only caller of the graphics library while it exists. The game thread
// copies GS work into a 32 MiB ring and goes on; a throttle keeps it a few vsyncs ahead at most.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace qor_host {

// These run on the GS thread. An empty open counts as a failed start; the others are skipped when
// empty.
struct GsThreadCallbacks {
    std::function<bool()> open;
    std::function<void()> close;
    std::function<void(int path, const uint8_t* data, uint32_t bytes)> transfer;
    std::function<void(const uint64_t* regs, int field)> vsync;
    std::function<void()> reset;
    std::function<void(int width, int height)> resize;
};

enum GsRecordType : int32_t {
    kGsRecWrap = 0,
    kGsRecGif = 1,
    kGsRecBatch = 2,
    kGsRecVsync = 3,
    kGsRecReset = 4,
    kGsRecResize = 5,
    kGsRecCall = 6,
    kGsRecPost = 7,
    kGsRecStop = 8,
};

struct GsRecordHeader {
    int32_t type;
    uint32_t length;
    // Depends on the type: GIF path, vsync field, width in the upper and height in the lower 32
    // bits, or a pointer for call and post.
    uint64_t argument;
};
static_assert(sizeof(GsRecordHeader) == 16);
static_assert(offsetof(GsRecordHeader, length) == 4);
static_assert(offsetof(GsRecordHeader, argument) == 8);

class alignas(64) GsThread {
public:
    static constexpr uint64_t kRingBytes = 0x2000000;
    static constexpr uint32_t kBigPacket = 0x4000;
    static constexpr uint32_t kPieceBytes = 0x400000;
    static constexpr uint32_t kBatchBytes = 0x10000;
    // Batch use grows in steps of 16 and the smallest packet takes 32, so from here on no further
    // packet fits into 65536.
    static constexpr uint32_t kBatchCloseAt = 65505;

    explicit GsThread(GsThreadCallbacks callbacks);
    ~GsThread();
    GsThread(const GsThread&) = delete;
    GsThread& operator=(const GsThread&) = delete;

    bool start();
    void submit_gif(int path, const uint8_t* data, uint32_t bytes);
    void submit_vsync(const uint64_t* regs, uint32_t count, int field);
    void submit_reset();
    void submit_resize(int width, int height);
    void call(const std::function<void()>& fn);
    void post(std::function<void()> fn);
    void stop();

    uint32_t frames_ahead() const { return frames_ahead_; }
    uint64_t vsyncs_submitted() const { return vsyncs_submitted_; }
    uint64_t vsyncs_completed() const { return vsyncs_completed_.load(std::memory_order_acquire); }

private:
    struct CallRecord {
        const std::function<void()>* fn;
        std::atomic<bool> done{false};
    };

    uint8_t* reserve(uint32_t length, int32_t type, uint64_t argument);
    void publish();
    void close_batch();
    void wait_throttle(const std::function<bool()>& ready);
    void run();
    void release(uint64_t read_pos);

    GsThreadCallbacks cb_;
    std::thread thread_;
    bool started_ = false;
    // -1 until the open callback returns, then 1 for success or 0 for failure.
    std::atomic<int32_t> open_result_{-1};
    uint8_t* ring_ = nullptr;
    // The two positions are written by different threads, so each begins a new cache line.
    alignas(64) std::atomic<uint64_t> write_pos_{0};
    alignas(64) std::atomic<uint64_t> read_pos_{0};
    // Producer-only batch state.
    uint8_t* batch_payload_ = nullptr;
    uint32_t batch_used_ = 0;
    int32_t batch_path_ = 0;
    uint64_t batch_start_ = 0;
    // Runs ahead of write_pos_ while a record is reserved but not yet published.
    uint64_t local_write_ = 0;
    std::atomic<uint8_t> consumer_sleeping_{0};
    std::atomic<uint8_t> throttle_waiter_{0};
    std::mutex mutex_;
    std::condition_variable cv_;
    uint32_t frames_ahead_ = 2;
    uint64_t vsyncs_submitted_ = 0;
    std::atomic<uint64_t> vsyncs_completed_{0};
    std::atomic<uint8_t> producer_sleeping_{0};
};

} // namespace qor_host
