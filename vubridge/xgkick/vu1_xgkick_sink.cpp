#include "vubridge/xgkick/vu1_xgkick_sink.h"

#include <xmmintrin.h>

#include <bit>
#include <cstdio>

namespace qor::vubridge {

uint32_t Vu1XgkickSink::sink(const void* source, uint32_t bytes) {
    // The host's callback runs under the host's own control word.
    const auto deliver = [](void* self, const uint8_t* packet, uint32_t size) {
        auto* sink = static_cast<Vu1XgkickSink*>(self);
        if (!sink->callback_) return;
        const uint32_t vu_word = _mm_getcsr();
        _mm_setcsr(sink->host_mxcsr_);
        sink->callback_(sink->user_, packet, size);
        _mm_setcsr(vu_word);
    };
    delivered_ += packets_.sink(source, bytes, deliver, this);
    return bytes;
}

void Vu1XgkickSink::reset() {
    packets_.clear();
    delivered_ = 0;
    dropped_ = 0;
}

void Vu1XgkickSink::set_callback(qor_vu1_xgkick_fn callback, uint64_t user) {
    callback_ = callback;
    user_ = user;
}

void Vu1XgkickSink::drop_packet() {
    packets_.clear();
    dropped_++;
    // One line for the first drop and then at each power of two, so a looping program cannot flood the log.
    if (std::has_single_bit(dropped_))
        std::fprintf(stderr, "[qor-vu] a GIF packet larger than VU1 data memory was dropped (%llu so far)\n",
                     static_cast<unsigned long long>(dropped_));
}

}  // namespace qor::vubridge
