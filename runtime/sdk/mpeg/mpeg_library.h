// The MPEG library's process-wide state: one decoding state per guest MPEG record, the game's callbacks,
// and the values the CD stream shares with the demultiplexer. Everything is guarded by the one mutex.
#pragma once

#include "runtime/sdk/mpeg/mpeg_decoder.h"

#include "sdk/host/game_module/r5900_context.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class PS2Runtime;

namespace ps2_stubs {

inline constexpr uint64_t kVblank = 0x100000000ull; // one vblank in 32.32 fixed point
inline constexpr uint64_t kNoTime = ~0ull;

struct MpegRegisteredCallback {
    int32_t type = 0, channel = 0;
    uint32_t function = 0, data = 0;
    int32_t id = 0;
    bool is_stream = false;
};

struct MpegState {
    uint32_t frame_index = 0;
    int32_t width = 320, height = 240;
    int32_t decode_mode = 0;
    uint32_t image_buffer = 0;
    bool has_data = false, finished = false;
    uint64_t ipu_bytes_taken = 0, ipu_bytes_at_nodata = kNoTime;
    uint64_t generation = 0;
    bool waiting_for_sequence_header = true;
    std::vector<uint8_t> pending_bytes;
    std::vector<uint8_t> demux_buffer;
    std::vector<uint32_t> demux_addresses;
    std::deque<MpegPicture> picture_queue;
    std::unique_ptr<MpegDecoder> decoder;
    std::vector<uint8_t> header_window;
    uint64_t picture_period = 2 * kVblank;
    uint64_t next_due = kNoTime;
    int64_t base_pts = -1;
    uint64_t base_time = 0;
};

struct MpegLibrary {
    std::mutex mutex;
    std::map<uint32_t, MpegState> decoder_states;
    std::map<uint32_t, std::vector<MpegRegisteredCallback>> callback_registry;
    int32_t next_callback_id = 1;
    uint64_t stream_generation = 0, stream_bytes_read = 0, stream_bytes_consumed = 0;
    bool stream_end_reached = false, final_flush_done = false;

    // Under the mutex: the record's state (created fresh when absent) and its callbacks.
    MpegState& stateFor(uint32_t record);
    std::vector<MpegRegisteredCallback>& callbacksFor(uint32_t record) { return callback_registry[record]; }
    // Replaces the record's state by a fresh one of the current generation.
    MpegState& freshState(uint32_t record);
    // A fresh state keeping the picture size, decode mode and image buffer of the old one.
    MpegState& restartState(uint32_t record);
};

MpegLibrary& mpeg_library();

// Under the mutex: elementary video bytes with their 90 kHz time stamps (or -1).
void mpeg_feed(MpegLibrary& library, MpegState& state, const uint8_t* bytes, size_t count, int64_t pts,
               int64_t dts);
void mpeg_flush_decoder(MpegState& state);
// Vblanks per picture of the last sequence header in the window (32.32), or 0 when it holds none.
uint64_t mpeg_picture_period(const std::vector<uint8_t>& window);

// The guest's view: wakes the threads waiting on the record (result 0 unless given).
void mpeg_wake(PS2Runtime* runtime, uint32_t record, int32_t result = 0);

} // namespace ps2_stubs
