// Feeding elementary video: the frame rate of the last sequence header sets the picture period, bytes are
// held until a valid sequence header arrives, and then go through the decoder into the picture queue.
#include "runtime/sdk/mpeg/mpeg_library.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_scheduler.h"

#include <algorithm>

namespace ps2_stubs {

namespace {

constexpr size_t kHeaderWindow = 4096;
constexpr size_t kPendingLimit = 0x200000;

// The bounds test runs first, so a position with fewer than four bytes left answers false.
bool start_code(const std::vector<uint8_t>& b, size_t at, uint8_t code) {
    return at + 4 <= b.size() && b[at] == 0 && b[at + 1] == 0 && b[at + 2] == 1 && b[at + 3] == code;
}

// Reads byte 7 without a bounds check, so callers must keep at + 8 within the buffer.
uint8_t frame_rate_code(const std::vector<uint8_t>& b, size_t at) {
    return b[at + 7] & 0xF;
}

// The frame rates of ISO/IEC 13818-2's frame_rate_code 1-8, as fractions.
constexpr uint64_t kRate[9][2] = {{0, 1},  {24000, 1001}, {24, 1}, {25, 1}, {30000, 1001},
                                  {30, 1}, {50, 1},       {60000, 1001}, {60, 1}};

} // namespace

// The last header with a rate code of 1 to 8 wins. Code 4 (30000/1001) gives exactly 2 vblanks in
// 32.32, and code 3 (25) about 2.4.
uint64_t mpeg_picture_period(const std::vector<uint8_t>& w) {
    size_t header = w.size();
    for (size_t at = 0; at + 8 <= w.size(); ++at)
        if (start_code(w, at, 0xB3) && frame_rate_code(w, at) >= 1 && frame_rate_code(w, at) <= 8) header = at;
    if (header == w.size()) return 0;
    const uint8_t code = frame_rate_code(w, header);
    unsigned __int128 num = kRate[code][0], den = kRate[code][1];
    // A sequence extension (identifier 1) before the next sequence header scales the rate by (n +
    // 1) / (d + 1). One cut off before its tenth byte leaves the rate unscaled.
    for (size_t at = header + 8; at + 4 <= w.size(); ++at) {
        if (start_code(w, at, 0xB3)) break;
        if (start_code(w, at, 0xB5) && at + 4 < w.size() && (w[at + 4] >> 4) == 1) {
            if (at + 10 <= w.size()) {
                num *= ((w[at + 9] >> 5) & 3) + 1;
                den *= (w[at + 9] & 0x1F) + 1;
            }
            break;
        }
    }
    // Vblanks per picture: 2^32 x (60000/1001) / F, rounded, at least one vblank.
    const unsigned __int128 a = (static_cast<unsigned __int128>(60000) << 32) * den, b = num * 1001;
    const uint64_t period = static_cast<uint64_t>((2 * a + b) / (2 * b));
    // Code 8 (60 Hz) comes to about 0.999 vblank and is raised to one.
    return std::max(period, kVblank);
}

void mpeg_flush_decoder(MpegState& state) {
    if (state.decoder && state.decoder->opened()) state.decoder->flush(state.picture_queue);
}

void mpeg_feed(MpegLibrary& library, MpegState& state, const uint8_t* bytes, size_t count, int64_t pts,
               int64_t dts) {
    if (count == 0) return;
    state.has_data = true;
    std::vector<uint8_t>& window = state.header_window;
    // The window carries over between calls, so a header split across two feeds is still found. Of
    // a 10000-byte block only the last 4096 bytes are copied.
    window.insert(window.end(), bytes + (count > kHeaderWindow ? count - kHeaderWindow : 0), bytes + count);
    if (window.size() > kHeaderWindow) window.erase(window.begin(), window.end() - kHeaderWindow);
    if (const uint64_t period = mpeg_picture_period(window)) state.picture_period = period;

    std::vector<uint8_t> held;
    if (state.waiting_for_sequence_header) {
        std::vector<uint8_t>& p = state.pending_bytes;
        p.insert(p.end(), bytes, bytes + count);
        // Beyond the limit only three bytes stay, enough for a 00 00 01 prefix to join the next
        // block.
        if (p.size() > kPendingLimit) p.erase(p.begin(), p.end() - 3);
        if (p.size() < 8) return;
        size_t at = 0;
        for (; at + 8 <= p.size(); ++at) {
            if (!start_code(p, at, 0xB3)) continue;
            // Width and height are 12 bits each and must not be zero: bytes 14 00 F0 give 0x140 by
            // 0x0F0, or 320 by 240.
            const bool wide = p[at + 4] != 0 || (p[at + 5] >> 4) != 0;
            const bool tall = (p[at + 5] & 0xF) != 0 || p[at + 6] != 0;
            const uint8_t code = frame_rate_code(p, at);
            if (wide && tall && code >= 1 && code <= 8) break;
        }
        if (at + 8 > p.size()) return;
        p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(at));
        if (state.picture_period == 0) state.picture_period = 2 * kVblank;
        // Clearing the clock makes the first picture of the new sequence set its own time base.
        state.next_due = kNoTime;
        state.base_pts = -1;
        state.base_time = 0;
        state.waiting_for_sequence_header = false;
        state.decoder.reset();
        state.picture_queue.clear();
        // The swap gives the bytes to a local that outlives this block, so the pointer stays valid
        // through the decoder call.
        held.swap(p);
        bytes = held.data();
        count = held.size();
    }
    for (size_t at = 0; at + 4 <= count; ++at)
        if (bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1 && bytes[at + 3] == 0xB7) {
            // A sequence end code ties the state to the current stream generation, which
            // sceMpegIsEnd compares.
            state.generation = library.stream_generation;
            break;
        }
    if (!state.decoder) state.decoder = std::make_unique<MpegDecoder>();
    if (!state.decoder->opened() && !state.decoder->open()) {
        state.decoder.reset();
        // When the decoder can't open, this block is dropped and the next valid header tries
        // again.
        state.waiting_for_sequence_header = true;
        state.pending_bytes.clear();
        return;
    }
    state.decoder->feed(bytes, count, pts, dts, state.picture_queue);
    state.pending_bytes.clear();
    // A finished state drains at once, so late bytes don't leave pictures inside the decoder.
    if (state.finished) mpeg_flush_decoder(state);
}

} // namespace ps2_stubs
