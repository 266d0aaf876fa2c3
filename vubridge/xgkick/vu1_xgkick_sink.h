#pragma once
// Collects the GIF data a VU1 program kicks and hands each complete packet to the host.

#include <cstddef>
#include <cstdint>

#include "core/vu/vu_gif_packets.h"
#include "vubridge/qor_vu.h"

namespace qor::vubridge {

class Vu1XgkickSink {
public:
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
    std::size_t buffered() const { return packets_.buffered(); }

private:
    qor::vu::GifPacketAssembler packets_;
    uint64_t delivered_ = 0;
    uint64_t dropped_ = 0;
    qor_vu1_xgkick_fn callback_ = nullptr;
    uint64_t user_ = 0;
    uint32_t host_mxcsr_ = 0x1F80;
};

}  // namespace qor::vubridge
