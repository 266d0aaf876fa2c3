/*
 * Splits an MPEG program stream into packets, sends video payload to the decoder and gathers
 * events for the registered stream callbacks. Unprocessed bytes wait in the state's demux_buffer,
 * with their guest addresses in demux_addresses, so a packet may arrive over several calls.
 * mpeg_demux works from the front of that buffer, one start code at a time, and leaves an
 * incomplete item there unless the call is final. Events go back to the caller and are not run
 * here. mpeg_finish_all makes the final call for states that still have data, then flushes their
 * decoders.
 */
#include "runtime/sdk/mpeg/mpeg_demux.h"

#include <algorithm>

namespace ps2_stubs {

namespace {

// Joins 3 + 8 + 7 + 8 + 7 bits into a 33-bit time, skipping the marker bits between them. The
// bytes 21 00 05 BF 21 (hex) give 65536 + 24448 + 16 = 90000, one second at 90 kHz.
int64_t time_stamp(const uint8_t* b) {
    return int64_t{(b[0] >> 1) & 7} << 30 | int64_t{b[1]} << 22 | int64_t{b[2] >> 1} << 15 | int64_t{b[3]} << 7 |
           int64_t{b[4] >> 1};
}

// Packets with these codes carry neither audio nor video for the callbacks and are skipped by
// their length.
bool is_system_code(uint8_t c) {
    switch (c) {
    case 0xBB: case 0xBC: case 0xBE: case 0xBF: case 0xF0: case 0xF1: case 0xF2: case 0xF8: case 0xFF:
        return true;
    default:
        return false;
    }
}

// Returns the buffer's size when there is no 00 00 01, so callers test the result against the
// size.
size_t find_prefix(const std::vector<uint8_t>& b, size_t from) {
    for (size_t i = from; i + 3 <= b.size(); ++i)
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) return i;
    return b.size();
}

// Both containers must shrink together: entry i of demux_addresses is the guest address of byte i.
void drop(MpegState& s, size_t n) {
    n = std::min(n, s.demux_buffer.size());
    s.demux_buffer.erase(s.demux_buffer.begin(), s.demux_buffer.begin() + static_cast<std::ptrdiff_t>(n));
    s.demux_addresses.erase(s.demux_addresses.begin(), s.demux_addresses.begin() + static_cast<std::ptrdiff_t>(n));
}

void collect(MpegLibrary& l, uint32_t record, int32_t type, uint32_t address, int32_t length, int64_t pts,
             int64_t dts, std::vector<MpegStreamCallbackEvent>& events) {
    MpegStreamCallbackEvent e{record, type, address, length, pts < 0 ? -1 : pts, dts < 0 ? -1 : dts, {}};
    // Matching callbacks are copied into the event; with none, no event is made.
    for (const MpegRegisteredCallback& c : l.callbacksFor(record))
        if (c.is_stream && c.type == type) e.callbacks.push_back(c);
    if (!e.callbacks.empty()) events.push_back(std::move(e));
}

} // namespace

PesHeader pes_header_parse(const uint8_t* p, uint32_t n) {
    PesHeader h;
    // The top bits 10 mark an MPEG-2 header, whose length is in p[8]. With p[8] = 5 the payload
    // starts at 14, which is just enough for the five bytes of a presentation time at 9 to 13.
    if (n > 8 && (p[6] >> 6) == 2) {
        h.payload = std::min<uint32_t>(9u + p[8], n);
        if ((p[7] & 0x80) && h.payload > 13) h.pts = time_stamp(p + 9);
        if ((p[7] >> 6) == 3 && h.payload > 18) h.dts = time_stamp(p + 14);
        return h;
    }
    // The MPEG-1 form has no header length, so it is walked: FF stuffing, an optional two-byte
    // buffer field, then one time, two times or the byte 0F.
    uint32_t at = 6;
    while (at < n && p[at] == 0xFF)
        ++at;
    if (at < n && (p[at] >> 6) == 1) at += 2;
    if (at >= n) {
        h.payload = n;
        return h;
    }
    const uint8_t b = p[at];
    if ((b >> 4) == 2 && at + 5 <= n) {
        h.pts = time_stamp(p + at);
        h.payload = at + 5;
    } else if ((b >> 4) == 3 && at + 10 <= n) {
        h.pts = time_stamp(p + at);
        h.dts = time_stamp(p + at + 5);
        h.payload = at + 10;
    } else if (b == 0x0F) {
        h.payload = at + 1;
    } else {
        h.payload = at;
    }
    return h;
}

void mpeg_demux(MpegLibrary& l, uint32_t record, MpegState& s, std::vector<MpegStreamCallbackEvent>& events,
                bool final) {
    std::vector<uint8_t>& b = s.demux_buffer;
    for (;;) {
        if (s.finished) return drop(s, b.size());
        const size_t prefix = b.size() < 4 ? b.size() : find_prefix(b, 0);
        if (prefix + 4 > b.size()) {
            if (final) return drop(s, b.size());
            // The last three bytes stay because they may be the beginning of a start code that the
            // next call completes.
            if (b.size() >= 4) drop(s, b.size() - 3);
            return;
        }
        drop(s, prefix);
        const uint8_t c = b[3];
        if (c == 0xBA) {
            if (b.size() < 5) return final ? drop(s, b.size()) : void();
            // An MPEG-2 pack header has 14 bytes plus the stuffing counted in the low three bits
            // of b[13], so FB there makes 17; the MPEG-1 form has 12.
            const size_t length = (b[4] >> 6) == 1 ? (b.size() >= 14 ? 14u + (b[13] & 7) : 14u) : 12u;
            if ((b[4] >> 6) == 1 && b.size() < 14) return final ? drop(s, b.size()) : void();
            if (b.size() < length) return final ? drop(s, b.size()) : void();
            drop(s, length);
            continue;
        }
        if (c == 0xB9) {
            // From here on, bytes added to this state are discarded at the top of the loop.
            s.finished = true;
            s.generation = l.stream_generation;
            mpeg_flush_decoder(s);
            return drop(s, b.size());
        }
        if (b.size() < 6) return final ? drop(s, b.size()) : void();
        // The length field counts what follows the first six bytes: 07 DA is 2010, so the packet
        // takes 2016.
        const size_t declared = size_t{b[4]} << 8 | b[5];
        size_t n = 6 + declared;
        if (is_system_code(c)) {
            if (b.size() < n) return final ? drop(s, b.size()) : void();
            drop(s, n);
            continue;
        }
        if (declared == 0) {
            const size_t next = b.size() >= 10 ? find_prefix(b, 6) : b.size();
            if (next + 3 > b.size() || b.size() < 10) {
                if (!final) return;
                n = b.size();
            } else {
                n = next;
            }
        } else if (n > b.size()) {
            // An incomplete packet waits for more bytes; on the final call what has arrived is
            // treated as the whole packet.
            if (!final) return;
            n = b.size();
        }
        const PesHeader h = pes_header_parse(b.data(), static_cast<uint32_t>(n));
        if (h.payload < n) {
            const int32_t length = static_cast<int32_t>(n - h.payload);
            // Must be read before the drop below, which shifts the addresses along with the bytes.
            const uint32_t address = s.demux_addresses[h.payload];
            if (c >= 0xE0 && c <= 0xEF) {
                collect(l, record, 0, address, length, h.pts, h.dts, events);
                mpeg_feed(l, s, b.data() + h.payload, n - h.payload, h.pts, h.dts);
            } else if (c == 0xBD || (c >= 0xC0 && c <= 0xDF)) {
                // Audio and private stream 1 packets are offered under both types, so a callback
                // registered for either one gets them.
                collect(l, record, 1, address, length, h.pts, h.dts, events);
                collect(l, record, 2, address, length, h.pts, h.dts, events);
            }
        }
        drop(s, n);
    }
}

void mpeg_finish_all(MpegLibrary& l, std::vector<uint32_t>& records) {
    l.final_flush_done = true;
    l.stream_end_reached = false;
    for (auto& [record, s] : l.decoder_states) {
        // States without data or already finished are listed too, before the check that skips
        // them.
        records.push_back(record);
        if (!s.has_data || s.finished) continue;
        // The final run still feeds the decoder, but its events are thrown away, so no stream
        // callback results from it.
        std::vector<MpegStreamCallbackEvent> discarded;
        mpeg_demux(l, record, s, discarded, true);
        s.finished = true;
        s.generation = l.stream_generation;
        mpeg_flush_decoder(s);
    }
}

} // namespace ps2_stubs
