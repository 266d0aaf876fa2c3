#pragma once
// GIF packets as VU1 kicks them: the tag walk over VU1 data memory and the assembly of the pieces the
// interpreter sends into whole packets.

#include <cstddef>
#include <vector>

#include "common/Types.h"

namespace qor::vu {

// Bytes of a GIF tag with its data; bit 31 of the walk's result marks the end of the packet.
u32 gif_tag_bytes(const u8* tag);
inline constexpr u32 kGifEndOfPacket = 0x80000000u;

// The walk over GIF tags: path 0 reads VU1 data memory and wraps at 16 KiB. Full mode measures the whole
// packet; partial mode the next tag (whole false) or the rest of the packet (whole true), with bit 31 set when
// that part ends it. 0 when the packet would not fit in VU1 memory.
u32 vu1GsPacketSize(u32 path, const u8* memory, u32 offset, u32 limit, bool whole, bool full_mode);

// Collects kicked data and hands over every packet once its last tag's data is in.
class GifPacketAssembler {
public:
    using Deliver = void (*)(void* user, const u8* packet, u32 bytes);
    // Appends, then delivers the complete packets at the front of the buffer; returns how many.
    u32 sink(const void* source, u32 bytes, Deliver deliver, void* user);
    void clear() { buffer_.clear(); }
    std::size_t buffered() const { return buffer_.size(); }

private:
    std::vector<u8> buffer_;
};

}  // namespace qor::vu
