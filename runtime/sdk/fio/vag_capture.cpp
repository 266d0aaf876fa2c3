/*
 * Gathers the bytes read through a descriptor once a read starts with a VAG mark, and hands them
 * to the sink when the descriptor closes. Reads open and extend a capture, and the close delivers
 * and drops it. One mutex guards the map and the sink; it is held while the sink runs, so the sink
 * must not call back into these functions.
 */
#include "runtime/sdk/fio/vag_capture.h"

#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

constexpr size_t kCaptureLimit = 0x1000000;
constexpr size_t kVagHeaderBytes = 48;

struct Capture {
    std::vector<uint8_t> data;
    uint32_t guestAddress = 0;
};

struct VagCaptures {
    std::mutex mutex;
    std::unordered_map<int32_t, Capture> byDescriptor;
    VagSampleSink sink;
};

VagCaptures& captures() {
    static VagCaptures c;
    return c;
}

bool vag_header(const uint8_t* bytes, size_t n) {
    return n >= 4 && (std::memcmp(bytes, "VAGp", 4) == 0 || std::memcmp(bytes, "pGAV", 4) == 0);
}

} // namespace

void set_vag_sample_sink(VagSampleSink sink) {
    VagCaptures& c = captures();
    std::lock_guard lock(c.mutex);
    c.sink = std::move(sink);
}

void vag_capture_read(int32_t descriptor, const uint8_t* bytes, size_t n, uint32_t guestAddress) {
    VagCaptures& c = captures();
    std::lock_guard lock(c.mutex);
    if (auto it = c.byDescriptor.find(descriptor); it != c.byDescriptor.end()) {
        if (it->second.data.size() + n <= kCaptureLimit) it->second.data.insert(it->second.data.end(), bytes, bytes + n);
        return;
    }
    // A descriptor without a capture is tested at every read, so the mark may also come at a later
    // read's start.
    if (n <= 3 || !vag_header(bytes, n)) return;
    Capture& capture = c.byDescriptor[descriptor];
    capture.guestAddress = guestAddress;
    if (n <= kCaptureLimit) capture.data.assign(bytes, bytes + n);
}

void vag_capture_close(int32_t descriptor) {
    VagCaptures& c = captures();
    std::lock_guard lock(c.mutex);
    const auto it = c.byDescriptor.find(descriptor);
    if (it == c.byDescriptor.end()) return;
    const Capture& capture = it->second;
    // Captures shorter than the 48-byte header are dropped undelivered.
    if (c.sink && capture.data.size() >= kVagHeaderBytes && vag_header(capture.data.data(), capture.data.size()))
        c.sink(capture.data.data(), capture.data.size(), capture.guestAddress);
    c.byDescriptor.erase(it);
}
