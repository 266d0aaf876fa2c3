// The MPEG records: creating, resetting and deleting them, their callbacks, elementary video fed by the
// game, and the small questions about their state.
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/mpeg/mpeg_library.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Bytes kept at the front of the work area. The last word written there, at 0x114, ends exactly at
// this size, and the data area follows.
constexpr uint32_t kWorkHeader = 0x118;
// The result for threads still waiting on a deleted record. It must stay negative: a waiting
// sceMpegGetPicture asks again on zero or more, and that would create the state anew.
constexpr int32_t kDeleted = -425;

uint32_t record_of(const R5900Context& ctx) {
    return arg_u32(ctx, 0);
}

} // namespace

MpegLibrary& mpeg_library() {
    static MpegLibrary library;
    return library;
}

// An unknown record is not an error: it gets a default state, so even a plain query can add an
// entry to the map.
MpegState& MpegLibrary::stateFor(uint32_t record) {
    auto it = decoder_states.find(record);
    if (it != decoder_states.end()) return it->second;
    return freshState(record);
}

// Assigns over the map entry in place. References to this record's state stay valid but see the
// new values, and the old decoder and queued pictures are destroyed.
MpegState& MpegLibrary::freshState(uint32_t record) {
    MpegState& s = decoder_states[record];
    s = MpegState{};
    s.generation = stream_generation;
    return s;
}

MpegState& MpegLibrary::restartState(uint32_t record) {
    MpegState& old = stateFor(record);
    // These are copied out first because freshState overwrites the very object that old refers to.
    const int32_t width = old.width, height = old.height, mode = old.decode_mode;
    const uint32_t image = old.image_buffer;
    MpegState& s = freshState(record);
    s.width = width;
    s.height = height;
    s.decode_mode = mode;
    s.image_buffer = image;
    return s;
}

// The 1 here matches the one sceMpegGetPicture passes when it blocks on the record; the two must
// agree for the wake to reach it. Without a runtime or scheduler this does nothing.
void mpeg_wake(PS2Runtime* runtime, uint32_t record, int32_t result) {
    if (EeScheduler* s = runtime ? runtime->eeScheduler() : nullptr) s->wakeWaiters(1, record, result);
}

// Goes further than sceMpegInit, which leaves the stream generation, the byte counts and the end
// flags as they are.
void mpeg_reset_all() {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.next_callback_id = 1;
    l.stream_generation = l.stream_bytes_read = l.stream_bytes_consumed = 0;
    l.stream_end_reached = l.final_flush_done = false;
    l.decoder_states.clear();
    l.callback_registry.clear();
}

// Bytes are split out by shifts, so the guest sees little-endian order on any host: 0x11223344 is
// stored as 44 33 22 11.
void mpeg_put32(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint32_t value) {
    const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    write_guest_bytes(rdram, runtime, address, b, 4);
}

// Two separate word writes, low word first.
void mpeg_put64(uint8_t* rdram, PS2Runtime* runtime, uint32_t address, uint64_t value) {
    mpeg_put32(rdram, runtime, address, static_cast<uint32_t>(value));
    mpeg_put32(rdram, runtime, address + 4, static_cast<uint32_t>(value >> 32));
}

uint32_t mpeg_stack_word(uint8_t* rdram, const R5900Context& ctx) {
    if (!rdram) return 0;
    const uint32_t at = gpr_u32(ctx, kSp) + 16;
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; ++i)
        v |= uint32_t{rdram[(at + i) & 0x1FFFFFF]} << (8 * i);
    return v;
}

void sceMpegInit(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        l.callback_registry.clear();
        l.decoder_states.clear();
        l.next_callback_id = 1;
    }
    set_result(*ctx, 0);
}

// Answers the address of the data area, or 0 when the work area is too small. For work 0x100001
// and size 0x200, aligned is 0x100004, avail is 0x1FD, the data starts at 0x10011C and 0xE5 bytes
// remain for it.
void sceMpegCreate(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = record_of(*ctx), work = arg_u32(*ctx, 1), size = arg_u32(*ctx, 2);
    const uint32_t aligned = (work + 3) & ~3u;
    // Signed 64-bit arithmetic lets a tiny size go negative and fail the test below instead of
    // wrapping to a huge value.
    const int64_t avail = int64_t{work} + size - aligned;
    if (avail < kWorkHeader) return set_result(*ctx, 0);
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        // Creating a record again discards its decoding state but keeps its registered callbacks.
        l.freshState(record);
    }
    const uint32_t data = aligned + kWorkHeader;
    auto put = [&](uint32_t offset, uint32_t v) { mpeg_put32(rdram, runtime, aligned + offset, v); };
    if (rdram) {
        // This link from the record to its work area is what sceMpegReset and sceMpegGetPicture
        // follow later.
        mpeg_put32(rdram, runtime, record + 0x40, aligned);
        put(0x108, data);
        put(0x10C, static_cast<uint32_t>(avail - kWorkHeader));
        put(0x110, data);
        put(0x114, data);
    }
    // With no runtime there is no guest allocator, so an address relative to the work area is
    // used.
    const uint32_t block = runtime ? runtime->guestMalloc(1536, 8) : aligned + 0x200;
    if (rdram) {
        put(0x44, block);
        for (uint32_t offset : {0x00u, 0x04u, 0x08u})
            mpeg_put32(rdram, runtime, record + offset, 0);
        mpeg_put64(rdram, runtime, record + 0x10, ~0ull);
        mpeg_put64(rdram, runtime, record + 0x18, ~0ull);
        mpeg_put64(rdram, runtime, record + 0x20, 0);
        mpeg_put64(rdram, runtime, record + 0x28, ~0ull);
        mpeg_put64(rdram, runtime, record + 0x30, ~0ull);
        mpeg_put64(rdram, runtime, record + 0x38, 0);
        for (uint32_t offset : {0x0Cu, 0x14u, 0x2Cu, 0x34u, 0x3Cu, 0x48u, 0x70u, 0x90u, 0xACu})
            put(offset, 0);
        put(0x1C, 0x1209F8);
        put(0x24, 0x120A08);
        mpeg_put64(rdram, runtime, aligned + 0x78, 0);
        mpeg_put64(rdram, runtime, aligned + 0x88, 0);
        for (uint32_t offset : {0x80u, 0x94u, 0x98u, 0x9Cu})
            put(offset, 0xFFFFFFFFu);
        put(0xB0, 1);
        for (uint32_t offset = 0xB4; offset <= 0xE8; offset += 4)
            put(offset, 0);
        mpeg_put64(rdram, runtime, aligned + 0xF0, ~0ull);
        for (uint32_t offset : {0xF8u, 0xFCu, 0x100u, 0x104u})
            put(offset, 0);
        uint32_t start = 0;
        read_guest_u32(rdram, runtime, aligned + 0x110, start);
        put(0x114, start);
    }
    set_result(*ctx, static_cast<int32_t>(data));
}

// The state and callbacks are erased before the wake, and the mutex is released by then. Deleting
// an unknown record also answers 0.
void sceMpegDelete(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = record_of(*ctx);
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        l.callback_registry.erase(record);
        l.decoder_states.erase(record);
    }
    mpeg_wake(runtime, record, kDeleted);
    set_result(*ctx, 0);
}

void sceMpegReset(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = record_of(*ctx);
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        MpegState& old = l.stateFor(record);
        // Read before restartState, which resets the same object. Carrying both values over lets a
        // finished stream still satisfy sceMpegIsEnd after a reset.
        const bool finished = old.finished;
        const uint64_t generation = old.generation;
        MpegState& s = l.restartState(record);
        if (finished) {
            s.has_data = s.finished = true;
            s.generation = generation;
        }
    }
    uint32_t work = 0;
    if (!rdram) return;
    read_guest_u32(rdram, runtime, record + 0x40, work);
    // A zero link means there is no work area to update, so only the host state is reset.
    if (work == 0) return;
    for (uint32_t offset : {0u, 4u, 8u}) {
        mpeg_put32(rdram, runtime, record + offset, 0);
        mpeg_put32(rdram, runtime, work + offset, 0);
    }
    mpeg_put32(rdram, runtime, work + 0x80, 0xFFFFFFFFu);
    mpeg_put32(rdram, runtime, work + 0xAC, 0);
}

// Registrations are appended and never replace an earlier one of the same type. The answer is the
// new id, counted across all records.
void sceMpegAddCallback(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    const uint32_t record = record_of(*ctx);
    l.stateFor(record);
    MpegRegisteredCallback c{arg_s32(*ctx, 1), 0, arg_u32(*ctx, 2), arg_u32(*ctx, 3), l.next_callback_id++, false};
    l.callbacksFor(record).push_back(c);
    set_result(*ctx, c.id);
}

void sceMpegAddStrCallback(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    const uint32_t record = record_of(*ctx);
    l.stateFor(record);
    // The data word is the fifth argument. When its register holds zero, the word at sp + 16 is
    // taken instead.
    const uint32_t data = arg_u32(*ctx, 4) != 0 ? arg_u32(*ctx, 4) : mpeg_stack_word(rdram, *ctx);
    l.callbacksFor(record).push_back(
        {arg_s32(*ctx, 1), arg_s32(*ctx, 2), arg_u32(*ctx, 3), data, l.next_callback_id++, true});
    // Unlike sceMpegAddCallback this answers 0, although the registration uses up an id as well.
    set_result(*ctx, 0);
}

// Feeds guest memory in contiguous pieces and answers the bytes taken. With 3000 bytes of room at
// the address, a 5000-byte request becomes pieces of 3000 and 2000. An address that can't be
// resolved ends the loop early with a smaller count.
void sceMpegAddBs(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = record_of(*ctx);
    uint32_t address = arg_u32(*ctx, 1), left = arg_u32(*ctx, 2), fed = 0;
    bool wake = false;
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        MpegState& s = l.stateFor(record);
        const size_t before = s.picture_queue.size();
        while (left > 0 && rdram) {
            const uint32_t room = guest_room(rdram, address);
            const uint8_t* p = room ? guest_byte_pointer(rdram, address) : nullptr;
            if (!p) break;
            const uint32_t piece = std::min(room, left);
            mpeg_feed(l, s, p, piece, -1, -1);
            fed += piece;
            left -= piece;
            address += piece;
        }
        // Tests for a different size, not a larger one, because a new sequence header can clear
        // the queue while feeding. A finished state wakes too, since sceMpegGetPicture then
        // returns even without a picture.
        wake = s.picture_queue.size() != before || s.finished;
    }
    // The wake comes after the lock's scope: a woken sceMpegGetPicture takes the same
    // non-recursive mutex.
    if (wake) mpeg_wake(runtime, record);
    set_result(*ctx, static_cast<int32_t>(fed));
}

// Moves the pictures the decoder still holds into the queue, without marking the stream finished.
void sceMpegFlush(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = record_of(*ctx);
    bool wake = false;
    {
        MpegLibrary& l = mpeg_library();
        std::lock_guard<std::mutex> lock(l.mutex);
        MpegState& s = l.stateFor(record);
        const size_t before = s.picture_queue.size();
        mpeg_flush_decoder(s);
        wake = s.picture_queue.size() != before || s.finished;
    }
    if (wake) mpeg_wake(runtime, record);
    set_result(*ctx, 0);
}

void sceMpegIsEnd(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    const MpegState& s = l.stateFor(record_of(*ctx));
    // The last picture must also have had its full time on screen: with next_due at 10 vblanks
    // this turns true at count 10.
    const bool shown = s.next_due == kNoTime || !scheduler || scheduler->vblankCount() * kVblank >= s.next_due;
    // The generation test keeps a state left from an earlier stream from reporting the end of the
    // current one.
    const bool end = l.final_flush_done && s.generation == l.stream_generation && s.finished &&
                     s.picture_queue.empty() && shown;
    set_result(*ctx, end ? 1 : 0);
}

// Looks at the queue of decoded pictures only; frames still inside the decoder don't count.
void sceMpegIsRefBuffEmpty(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    set_result(*ctx, l.stateFor(record_of(*ctx)).picture_queue.empty() ? 1 : 0);
}

void sceMpegSetDecodeMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    // Stored without a range check, and kept across sceMpegReset by restartState.
    l.stateFor(record_of(*ctx)).decode_mode = arg_s32(*ctx, 1);
    set_result(*ctx, 0);
}

void sceMpegGetDecodeMode(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    set_result(*ctx, l.stateFor(record_of(*ctx)).decode_mode);
}

void sceMpegSetImageBuff(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    // Kept across a reset as well. sceMpegGetPicture writes to the address in its own argument,
    // not to this one.
    l.stateFor(record_of(*ctx)).image_buffer = arg_u32(*ctx, 1);
    set_result(*ctx, 0);
}

// A new state answers 320. sceMpegGetPicture updates the size when it takes a picture, so the size
// of one still queued is not reported yet.
void sceMpegDispWidth(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    set_result(*ctx, l.stateFor(record_of(*ctx)).width);
}

void sceMpegDispHeight(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    set_result(*ctx, l.stateFor(record_of(*ctx)).height);
}

} // namespace ps2_stubs
