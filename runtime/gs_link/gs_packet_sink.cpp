/*
 * Orders GS packets from the three GIF paths and delivers them to a host back end or, without one,
 * to a packet function. With a host and an empty queue a submitted packet goes straight through;
 * otherwise it is copied into the queue, which is sorted and drained. On the way to a host, a
 * tracker for each path follows the GIFtags and copies A+D register writes into the mirror of the
 * privileged registers. Resetting first drains the queue, so earlier packets keep their effect.
 */
#include "runtime/gs_link/gs_packet_sink.h"

#include "common/GsFacts.h"

#include <algorithm>
#include <cstring>

namespace qor_runtime {
namespace {

// Copies the bytes because packet data need not be aligned for a 64-bit load.
inline uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Walks whole quadwords, alternating between tags and their data. The tracker keeps its place
// between calls, so a tag's data may continue in the next packet of the same path.
void track(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes) {
    if (path < 1 || path > 3) return;
    GsPathTracker& t = sink.trackers[path - 1];
    uint32_t q = 0;
    const uint32_t qwords = bytes / 16;
    while (q < qwords) {
        const uint8_t* qw = data + q * 16;
        // With no data outstanding, the next quadword is a GIFtag. A tag without data leaves the
        // count at 0, so the one after it is read as a tag too.
        if (t.remaining == 0) {
            const GifTag tag = GifTag::at(qw);
            t.flg = static_cast<uint8_t>(tag.flg());
            t.nreg = static_cast<uint8_t>(tag.nreg());
            bool ad = false;
            for (int i = 0; i < t.nreg; ++i) {
                t.regs[i] = static_cast<uint8_t>(tag.reg(i));
                ad |= t.regs[i] == kGifRegAd;
            }
            t.has_ad.store(ad ? 1 : 0, std::memory_order_release);
            t.remaining = static_cast<int>(tag.data_bytes() / 16);
            t.position = 0;
            ++q;
            continue;
        }
        // Takes what the packet still holds or what the tag still expects, whichever is less.
        const int n = static_cast<int>(std::min<uint32_t>(qwords - q, static_cast<uint32_t>(t.remaining)));
        // Format 0 is PACKED, where each quadword belongs to one register descriptor in turn. An
        // A+D quadword holds the value in its low 8 bytes and the register address in byte 8.
        if (t.flg == 0) {
            if (t.has_ad.load(std::memory_order_relaxed) && sink.mirror)
                for (int i = 0; i < n; ++i)
                    if (t.regs[(t.position + i) % t.nreg] == kGifRegAd) {
                        const uint8_t* d = qw + i * 16;
                        gs_privileged_record_write(sink.mirror, d[8], load64(d));
                    }
            // Keeps the place in the descriptor list: with 3 descriptors, position 2 and 5
            // quadwords, the next is (2 + 5) % 3 = 1.
            t.position = (t.position + n) % t.nreg;
        }
        t.remaining -= n;
        q += static_cast<uint32_t>(n);
    }
}

void deliver_direct(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes) {
    // Tracking runs first, so the mirror already holds this packet's writes when the host receives
    // it. The host gets whole quadwords only: 40 bytes become 32.
    track(sink, path, data, bytes);
    sink.backend.gif(sink.backend.context, path, data, bytes & ~15u);
}

// x goes before y in the delivery order.
bool goes_before(const GsQueuedPacket& x, const GsQueuedPacket& y) {
    // Lower paths go first, with one exception: a PATH3 image goes before a flagged PATH2 packet.
    // The second return answers false for that same pair the other way round.
    if (x.path2_flag != y.path2_flag || x.path3_image != y.path3_image) {
        if (y.path2_flag && x.path3_image) return true;
        return (!x.path2_flag || !y.path3_image) && x.path < y.path;
    }
    return x.path < y.path;
}

// Stable and bounds-safe whatever the comparison answers: insertion for short queues, merging above.
void sort_queue(std::vector<GsQueuedPacket>& q) {
    // A standard sort needs a consistent ordering, which goes_before does not give: flagged and
    // unflagged PATH2 packets tie, yet a PATH3 image goes before the one and after the other.
    const size_t n = q.size();
    if (n <= 32) {
        for (size_t i = 1; i < n; ++i)
            for (size_t j = i; j > 0 && goes_before(q[j], q[j - 1]); --j)
                std::swap(q[j], q[j - 1]);
        return;
    }
    std::vector<GsQueuedPacket> buf(n);
    // Merges runs of 1, 2, 4 and so on; 40 packets take six passes. On a tie the left run goes
    // first, which keeps arrival order, and the swap puts each pass's result back in q.
    for (size_t width = 1; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
            size_t a = lo, b = mid, o = lo;
            while (a < mid && b < hi)
                buf[o++] = std::move(goes_before(q[b], q[a]) ? q[b++] : q[a++]);
            while (a < mid)
                buf[o++] = std::move(q[a++]);
            while (b < hi)
                buf[o++] = std::move(q[b++]);
        }
        q.swap(buf);
    }
}

} // namespace

void GsPathTracker::reset() {
    remaining = 0;
    position = 0;
    flg = 0;
    nreg = 1;
    has_ad.store(0, std::memory_order_release);
    std::memset(regs, 0, sizeof regs);
}

// A back end without a gif callback counts as none, and the mirror is then dropped as well. The
// queue, packet_function and reset_function are left alone.
void gs_sink_init(GsPacketSink& sink, const qor_runtime::GsHostCallbacks* backend, uint64_t* mirror) {
    sink.has_backend = backend && backend->gif;
    sink.backend = sink.has_backend ? *backend : qor_runtime::GsHostCallbacks{};
    sink.mirror = sink.has_backend ? mirror : nullptr;
    for (GsPathTracker& t : sink.trackers)
        t.reset();
}

void gs_sink_enqueue(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes,
                     bool path2_flag) {
    // The 16-byte minimum also guarantees a complete GIFtag for the image test below, which looks
    // at the packet's first tag only.
    if (!data || bytes < 16 || (!sink.has_backend && !sink.packet_function)) return;
    GsQueuedPacket p;
    p.path = static_cast<uint8_t>(path);
    p.path2_flag = path == 2 && path2_flag;
    p.path3_image = path == 3 && GifTag::at(data).flg() == GifFlag::Image;
    // Copied, so the caller may reuse its buffer as soon as this returns.
    p.bytes.assign(data, data + bytes);
    sink.queue.push_back(std::move(p));
}

void gs_sink_flush(GsPacketSink& sink) {
    if (!sink.has_backend && !sink.packet_function) return;
    sort_queue(sink.queue);
    // Delivery may queue more packets (a host that calls back): take the queue first.
    std::vector<GsQueuedPacket> batch;
    batch.swap(sink.queue);
    for (const GsQueuedPacket& p : batch) {
        const uint32_t n = static_cast<uint32_t>(p.bytes.size());
        if (sink.has_backend) {
            if (n > 15) deliver_direct(sink, p.path, p.bytes.data(), n);
        } else if (n && sink.packet_function) {
            sink.packet_function(p.bytes.data(), n);
        }
    }
}

void gs_sink_submit(GsPacketSink& sink, uint32_t path, const uint8_t* data, uint32_t bytes, bool path2_flag) {
    // Anything already queued must be sorted together with the new packet, so the direct way is
    // open only while the queue is empty.
    if (!sink.has_backend || !sink.queue.empty()) {
        gs_sink_enqueue(sink, path, data, bytes, path2_flag);
        gs_sink_flush(sink);
        return;
    }
    if (data && bytes >= 16) deliver_direct(sink, path, data, bytes);
}

void gs_sink_reset(GsPacketSink& sink) {
    if (!sink.has_backend) {
        if (sink.reset_function) {
            gs_sink_flush(sink); // what was sent before the reset is drawn before it
            sink.reset_function();
        }
        return;
    }
    // Flushed before the trackers are cleared, because delivery advances them and queued packets
    // may continue a tag already begun.
    gs_sink_flush(sink);
    for (GsPathTracker& t : sink.trackers)
        t.reset();
    if (sink.backend.reset) sink.backend.reset(sink.backend.context);
}

} // namespace qor_runtime
