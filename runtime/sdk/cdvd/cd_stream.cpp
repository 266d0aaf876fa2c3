// CD streaming: the data comes from the virtual disc when it is taken; what is simulated is the drive's
// timing, a count of sectors produced into the game's ring, advanced lazily from the vblank count.
#include "runtime/sdk/cdvd/cd_drive_state.h"
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "runtime/sdk/cdvd/cd_handlers.h"
#include "runtime/sdk/cdvd/cd_stream_clock.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/memory/guest_memory.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"

#include <algorithm>
#include <cstring>
#include <iostream>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

constexpr uint32_t kNoEnd = kCdNoEnd;

// The one stream of the process. `produced` minus `consumed` is what the simulated ring holds; no
// sector data is kept here.
CdStreamState stream;

// What a blocking read has to remember while its thread waits. It is passed by value, so it does
// not depend on the stack frame that started the read.
struct CdStReadContinuation {
    uint32_t requested;
    uint32_t buffer;
    uint32_t errorAddress;
    uint32_t accumulated;
};

// Without a runtime or scheduler the time stands at 0, so the clock never moves.
uint64_t now(PS2Runtime* runtime) {
    EeScheduler* s = runtime ? runtime->eeScheduler() : nullptr;
    return s ? s->vblankCount() : 0;
}

void cdStreamAdvance(PS2Runtime* runtime) {
    if (runtime) stream.advance(now(runtime), cd_drive_state());
}

uint32_t cdStreamAvailable(PS2Runtime* runtime) {
    cdStreamAdvance(runtime);
    return stream.buffered();
}

// Unlike cdStreamAvailable, this holds back an incomplete bank until the end of the file has been
// produced.
uint32_t deliverable(PS2Runtime* runtime) {
    cdStreamAdvance(runtime);
    return stream.deliverable(now(runtime), cd_drive_state());
}

void set_error_word(uint8_t* rdram, uint32_t address, uint32_t value) {
    if (uint8_t* p = guest_host_pointer(rdram, address, 4)) std::memcpy(p, &value, 4);
}

// Each pass clips the remaining request to the file's window, takes what the clock has released,
// and copies it; with nothing released it waits for a vblank. The guest gets the number of sectors
// copied so far, also when an error or the end of the file cuts the read short.
void continueCdStRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime, CdStReadContinuation c) {
    CdDriveState& drive = cd_drive_state();
    auto finish = [&] {
        set_error_word(rdram, c.errorAddress, 0);
        set_result(*ctx, static_cast<int32_t>(c.accumulated));
    };
    if (!stream.started || c.requested == 0) return finish();
    for (;;) {
        const uint32_t rest = c.requested - c.accumulated;
        uint32_t want = rest;
        if (drive.windowEnd != kNoEnd) {
            if (drive.readPosition >= drive.windowEnd) {
                mpeg_stream_finished(runtime);
                return finish();
            }
            want = std::min(rest, drive.windowEnd - drive.readPosition);
            if (want == 0) return finish();
        } else if (rest == 0) {
            return finish();
        }
        cdStreamAdvance(runtime);
        // Without a runtime there is no clock to wait for, so the whole clipped request is
        // granted.
        const uint32_t g = runtime ? deliverable(runtime) : want;
        if (g == 0) {
            // Waits for one bank, or less if less is wanted. With banks of 16, 40 wanted and 5
            // held, 11 more are needed. With 4 wanted and 6 held the bank is still incomplete, so
            // it asks for 1 more and checks again after waking.
            const uint32_t need = std::min(stream.bank(), want);
            const uint32_t have = cdStreamAvailable(runtime);
            const uint32_t more = need > have ? need - have : 1;
            const uint64_t target = stream.wakeVblank(now(runtime), more);
            EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
            if (!scheduler) return finish();
            // The captured copy carries the sectors already delivered, so the woken read goes on
            // from there. A negative result in the woken context ends the read without continuing
            // it.
            scheduler->blockOnHostEvent(target - 1, -1, [rdram, runtime, c](R5900Context& woken) {
                if (static_cast<int32_t>(gpr_u32(woken, kV0)) >= 0) continueCdStRead(rdram, &woken, runtime, c);
            });
        }
        // The target wraps within 32 MB of guest memory, and a chunk stops at the last whole
        // sector before the end. From 0x1FFF000 there is room for 2 sectors; the next pass then
        // starts at offset 0. A start less than 2048 bytes before the end leaves no room and
        // reports an error.
        const uint32_t off = (c.accumulated * kCdSectorBytes + c.buffer) & 0x1FFFFFFu;
        const uint32_t room = (0x2000000u - off) / kCdSectorBytes;
        const uint32_t chunk = std::min({room, g, want});
        if (chunk == 0) {
            cd_virtual_disc().setErrorFlag(true);
            set_error_word(rdram, c.errorAddress, 0xFFFFFFFFu);
            return set_result(*ctx, static_cast<int32_t>(c.accumulated));
        }
        CdVirtualDisc& disc = cd_virtual_disc();
        // A failed read leaves the position and counters alone; the guest still gets the count of
        // earlier chunks.
        if (!rdram || !disc.readCdSectors(drive.readPosition, chunk, rdram + off, uint64_t{chunk} * kCdSectorBytes)) {
            set_error_word(rdram, c.errorAddress, disc.errorFlag() ? 0xFFFFFFFFu : 0);
            return set_result(*ctx, static_cast<int32_t>(c.accumulated));
        }
        const uint32_t lbn = drive.readPosition;
        drive.readPosition += chunk;
        // No clock fills the ring without a runtime, so production is matched here to keep
        // `produced` from falling behind `consumed`.
        if (!runtime) stream.produced += chunk;
        // Has to move in step with `readPosition`: the clock adds `consumed` to the sectors left
        // in the window to find where production must stop.
        stream.consumed += chunk;
        c.accumulated += chunk;
        const bool ended = drive.windowEnd != kNoEnd && drive.readPosition >= drive.windowEnd;
        mpeg_note_stream_read(chunk * kCdSectorBytes, ended);
        // At most 32 lines per stream start; sceCdStStart clears the count.
        if (stream.readLineCount <= 31) {
            ++stream.readLineCount;
            std::cerr << "[sceCdStRead] requested=" << c.requested << " accumulated=" << c.accumulated
                      << " chunk=" << chunk << " buffered=" << (runtime ? deliverable(runtime) : 0) << std::hex
                      << " lbn=0x" << lbn << " end=0x" << drive.windowEnd << std::dec << std::endl;
        }
        if (ended || c.accumulated >= c.requested) return finish();
    }
}

} // namespace

void cd_stream_reset() {
    stream = CdStreamState{};
}

// A sector in the middle of a mapped file keeps that file's end; a sector outside the table gets
// no end. Taking the current vblank as the new start keeps time before the seek from producing
// sectors. `started` and `paused` stay as they are.
void cdStreamSeek(uint32_t lbn, PS2Runtime* runtime) {
    CdDriveState& drive = cd_drive_state();
    drive.readPosition = lbn;
    const auto file = cd_virtual_disc().findMappedFileAt(lbn);
    drive.windowEnd = file ? file->lbn + file->sectors : kNoEnd;
    stream.produced = stream.consumed = stream.fraction = 0;
    stream.lastVblank = now(runtime);
}

void sceCdSeek(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    cdStreamSeek(arg_u32(*ctx, 0), runtime);
    set_result(*ctx, 1);
}

// Sets the ring's shape and leaves the stream stopped. 64 sectors in 4 banks give banks of 16; 10
// in 3 give 3, rounded down. `iopBuffer` only has to be nonzero, since data goes straight to the
// buffer given to sceCdStRead.
void sceCdStInit(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t size = arg_u32(*ctx, 0), banks = arg_u32(*ctx, 1), iopBuffer = arg_u32(*ctx, 2);
    if (banks > size || size == 0 || banks == 0 || iopBuffer == 0) return set_result(*ctx, 0);
    stream.started = stream.paused = false;
    stream.bufferSectors = size;
    stream.bankCount = banks;
    stream.bankSectors = std::max(1u, size / banks);
    stream.produced = stream.consumed = stream.fraction = 0;
    stream.lastVblank = now(runtime);
    set_result(*ctx, 1);
}

void sceCdStStart(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    uint16_t rate = 2700;
    // The second mode byte picks the rate in sectors per second; other values, or a mode that
    // cannot be read, keep 2700.
    if (const uint8_t* mode = guest_host_pointer(rdram, arg_u32(*ctx, 1), 4)) {
        switch (mode[1]) {
        case 2: rate = 675; break;
        case 11: rate = 1080; break;
        case 3: rate = 1350; break;
        default: break;
        }
    }
    // The seek empties the ring and resets the clock before `started` lets it run.
    cdStreamSeek(arg_u32(*ctx, 0), runtime);
    stream.started = true;
    stream.paused = false;
    stream.rate = rate;
    stream.readLineCount = 0;
    mpeg_stream_restart(runtime);
    const CdDriveState& drive = cd_drive_state();
    std::cerr << std::hex << "[sceCdStStart] lbn=0x" << drive.readPosition << " endLbn=0x" << drive.windowEnd
              << std::dec << " rate=" << rate << " sectors/s buffer=" << stream.bufferSectors
              << " sectors bank=" << stream.bankSectors << " sectors" << std::endl;
    set_result(*ctx, 1);
}

// Mode 1 waits for the full count or the end of the file. Other modes ask only for what can be
// delivered now: with banks of 16 and 37 sectors held before the file's end, a request for 40
// becomes 32.
void sceCdStRead(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t count = arg_u32(*ctx, 0), buffer = arg_u32(*ctx, 1), mode = arg_u32(*ctx, 2);
    const uint32_t errorAddress = arg_u32(*ctx, 3);
    set_error_word(rdram, errorAddress, 0);
    if (count == 0 || !stream.started) return set_result(*ctx, 0);
    if (mode == 1) return continueCdStRead(rdram, ctx, runtime, {count, buffer, errorAddress, 0});
    const CdDriveState& drive = cd_drive_state();
    uint32_t want = count;
    if (drive.windowEnd != kNoEnd)
        want = drive.readPosition >= drive.windowEnd ? 0 : std::min(want, drive.windowEnd - drive.readPosition);
    const uint32_t n = runtime ? std::min(want, deliverable(runtime)) : want;
    if (n > 0) return continueCdStRead(rdram, ctx, runtime, {n, buffer, errorAddress, 0});
    // Nothing left in the file, as opposed to nothing ready yet, is passed on as the end of the
    // stream.
    if (drive.windowEnd != kNoEnd && drive.readPosition >= drive.windowEnd) mpeg_stream_finished(runtime);
    set_result(*ctx, 0);
}

void sceCdStStat(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t n = cdStreamAvailable(runtime);
    // Whole banks only, so 37 sectors in banks of 16 report 32, even at the end of the file where
    // a read would also hand out the rest.
    set_result(*ctx, static_cast<int32_t>(n - n % stream.bank()));
}

void sceCdStPause(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // Credits the time up to now first, because the clock ignores time while paused.
    cdStreamAdvance(runtime);
    stream.paused = true;
    set_result(*ctx, 1);
}

void sceCdStResume(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    stream.paused = false;
    // Restarts the clock from now, so the pause itself produces nothing; the ring keeps its
    // contents.
    stream.lastVblank = now(runtime);
    set_result(*ctx, 1);
}

void sceCdStStop(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    cdStreamAdvance(runtime);
    // Reads return 0 from here on. The counters remain until a seek, start or init clears them.
    stream.started = stream.paused = false;
    mpeg_stream_finished(runtime);
    set_result(*ctx, 1);
}

} // namespace ps2_stubs
