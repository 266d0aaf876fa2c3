// What CD streaming tells the MPEG library, and the demultiplexing calls: program-stream bytes go into the
// record's buffer, its packets to the decoder and to the game's stream callbacks, which run as nested
// guest calls after the handler; once the stream has ended and all it read was taken, every state is
// drained and finished.
#include "runtime/sdk/mpeg/mpeg_stream_events.h"

#include "runtime/sdk/mpeg/mpeg_demux.h"
#include "runtime/sdk/mpeg/mpeg_handlers.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Until the final flush, a demux call that finds more than this many pictures queued takes no
// bytes and answers 0. With 7 waiting a call still goes through; with 8 the game has to offer the
// same bytes again later.
constexpr size_t kHoldBackPictures = 7;
constexpr uint8_t kStreamCallbackContinuation = 8;

// The bytes of [address, address + count) in pieces ending at the end of RDRAM; stops where none maps.
uint32_t demux_add(MpegLibrary& l, uint8_t* rdram, uint32_t record, MpegState*& state, uint32_t address,
                   uint32_t count, std::vector<MpegStreamCallbackEvent>& events) {
    // Counts the bytes taken from the front of the range. A stop at unmapped memory therefore
    // leaves a partial count that the caller can report to the game as consumed.
    uint32_t handled = 0;
    while (handled < count && rdram) {
        const uint32_t at = address + handled;
        const uint32_t room = guest_room(rdram, at);
        const uint8_t* p = room ? guest_byte_pointer(rdram, at) : nullptr;
        if (!p) break;
        const uint32_t piece = std::min({room, count - handled, kGuestRangeLimit});
        MpegState* s = state;
        // Data left from an earlier stream generation must not run into the new stream's bytes, so
        // such a state is replaced before anything is appended.
        if (s->has_data && s->generation != l.stream_generation) s = &l.freshState(record);
        if (s->finished) {
            // A state already finished in this generation swallows the bytes: they count as
            // handled but are neither buffered nor decoded, so the game can run its stream to the
            // end.
            if (s->generation == l.stream_generation) {
                s->has_data = true;
                handled += piece;
                state = s;
                continue;
            }
            s = &l.freshState(record);
        }
        // The generation is stamped only with the first data; from then on a differing number
        // marks the state as belonging to an older stream.
        if (!s->has_data) s->generation = l.stream_generation;
        s->has_data = true;
        s->demux_buffer.insert(s->demux_buffer.end(), p, p + piece);
        // One guest address is kept for each buffered byte, so both containers must grow together.
        // After a ring wrap, neighbouring bytes in the buffer can come from distant guest
        // addresses.
        for (uint32_t i = 0; i < piece; ++i)
            s->demux_addresses.push_back(at + i);
        mpeg_demux(l, record, *s, events, false);
        // The caller's pointer is passed by reference and has to follow a replacement, since demux
        // reads the picture queue through it afterwards.
        state = s;
        handled += piece;
    }
    return handled;
}

// Builds one guest call per event and registered callback, in event order. A callback without a
// known function, or one whose block cannot be allocated, is skipped without affecting the others.
std::vector<EeContinuation> stream_callbacks(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime,
                                             const std::vector<MpegStreamCallbackEvent>& events) {
    std::vector<EeContinuation> calls;
    if (!runtime || !ctx || !rdram) return calls;
    for (const MpegStreamCallbackEvent& e : events)
        for (const MpegRegisteredCallback& r : e.callbacks) {
            if (r.function == 0 || !kernel_host(runtime).functionExists(r.function)) continue;
            // The callback's argument block must outlive the handler, so it lives in guest memory
            // and belongs to the continuation: its callable frees it, or demux does when nothing
            // can be scheduled.
            const uint32_t block = runtime->guestMalloc(32, 16);
            if (block == 0) continue;
            if (!guest_span(rdram, block, 32)) {
                runtime->guestFree(block);
                continue;
            }
            mpeg_put32(rdram, runtime, block, static_cast<uint32_t>(e.type));
            mpeg_put32(rdram, runtime, block + 4, 0);
            mpeg_put32(rdram, runtime, block + 8, e.address);
            mpeg_put32(rdram, runtime, block + 12, static_cast<uint32_t>(e.length));
            mpeg_put64(rdram, runtime, block + 16, static_cast<uint64_t>(e.pts));
            mpeg_put64(rdram, runtime, block + 24, static_cast<uint64_t>(e.dts));
            EeContinuation c;
            c.kind = kStreamCallbackContinuation;
            // Starts from a copy of the handler's registers, so whatever is not set below, such as
            // the global pointer, carries over into the callback.
            c.context = *ctx;
            set_gpr_s32(c.context, kA0, static_cast<int32_t>(e.record));
            set_gpr_s32(c.context, kA1, static_cast<int32_t>(block));
            set_gpr_s32(c.context, kA2, static_cast<int32_t>(r.data));
            set_gpr_s32(c.context, kA3, 0);
            set_gpr_s32(c.context, kSp, 0);
            set_gpr_s32(c.context, kRa, 0);
            set_pc(c.context, r.function);
            c.callable = [runtime, block](R5900Context&) { runtime->guestFree(block); };
            calls.push_back(std::move(c));
        }
    return calls;
}

void demux(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, bool ring) {
    const uint32_t record = arg_u32(*ctx, 0), buffer = arg_u32(*ctx, 1), size = arg_u32(*ctx, 2);
    MpegLibrary& l = mpeg_library();
    std::vector<MpegStreamCallbackEvent> events;
    std::vector<uint32_t> finished;
    bool drained = false, changed = false;
    uint32_t consumed = 0;
    {
        // The lock covers the library's state only. Events and records are collected in local
        // vectors, so waking and guest callbacks happen after it is released.
        std::lock_guard<std::mutex> lock(l.mutex);
        MpegState* s = &l.stateFor(record);
        const size_t before = s->picture_queue.size();
        if (!l.final_flush_done && before > kHoldBackPictures) return set_result(*ctx, 0);
        const uint32_t start = ring ? arg_u32(*ctx, 3) : 0;
        const uint32_t ringSize = !ring ? 0 : (arg_u32(*ctx, 4) != 0 ? arg_u32(*ctx, 4) : mpeg_stack_word(rdram, *ctx));
        // Only the low 25 bits of the distance count, so an alias of the ring address gives the
        // same offset: start 0x00100000 and buffer 0x20100800 give 0x800.
        const uint32_t offset = (buffer - start) & 0x1FFFFFF;
        if (ring && start != 0 && ringSize >= 1 && ringSize <= 0x2000000 && offset < ringSize) {
            // With a ring of 0x8000 bytes, offset 0x7000 and size 0x2000, this takes 0x1000 bytes
            // up to the ring's end and then 0x1000 from its start. The second part is tried only
            // if the first was taken whole, so the count has no gap.
            const uint32_t first = std::min(ringSize - offset, size);
            consumed = demux_add(l, rdram, record, s, buffer, first, events);
            if (first < size && consumed == first)
                consumed += demux_add(l, rdram, record, s, start, size - first, events);
        } else {
            consumed = demux_add(l, rdram, record, s, buffer, size, events);
        }
        l.stream_bytes_consumed += consumed;
        if (l.stream_end_reached && l.stream_bytes_consumed >= l.stream_bytes_read) {
            finished.push_back(record);
            mpeg_finish_all(l, finished);
            drained = true;
        }
        changed = s->picture_queue.size() != before;
    }
    if (drained) {
        for (uint32_t r : finished)
            mpeg_wake(runtime, r);
    } else if (changed) {
        mpeg_wake(runtime, record);
    }
    // Set before the thread is suspended, and before the callback contexts are copied from this
    // one.
    set_result(*ctx, static_cast<int32_t>(consumed));
    std::vector<EeContinuation> calls = stream_callbacks(rdram, ctx, runtime, events);
    EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
    if (calls.empty() || !scheduler) {
        // Without a scheduler no callable will run, so the blocks are freed here, found again
        // through the a1 of each prepared context.
        for (const EeContinuation& c : calls)
            runtime->guestFree(gpr_u32(c.context, kA1));
        return;
    }
    scheduler->ensureCurrentThread(ctx, rdram);
    scheduler->suspendWithContinuations(std::move(calls));
}

} // namespace

void sceMpegDemuxPss(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    demux(rdram, ctx, runtime, false);
}

void sceMpegDemuxPssRing(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    demux(rdram, ctx, runtime, true);
}

void mpeg_stream_restart(PS2Runtime*) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    ++l.stream_generation;
    l.stream_bytes_read = l.stream_bytes_consumed = 0;
    l.stream_end_reached = l.final_flush_done = false;
    // The record numbers are copied first, so the loop does not iterate over the state map while
    // restartState works on it.
    std::vector<uint32_t> records;
    for (const auto& [record, s] : l.decoder_states)
        records.push_back(record);
    for (uint32_t record : records)
        l.restartState(record);
}

// Adds to the total that demux compares with the bytes consumed. The end flag is only ever set
// here; a later call with ended false leaves it set until a restart.
void mpeg_note_stream_read(uint32_t bytes, bool ended) {
    MpegLibrary& l = mpeg_library();
    std::lock_guard<std::mutex> lock(l.mutex);
    l.stream_bytes_read += bytes;
    if (ended) l.stream_end_reached = true;
}

// Finishes the states at once, without comparing bytes read and consumed as demux does. Without a
// runtime they are still finished, but nobody is woken.
void mpeg_stream_finished(PS2Runtime* runtime) {
    MpegLibrary& l = mpeg_library();
    std::vector<uint32_t> records;
    {
        std::lock_guard<std::mutex> lock(l.mutex);
        mpeg_finish_all(l, records);
    }
    if (runtime)
        for (uint32_t r : records)
            mpeg_wake(runtime, r);
}

} // namespace ps2_stubs
