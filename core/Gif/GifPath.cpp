#include "core/Gif/GifUnit.h"

#include "core/MTGS/MTGS.h"
#include "common/Console.h"

#include <cstring>

namespace Gif {

GifPath::GifPath() : buffer(GSAllocateAligned(kBufferSize)) {}

void GifPath::Reset() {
    write_offset = read_offset = packet_start = 0;
    tag_open = eop = false;
    state = kIdle;
}

bool GifPath::AppendData(const u8* data, u32 size) {
    if (write_offset + static_cast<u64>(size) > kBufferSize && packet_start > 0) {
        // The unread part moves down; the GS thread must first be done with what it was handed.
        if (in_flight.load() != 0) MTGS::WaitGS(false);
        const u32 keep = write_offset - packet_start;
        std::memmove(buffer.get(), buffer.get() + packet_start, keep);
        read_offset -= packet_start;
        if (tag_open) {
            body_start -= packet_start;
            body_end -= packet_start;
        }
        write_offset = keep;
        packet_start = 0;
    }
    if (write_offset + static_cast<u64>(size) > kBufferSize) {
        LogError("Gif Unit - path buffer full; %u bytes dropped", size);
        return false;
    }
    std::memcpy(buffer.get() + write_offset, data, size);
    write_offset += size;
    return true;
}

GSPacket GifPath::ExecuteGSPacket(GifUnit& unit, u32 path) {
    for (;;) {
        if (!tag_open) {
            if (write_offset - read_offset < 16) return {};
            u64 lo, hi;
            std::memcpy(&lo, buffer.get() + read_offset, 8);
            std::memcpy(&hi, buffer.get() + read_offset + 8, 8);
            const u32 nloop = lo & 0x7FFF;
            eop = (lo >> 15) & 1;
            flg = (lo >> 58) & 3;
            nreg = ((((lo >> 60) & 15) - 1) & 15) + 1;
            has_ad = false;
            for (u32 i = 0; i < 16; ++i) {
                desc[i] = i < nreg ? static_cast<u8>((hi >> (4 * i)) & 15) : 0;
                if (i < nreg && desc[i] == 14 && flg == 0) has_ad = true;
            }
            u64 body;
            if (flg == 0) body = static_cast<u64>(nloop) * nreg * 16;
            else if (flg == 1) body = (static_cast<u64>(nloop) * nreg * 8 + 8) & ~15ull;
            else body = static_cast<u64>(nloop) * 16;
            if (flg == 1 && nloop == 0) body = 0;
            read_offset += 16;
            body_start = read_offset;
            body_end = static_cast<u32>(read_offset + body);
            tag_open = true;
            state = flg == 0 ? kPacked : flg == 1 ? kReglist : kImage;
        }
        if (write_offset < body_end) return {}; // the body is not all here yet
        if (has_ad) {
            // Quadwords under an A+D descriptor reach the GIF's own register handling as they pass.
            for (u32 q = read_offset; q < body_end; q += 16) {
                const u32 index = ((q - body_start) / 16) % nreg;
                read_offset = q + 16;
                if (desc[index] == 14 && !unit.HandleAD(buffer.get() + q)) {
                    const GSPacket cut{packet_start, read_offset - packet_start};
                    packet_start = read_offset;
                    return cut;
                }
            }
        }
        read_offset = body_end;
        tag_open = false;
        if (eop) {
            const GSPacket p{packet_start, read_offset - packet_start};
            packet_start = read_offset;
            state = unit.APath() == 3 ? kWait : kIdle;
            (void)path;
            return p;
        }
    }
}

} // namespace Gif
