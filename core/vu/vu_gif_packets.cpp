/*
 * Measures GIF packets by stepping from tag to tag, each step being a 16-byte tag plus its data,
 * until a tag has the end-of-packet bit. vu1GsPacketSize makes this walk over memory and only
 * reports a size, while GifPacketAssembler::sink makes it over its own byte buffer and hands over
 * whole packets. Both take the step from gif_tag_bytes, so they agree on where a tag ends.
 */
#include "core/vu/vu_gif_packets.h"

#include <cstring>

#include "common/GsFacts.h"
#include "core/vu/vu_state.h"

namespace qor::vu {

namespace {
inline bool tag_ends_packet(const u8* tag) { return GifTag::at(tag).eop(); }
}  // namespace

u32 gif_tag_bytes(const u8* tag) {
    return 16 + static_cast<u32>(GifTag::at(tag).data_bytes());
}

u32 vu1GsPacketSize(u32 path, const u8* memory, u32 offset, u32 limit, bool whole, bool full_mode) {
    u32 sum = 0;
    for (;;) {
        const u8* tag = memory + (path == 0 ? (offset & (kVu1MemSize - 1)) : offset);
        const u32 bytes = gif_tag_bytes(tag);
        const bool eop = tag_ends_packet(tag);
        sum += bytes;
        if (path == 0 && sum >= kVu1MemSize) return 0;  // "Gif Unit - GS packet size exceeded VU memory size!"
        if (sum >= limit) return limit;
        if (!full_mode && (!whole || eop)) return eop ? (sum | kGifEndOfPacket) : sum;
        offset += bytes;
        if (eop) return sum;
    }
}

u32 GifPacketAssembler::sink(const void* source, u32 bytes, Deliver deliver, void* user) {
    const auto* p = static_cast<const u8*>(source);
    buffer_.insert(buffer_.end(), p, p + bytes);
    std::size_t start = 0, pos = 0;
    u32 delivered = 0;
    while (buffer_.size() - pos >= 16) {
        const u8* tag = buffer_.data() + pos;
        const std::size_t end = pos + gif_tag_bytes(tag);
        if (end > buffer_.size()) break;
        if (tag_ends_packet(tag)) {
            if (deliver) deliver(user, buffer_.data() + start, u32(end - start));
            delivered++;
            start = end;
        }
        pos = end;
    }
    // Only delivered packets are dropped. The tags of an unfinished one stay and are walked again
    // from its start on the next call.
    if (start) buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(start));
    return delivered;
}

}  // namespace qor::vu
