/*
 * Carries GS work from one producing thread to the thread that calls the library, as records in a
 * byte ring. A submit call reserves space, copies its data behind a 16-byte header and publishes
 * the new write position; run reads the records in order, calls the matching callback and releases
 * the space. Both positions are byte counts that only grow and are taken modulo the ring size for
 * access, so their difference is the fill level. Small packets gather in an open batch, which
 * other submissions close first to keep the order.
 */
#include "host/devices/gs/gs_thread.h"

#include "host/devices/gs/host_fp_mode.h"
#include "common/Threading.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace qor_host {
namespace {

inline void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

constexpr uint64_t round16(uint64_t n) {
    return (n + 15) & ~uint64_t(15);
}

} // namespace

GsThread::GsThread(GsThreadCallbacks callbacks) : cb_(std::move(callbacks)) {}

GsThread::~GsThread() {
    stop();
}

// Blocks until the open callback has run on the new thread. On failure the thread is joined, but
// the ring stays allocated until stop or the destructor.
bool GsThread::start() {
    const char* fa = std::getenv("QOR_GS_FRAMES_AHEAD");
    if (fa) {
        int n = std::atoi(fa);
        if (n >= 1 && n <= 4) frames_ahead_ = static_cast<uint32_t>(n);
    }
    ring_ = static_cast<uint8_t*>(::operator new(kRingBytes, std::align_val_t(64)));
    thread_ = std::thread([this] { run(); });
    started_ = true;
    while (open_result_.load(std::memory_order_acquire) == -1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (open_result_.load() == 1) return true;
    thread_.join();
    return false;
}

// The exchange comes before the test of the sleep flag, while run sets the flag before it reads
// the position again. With sequentially consistent order one side sees the other's store, so a
// wake-up cannot be lost.
void GsThread::publish() {
    write_pos_.exchange(local_write_);
    if (consumer_sleeping_.load()) write_pos_.notify_one();
}

// Returns the payload address of a new record, waiting while the ring is too full. Earlier records
// must already be published, or the consumer could never free the space waited for.
uint8_t* GsThread::reserve(uint32_t length, int32_t type, uint64_t argument) {
    const uint64_t padded = round16(length);
    const uint64_t o = local_write_ % kRingBytes;
    uint64_t need = padded + 16;
    const bool wraps = o + padded + 16 > kRingBytes;
    // A record is never split across the end, so the unused tail counts as needed space too. With
    // 32 bytes left and a length of 100, padding gives 112, the record takes 128 and the need is
    // 160.
    if (wraps) need += kRingBytes - o;
    for (;;) {
        uint64_t rp = read_pos_.load(std::memory_order_acquire);
        if (rp - local_write_ + kRingBytes >= need) break;
        bool freed = false;
        for (int i = 0; i < 2000; ++i) {
            cpu_pause();
            if (read_pos_.load(std::memory_order_acquire) != rp) {
                freed = true;
                break;
            }
        }
        if (freed) continue;
        producer_sleeping_.store(1);
        if (read_pos_.load() == rp) read_pos_.wait(rp);
        producer_sleeping_.store(0);
    }
    if (wraps) {
        // An all-zero header is a wrap record. Positions are multiples of 16, so one header still
        // fits before the end.
        std::memset(ring_ + o, 0, sizeof(GsRecordHeader));
        local_write_ += kRingBytes - o;
    }
    uint8_t* at = ring_ + local_write_ % kRingBytes;
    GsRecordHeader h{type, length, argument};
    std::memcpy(at, &h, sizeof h);
    local_write_ += 16 + padded;
    return at + 16;
}

// Gives back the unused part of the batch: the header gets the true length and the write position
// moves back to just behind the last packet. Only now can run see the batch.
void GsThread::close_batch() {
    if (!batch_payload_) return;
    std::memcpy(batch_payload_ - 16 + offsetof(GsRecordHeader, length), &batch_used_, 4);
    local_write_ = batch_start_ + 16 + round16(batch_used_);
    batch_payload_ = nullptr;
    publish();
}

// Copies the data, so the caller may reuse its buffer on return. Packets above 16 KiB bypass the
// batch and travel in pieces of at most 4 MiB: 9 MiB becomes 4, 4 and 1.
void GsThread::submit_gif(int path, const uint8_t* data, uint32_t bytes) {
    if (!ring_ || !data || !bytes) return;
    if (bytes > kBigPacket) {
        close_batch();
        while (bytes > kPieceBytes) {
            std::memcpy(reserve(kPieceBytes, kGsRecGif, static_cast<uint64_t>(path)), data, kPieceBytes);
            publish();
            data += kPieceBytes;
            bytes -= kPieceBytes;
        }
        std::memcpy(reserve(bytes, kGsRecGif, static_cast<uint64_t>(path)), data, bytes);
        publish();
        return;
    }
    // In a batch each packet has a 16-byte slot for its size and is padded to 16: 100 bytes take
    // 112 + 16 = 128.
    const uint32_t s = static_cast<uint32_t>(round16(bytes)) + 16;
    if (batch_payload_ && (batch_path_ != path || batch_used_ + s > kBatchBytes)) close_batch();
    if (!batch_payload_) {
        batch_payload_ = reserve(kBatchBytes, kGsRecBatch, static_cast<uint64_t>(path));
        // reserve has already moved past the full batch, so this steps back to its header.
        batch_start_ = local_write_ - 16 - kBatchBytes;
        batch_path_ = path;
        batch_used_ = 0;
    }
    std::memcpy(batch_payload_ + batch_used_, &bytes, 4);
    std::memcpy(batch_payload_ + batch_used_ + 16, data, bytes);
    batch_used_ += s;
    if (batch_used_ >= kBatchCloseAt) close_batch();
}

void GsThread::wait_throttle(const std::function<bool()>& ready) {
    for (int round = 0; round < 400; ++round)
        for (int i = 0; i < 5; ++i) {
            if (ready()) return;
            cpu_pause();
        }
    throttle_waiter_.store(1);
    for (;;) {
        if (ready()) {
            throttle_waiter_.store(0);
            return;
        }
        // The condition can change without this mutex held, so a notification may slip by between
        // test and wait; the 1 ms limit bounds the delay.
        std::unique_lock lock(mutex_);
        cv_.wait_for(lock, std::chrono::milliseconds(1));
    }
}

void GsThread::submit_vsync(const uint64_t* regs, uint32_t count, int field) {
    if (!ring_) return;
    close_batch();
    uint8_t* p = reserve(152, kGsRecVsync, static_cast<uint64_t>(static_cast<uint32_t>(field)));
    std::memset(p, 0, 152);
    std::memcpy(p, regs, std::min<uint32_t>(count, 19) * 8);
    publish();
    ++vsyncs_submitted_;
    // With two frames ahead, the third vsync returns only after the first has completed.
    wait_throttle([this] {
        return vsyncs_submitted_ - vsyncs_completed_.load(std::memory_order_acquire) <= frames_ahead_;
    });
}

void GsThread::submit_reset() {
    if (!ring_) return;
    close_batch();
    reserve(0, kGsRecReset, 0);
    publish();
}

void GsThread::submit_resize(int width, int height) {
    if (!ring_) return;
    close_batch();
    reserve(0, kGsRecResize,
            static_cast<uint64_t>(static_cast<uint32_t>(width)) << 32 | static_cast<uint32_t>(height));
    publish();
}

// Waits until fn has run on the GS thread, so the record and fn can live on the caller's stack.
// Called from the GS thread itself it would wait forever.
void GsThread::call(const std::function<void()>& fn) {
    if (!ring_) return;
    close_batch();
    CallRecord rec;
    rec.fn = &fn;
    reserve(0, kGsRecCall, reinterpret_cast<uint64_t>(&rec));
    publish();
    wait_throttle([&rec] { return rec.done.load(std::memory_order_acquire); });
}

void GsThread::post(std::function<void()> fn) {
    if (!ring_) return;
    close_batch();
    // Ownership passes to run, which deletes the function after calling it.
    auto* heap = new std::function<void()>(std::move(fn));
    reserve(0, kGsRecPost, reinterpret_cast<uint64_t>(heap));
    publish();
}

// The stop record queues behind earlier work, so that work still runs before the library closes. A
// second call does nothing.
void GsThread::stop() {
    if (started_ && thread_.joinable()) {
        close_batch();
        reserve(0, kGsRecStop, 0);
        publish();
        thread_.join();
    }
    started_ = false;
    if (ring_) {
        ::operator delete(ring_, std::align_val_t(64));
        ring_ = nullptr;
    }
}

// The vsync count or done flag is set before this call, so a woken throttle finds it changed.
void GsThread::release(uint64_t read_pos) {
    read_pos_.exchange(read_pos);
    if (producer_sleeping_.load()) read_pos_.notify_all();
    if (throttle_waiter_.load()) {
        std::lock_guard lock(mutex_);
        cv_.notify_all();
    }
}

void GsThread::run() {
    Threading::SetCurrentThreadName("GsThread");
    HostFpScope fp;
    const bool opened = cb_.open ? cb_.open() : false;
    open_result_.store(opened ? 1 : 0, std::memory_order_release);
    if (!opened) return;
    uint64_t rp = 0;
    for (;;) {
        uint64_t wp = write_pos_.load(std::memory_order_acquire);
        if (rp == wp) {
            wp = write_pos_.load(std::memory_order_acquire);
            if (rp == wp) wp = write_pos_.load(std::memory_order_acquire);
            for (int i = 0; i < 4000 && rp == wp; ++i) {
                cpu_pause();
                wp = write_pos_.load(std::memory_order_acquire);
            }
            if (rp == wp) {
                consumer_sleeping_.store(1);
                if (write_pos_.load() == rp) write_pos_.wait(rp);
                consumer_sleeping_.store(0);
                continue;
            }
        }
        const uint8_t* at = ring_ + rp % kRingBytes;
        GsRecordHeader h;
        std::memcpy(&h, at, sizeof h);
        const uint8_t* payload = at + 16;
        if (h.type == kGsRecWrap) {
            rp = (rp / kRingBytes + 1) * kRingBytes;
            release(rp);
            continue;
        }
        switch (h.type) {
        case kGsRecGif:
            if (cb_.transfer) cb_.transfer(static_cast<int>(h.argument), payload, h.length);
            break;
        case kGsRecBatch:
            for (uint32_t off = 0; off < h.length;) {
                uint32_t size;
                std::memcpy(&size, payload + off, 4);
                if (cb_.transfer) cb_.transfer(static_cast<int>(h.argument), payload + off + 16, size);
                // The step uses the padded size, though the callback gets the true one.
                off += static_cast<uint32_t>(round16(size)) + 16;
            }
            break;
        case kGsRecVsync:
            if (cb_.vsync)
                cb_.vsync(reinterpret_cast<const uint64_t*>(payload), static_cast<int>(h.argument));
            vsyncs_completed_.fetch_add(1, std::memory_order_release);
            break;
        case kGsRecReset:
            if (cb_.reset) cb_.reset();
            break;
        case kGsRecResize:
            if (cb_.resize)
                cb_.resize(static_cast<int>(h.argument >> 32), static_cast<int>(h.argument & 0xFFFFFFFF));
            break;
        case kGsRecCall: {
            auto* rec = reinterpret_cast<CallRecord*>(h.argument);
            (*rec->fn)();
            // After this store the waiting caller may destroy the record, so nothing below touches
            // it.
            rec->done.store(true, std::memory_order_release);
            break;
        }
        case kGsRecPost: {
            auto* fn = reinterpret_cast<std::function<void()>*>(h.argument);
            (*fn)();
            delete fn;
            break;
        }
        default:
            break;
        }
        rp += 16 + round16(h.length);
        release(rp);
        if (h.type == kGsRecStop) break;
    }
    if (cb_.close) cb_.close();
}

} // namespace qor_host
