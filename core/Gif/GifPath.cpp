/*
 * Buffers the bytes of one GIF path and cuts them into packets for the GS thread. AppendData adds
 * bytes at write_offset, and ExecuteGSPacket walks the tags from read_offset and returns the span
 * from packet_start to the end of a tag with EOP. Spans are offsets into the buffer, not copies,
 * so bytes counted in in_flight must not be moved or overwritten until the GS thread has used
 * them. CutImage splits an unfinished image, and Freeze and Defrost save and restore the unread
 * part.
 */
#include "core/Gif/GifUnit.h"

#include "core/MTGS/MTGS.h"
#include "common/Console.h"
#include "common/GsFacts.h"

#include <algorithm>
#include <cstring>

namespace Gif {

GifPath::GifPath() : buffer(GSAllocateAligned(kBufferSize)) {}

void GifPath::Reset() {
    write_offset = read_offset = packet_start = 0;
    tag_open = eop = resume_tag = false;
    state = kIdle;
    vu1_packets = 0;
}

// Drops the unread bytes by moving the offsets up to write_offset, not back to zero, so that new
// data does not land on slices the GS thread may still be reading.
void GifPath::SoftReset() {
    read_offset = packet_start = body_start = body_end = write_offset;
    tag_open = eop = resume_tag = has_ad = false;
    flg = nreg = 0;
    state = kIdle;
}

// Only whole quadwords can go: with body_start 16 and write_offset 116, cut is 112 and the slice
// is the tag plus 6 quadwords.
GSPacket GifPath::CutImage() {
    if (!tag_open || state != kImage || resume_tag) return {};
    const u32 arrived = std::min(write_offset, body_end);
    const u32 cut = body_start + ((arrived - body_start) & ~15u);
    if (cut - packet_start <= 16 || cut == body_start) return {};
    // The image's tag now announces only what goes in this slice.
    u64 tag;
    std::memcpy(&tag, buffer.get() + body_start - 16, 8);
    // Clearing 16 bits also drops EOP, so the slice does not end the packet; the eop member still
    // holds it for the tag of the rest.
    tag = (tag & ~0xFFFFull) | ((cut - body_start) / 16);
    std::memcpy(buffer.get() + body_start - 16, &tag, 8);
    const GSPacket slice{packet_start, cut - packet_start};
    packet_start = read_offset = body_start = cut;
    resume_tag = true;
    return slice;
}

bool GifPath::AppendData(const u8* data, u32 size) {
    if (write_offset + static_cast<u64>(size) > kBufferSize && packet_start > 0) {
        // The unread part moves down; the GS thread must first be done with what it was handed.
        if (in_flight.load() != 0) MTGS::WaitGS(false);
        // Counted from packet_start, not read_offset, since a packet must go out as one contiguous
        // span.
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
    if (resume_tag) {
        // The quadword before the rest of a cut image takes its new tag once the GS thread is done with it.
        if (in_flight.load() != 0) MTGS::WaitGS(false);
        const u64 lo = ((body_end - body_start) / 16) | (eop ? 1ull << 15 : 0) | (2ull << 58) | (1ull << 60);
        const u64 hi = 0;
        std::memcpy(buffer.get() + body_start - 16, &lo, 8);
        std::memcpy(buffer.get() + body_start - 8, &hi, 8);
        packet_start = body_start - 16;
        resume_tag = false;
    }
    const bool twin = path == 0 && vu1_thread_walks;
    for (;;) {
        if (!tag_open) {
            if (write_offset - read_offset < 16) return {};
            const GifTag tag = GifTag::at(buffer.get() + read_offset);
            eop = tag.eop();
            flg = static_cast<u32>(tag.flg());
            nreg = tag.nreg();
            has_ad = false;
            for (u32 i = 0; i < 16; ++i) {
                desc[i] = i < nreg ? static_cast<u8>(tag.reg(i)) : 0;
                // has_ad needs at least one descriptor, so the modulo by nreg below never divides
                // by zero.
                if (i < nreg && desc[i] == kGifRegAd && tag.flg() == GifFlag::Packed) has_ad = true;
            }
            const u64 body = tag.data_bytes();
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
                // Descriptors repeat every nreg quadwords, counted from body_start so that a walk
                // resumed mid-body stays in step: with nreg 3, the quadword at body offset 64 is
                // number 4 and uses desc[1].
                const u32 index = ((q - body_start) / 16) % nreg;
                read_offset = q + 16;
                if (desc[index] != kGifRegAd) continue;
                if (twin) {
                    unit.HandleADVu1(buffer.get() + q);
                    continue;
                }
                if (!unit.HandleAD(buffer.get() + q)) {
                    // A second SIGNAL has to wait, so the packet ends right after this quadword.
                    // tag_open stays set, and read_offset, already past it, keeps the next call
                    // from handling it twice.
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
            // The VU1 thread's walk of PATH1 has no bus to wait for, and leaves STAT to the CPU thread.
            state = !twin && unit.APath() == 3 ? kWait : kIdle;
            return p;
        }
    }
}

namespace {

template <typename T>
void put(std::vector<u8>& out, const T& v) {
    const u8* p = reinterpret_cast<const u8*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

template <typename T>
bool take(const u8*& in, const u8* end, T& v) {
    if (static_cast<size_t>(end - in) < sizeof(T)) return false;
    std::memcpy(&v, in, sizeof(T));
    in += sizeof(T);
    return true;
}

} // namespace

// The field order must match Defrost. After a cut the quadword before packet_start is saved too,
// as the next tag is written there.
void GifPath::Freeze(std::vector<u8>& out) const {
    // Offsets are kept relative to the packet start: the unread bytes go first in a new buffer.
    const u32 base = resume_tag ? packet_start - 16 : packet_start;
    put(out, static_cast<u8>(state));
    put(out, static_cast<u8>(tag_open | eop << 1 | has_ad << 2 | resume_tag << 3));
    put(out, flg);
    put(out, nreg);
    put(out, read_offset - base);
    put(out, tag_open || resume_tag ? body_start - base : 0u);
    put(out, tag_open || resume_tag ? body_end - base : 0u);
    put(out, vu1_packets);
    out.insert(out.end(), desc, desc + 16);
    put(out, write_offset - base);
    out.insert(out.end(), buffer.get() + base, buffer.get() + write_offset);
}

// Called with apply false it only checks and steps over the data, so a caller can check several
// paths before changing one. With apply true the buffer is overwritten and in_flight cleared
// without waiting, so the GS thread must have finished with it.
bool GifPath::Defrost(const u8*& in, const u8* end, bool apply) {
    u8 st, flags;
    u32 f, n, rd, bs, be, vp, size;
    u8 d[16];
    if (!take(in, end, st) || !take(in, end, flags) || !take(in, end, f) || !take(in, end, n) || !take(in, end, rd) ||
        !take(in, end, bs) || !take(in, end, be) || !take(in, end, vp))
        return false;
    if (static_cast<size_t>(end - in) < 16) return false;
    std::memcpy(d, in, 16);
    in += 16;
    if (!take(in, end, size) || size > kBufferSize || static_cast<size_t>(end - in) < size) return false;
    const bool open = flags & 1, resume = flags & 8;
    // body_end may lie past size, since a body can still be arriving, but not past the buffer.
    if (st > kWait || flags > 15 || f > 3 || n > 16 || rd > size || bs > be || be > kBufferSize ||
        (open && (bs > rd || rd > be)) || (resume && (bs < 16 || open)))
        return false;
    for (u8 x : d)
        if (x > 15) return false;
    if (!apply) {
        in += size;
        return true;
    }
    std::memcpy(buffer.get(), in, size);
    in += size;
    state = static_cast<PathState>(st);
    tag_open = open;
    eop = flags & 2;
    has_ad = flags & 4;
    resume_tag = resume;
    flg = f;
    nreg = n;
    packet_start = 0;
    read_offset = rd;
    body_start = bs;
    body_end = be;
    vu1_packets = vp;
    std::memcpy(desc, d, 16);
    write_offset = size;
    in_flight.Clear();
    return true;
}

} // namespace Gif
