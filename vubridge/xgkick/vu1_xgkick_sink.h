#pragma once
// Collects the GIF data a VU1 program kicks and hands each complete packet to the host.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vubridge/qor_vu.h"

namespace qor::vubridge {

// Bytes of a GIF tag with its data; bit 31 of the walk's result marks the end of the packet.
uint32_t gif_tag_bytes(const uint8_t* tag);
inline constexpr uint32_t kGifEndOfPacket = 0x80000000u;

// The walk over GIF tags: path 0 reads VU1 data memory and wraps at 16 KiB. Full mode measures the whole
// packet; partial mode the next tag (whole false) or the rest of the packet (whole true), with bit 31 set when
// that part ends it. 0 when the packet would not fit in VU1 memory.
uint32_t vu1GsPacketSize(uint32_t path, const uint8_t* memory, uint32_t offset, uint32_t limit, bool whole,
                         bool full_mode);

class Vu1XgkickSink {
public:
    void append(const void* source, uint32_t bytes);
    // Appends, then delivers every complete packet at the front of the buffer.
    uint32_t sink(const void* source, uint32_t bytes);
    void reset();
    void set_callback(qor_vu1_xgkick_fn callback, uint64_t user);
    void save_host_mxcsr(uint32_t word) { host_mxcsr_ = word; }
    uint32_t host_mxcsr() const { return host_mxcsr_; }
    // A packet too large for VU1 memory: its buffered start is discarded and the drop is reported.
    void drop_packet();
    uint64_t delivered() const { return delivered_; }
    uint64_t dropped() const { return dropped_; }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<uint8_t> buffer_;
    uint64_t delivered_ = 0;
    uint64_t dropped_ = 0;
    qor_vu1_xgkick_fn callback_ = nullptr;
    uint64_t user_ = 0;
    uint32_t host_mxcsr_ = 0x1F80;
};

}  // namespace qor::vubridge
