#include "vubridge/xgkick/vu1_xgkick_sink.h"

#include <xmmintrin.h>

#include <bit>
#include <cstdio>
#include <cstring>

namespace qor::vubridge {

namespace {
constexpr uint32_t kVu1MemSize = 0x4000;

inline uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline bool tag_ends_packet(const uint8_t* tag) { return (tag[1] & 0x80) != 0; }
}  // namespace

uint32_t gif_tag_bytes(const uint8_t* tag) {
    const uint32_t nloop = read32(tag) & 0x7FFF;
    const uint32_t high = read32(tag + 4);
    const uint32_t flg = (high >> 26) & 3;
    const uint32_t nreg = (high >> 28) ? (high >> 28) : 16;
    uint32_t data;
    if (flg == 0) data = nloop * nreg * 16;
    else if (flg == 1) data = (nloop * nreg * 8 + 8) & ~15u;
    else data = nloop * 16;
    return 16 + data;
}

uint32_t vu1GsPacketSize(uint32_t path, const uint8_t* memory, uint32_t offset, uint32_t limit, bool whole,
                         bool full_mode) {
    uint32_t sum = 0;
    for (;;) {
        const uint8_t* tag = memory + (path == 0 ? (offset & (kVu1MemSize - 1)) : offset);
        const uint32_t bytes = gif_tag_bytes(tag);
        const bool eop = tag_ends_packet(tag);
        sum += bytes;
        if (path == 0 && sum >= kVu1MemSize) return 0;  // "Gif Unit - GS packet size exceeded VU memory size!"
        if (sum >= limit) return limit;
        if (!full_mode && (!whole || eop)) return eop ? (sum | kGifEndOfPacket) : sum;
        offset += bytes;
        if (eop) return sum;
    }
}

void Vu1XgkickSink::append(const void* source, uint32_t bytes) {
    const auto* p = static_cast<const uint8_t*>(source);
    buffer_.insert(buffer_.end(), p, p + bytes);
}

uint32_t Vu1XgkickSink::sink(const void* source, uint32_t bytes) {
    append(source, bytes);
    size_t start = 0, pos = 0;
    while (buffer_.size() - pos >= 16) {
        const uint8_t* tag = buffer_.data() + pos;
        const size_t end = pos + gif_tag_bytes(tag);
        if (end > buffer_.size()) break;
        if (tag_ends_packet(tag)) {
            if (callback_) {
                // The host's callback runs under the host's own control word.
                const uint32_t vu_word = _mm_getcsr();
                _mm_setcsr(host_mxcsr_);
                callback_(user_, buffer_.data() + start, uint32_t(end - start));
                _mm_setcsr(vu_word);
            }
            delivered_++;
            start = end;
        }
        pos = end;
    }
    if (start) buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start));
    return bytes;
}

void Vu1XgkickSink::reset() {
    buffer_.clear();
    delivered_ = 0;
    dropped_ = 0;
}

void Vu1XgkickSink::set_callback(qor_vu1_xgkick_fn callback, uint64_t user) {
    callback_ = callback;
    user_ = user;
}

void Vu1XgkickSink::drop_packet() {
    buffer_.clear();
    dropped_++;
    // One line for the first drop and then at each power of two, so a looping program cannot flood the log.
    if (std::has_single_bit(dropped_))
        std::fprintf(stderr, "[qor-vu] a GIF packet larger than VU1 data memory was dropped (%llu so far)\n",
                     static_cast<unsigned long long>(dropped_));
}

}  // namespace qor::vubridge
