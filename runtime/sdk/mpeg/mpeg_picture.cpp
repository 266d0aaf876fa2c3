// sceMpegGetPicture: takes bytes the game sent to the IPU, releases the next picture at the stream's frame
// rate against the vblank count (pts clock or one picture period after the last), and writes it into the
// guest image buffer. A call before its picture is ready blocks the guest thread until it is.
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/mpeg/mpeg_library.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/guest_frame.h"

#include <algorithm>
#include <cstring>
#include <optional>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Small pieces let the read loop stop soon after a picture appears, leaving later input in the
// chain.
constexpr uint32_t kIpuPiece = 2048;
constexpr uint8_t kNodataContinuation = 7;
constexpr int64_t kPtsWrap = int64_t{1} << 33;

// A copy made under the mutex, so guest memory can be written after the lock is released.
struct Delivery {
    int32_t width, height;
    uint32_t frame_count;
    std::optional<MpegPicture> picture;
};

// The signed distance in 90 kHz ticks, the time stamps wrapping at 2^33.
int64_t pts_delta(int64_t pts, int64_t base) {
    // With base 2^33 - 200 and pts 100 the masked difference is 300; swapped, it becomes -300.
    int64_t d = (pts - base) & (kPtsWrap - 1);
    if (d >= kPtsWrap / 2) d -= kPtsWrap;
    return d;
}

// One vblank is 1501.5 ticks of the 90 kHz clock.
uint64_t pts_offset(int64_t delta) {
    // Ticks / 1501.5 in 32.32 is ticks x 2^33 / 3003, and 1501 rounds to nearest: 3003 ticks give
    // 2 vblanks. The product can pass 64 bits. Only the magnitude is returned; the caller applies
    // the sign.
    const unsigned __int128 ticks = static_cast<unsigned __int128>(delta < 0 ? -delta : delta);
    const unsigned __int128 one = 1;
    return static_cast<uint64_t>((ticks * (one << 33) + 1501) / 3003);
}

// The game's no-data callback, first of the record's kind-1 registrations.
std::optional<MpegRegisteredCallback> nodata_callback(MpegLibrary& l, uint32_t record, PS2Runtime* runtime) {
    // Registrations whose function is zero or unknown to the kernel host are passed over, so a
    // later usable one can be chosen.
    for (const MpegRegisteredCallback& c : l.callbacksFor(record))
        if (!c.is_stream && c.type == 1 && c.function != 0 && kernel_host(runtime).functionExists(c.function))
            return c;
    return std::nullopt;
}

void write_black(uint8_t* rdram, PS2Runtime* runtime, uint32_t image, int32_t width, int32_t height) {
    const int32_t w = width == 0 ? 320 : width, h = height == 0 ? 240 : height;
    mpeg_write_picture(rdram, runtime, image, w, h, nullptr);
}

} // namespace

void mpeg_write_picture(uint8_t* rdram, PS2Runtime* runtime, uint32_t image, int32_t width, int32_t height,
                        const uint8_t* rgba) {
    // Both sizes round up to 16. At 320x240 there are 20 columns of 240 rows, and pixel (17, 2)
    // lands at (240 + 2) x 64 + 4 = 15492 bytes.
    const int32_t columns = (width + 15) / 16, rows = (height + 15) & ~15;
    uint8_t row[64];
    for (int32_t c = 0; c < columns; ++c)
        for (int32_t y = 0; y < rows; ++y) {
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t x = 16 * c + i;
                uint8_t* px = row + 4 * i;
                // Padding beyond the real size becomes black instead of reading outside the
                // source. A null source makes the whole picture black.
                if (rgba && x < width && y < height) {
                    std::memcpy(px, rgba + 4 * (size_t(y) * size_t(width) + size_t(x)), 3);
                } else {
                    px[0] = px[1] = px[2] = 0;
                }
                px[3] = 0x80;
            }
            const uint32_t at = image + static_cast<uint32_t>((c * rows + y) * 64);
            // A row in one contiguous span is copied directly; otherwise it goes through the
            // general guest write.
            if (uint8_t* out = guest_span(rdram, at, 64))
                std::memcpy(out, row, 64);
            else
                write_guest_bytes(rdram, runtime, at, row, 64);
        }
}

// Every resume after a wait runs this function again from the top, so a picture stays queued until
// it is really due and the state is looked up afresh.
void sceMpegGetPicture(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t record = arg_u32(*ctx, 0), image = arg_u32(*ctx, 1), count = arg_u32(*ctx, 2);
    EeScheduler* scheduler = runtime ? runtime->eeScheduler() : nullptr;
    MpegLibrary& l = mpeg_library();
    std::unique_lock<std::mutex> lock(l.mutex);
    MpegState& s = l.stateFor(record);
    if (runtime) {
        std::vector<uint8_t> bytes;
        while (s.picture_queue.empty() && !s.finished) {
            bytes.clear();
            const uint32_t n = runtime->memory().readToIpuChain(bytes, kIpuPiece);
            if (n == 0) break;
            s.ipu_bytes_taken += n;
            mpeg_feed(l, s, bytes.data(), bytes.size(), -1, -1);
        }
    }
    bool dry = false;
    std::optional<MpegRegisteredCallback> nodata;
    if (s.picture_queue.empty() && s.ipu_bytes_taken != 0 && runtime && !runtime->memory().ipuInputPending()) {
        // Running dry is decided in two steps. If 4096 bytes gave no picture, the first pass notes
        // 4096 and looks for the no-data callback. A retry that still counts 4096 sets dry and
        // returns without a picture instead of asking forever. Records never fed from the IPU skip
        // this.
        if (s.ipu_bytes_taken == s.ipu_bytes_at_nodata) {
            dry = true;
        } else {
            s.ipu_bytes_at_nodata = s.ipu_bytes_taken;
            nodata = nodata_callback(l, record, runtime);
        }
    }
    const bool deliver = !s.picture_queue.empty() || dry || l.final_flush_done || s.finished;
    // Without a scheduler nothing can wait: a call with nothing to deliver only answers 0, and pictures
    // go out at once.
    if (!deliver) {
        // The mutex is released before blocking, so other calls can feed this record. The code
        // further down relies on control not coming back here from the blocking calls.
        lock.unlock();
        if (!scheduler) return set_result(*ctx, 0);
        scheduler->ensureCurrentThread(ctx, rdram);
        if (nodata) {
            // The callback runs first on this thread; the call is asked again when it returns.
            EeContinuation c;
            c.kind = kNodataContinuation;
            c.context = *ctx;
            set_gpr_s32(c.context, kA0, static_cast<int32_t>(record));
            set_gpr_s32(c.context, kA1, 0);
            set_gpr_s32(c.context, kA2, static_cast<int32_t>(nodata->data));
            set_gpr_s32(c.context, kA3, 0);
            set_gpr_s32(c.context, kSp, 0);
            set_gpr_s32(c.context, kRa, 0);
            set_pc(c.context, nodata->function);
            c.callable = [rdram, runtime](R5900Context& resumed) { sceMpegGetPicture(rdram, &resumed, runtime); };
            scheduler->suspendWithContinuation(std::move(c));
        }
        scheduler->blockOnHostObject(EeWaitKind::HostObjectAlt, 1, record, [rdram, runtime](R5900Context& woken) {
            // A negative result, as sceMpegDelete sends, ends the call without touching the record
            // again.
            if (static_cast<int32_t>(gpr_u32(woken, kV0)) >= 0) sceMpegGetPicture(rdram, &woken, runtime);
        });
    }

    Delivery d{s.width, s.height, s.frame_index, std::nullopt};
    if (!s.picture_queue.empty()) {
        const MpegPicture& p = s.picture_queue.front();
        const uint64_t now = scheduler ? scheduler->vblankCount() * kVblank : 0;
        const uint64_t period = s.picture_period ? s.picture_period : 2 * kVblank;
        // The picture lasts repeat + 2 half periods: with a period of 2 vblanks, repeat 0 gives 2
        // and repeat 1 gives 3.
        const uint64_t duration = std::max((period * uint64_t(p.repeat + 2) + 1) / 2, kVblank);
        uint64_t at = now;
        // Without a time stamp the picture is due when the previous one ends. The first stamped
        // picture is due now and anchors the clock, and later stamps are measured from that
        // anchor.
        if (p.pts < 0) {
            if (s.next_due == kNoTime)
                s.next_due = now;
            else
                at = s.next_due;
        } else if (s.base_pts < 0) {
            s.base_pts = p.pts;
            s.base_time = now;
        } else {
            const int64_t delta = pts_delta(p.pts, s.base_pts);
            const uint64_t offset = pts_offset(delta);
            at = delta >= 0 ? s.base_time + offset : (s.base_time > offset ? s.base_time - offset : 0);
        }
        // A picture late by its whole duration restarts from now, and the pts clock shifts along
        // so that later ones don't rush. Due at 10 with duration 2, a call at 13 moves the base by
        // 3; a call at 11 keeps 10, and the next picture catches up.
        if (at < now && now - at >= duration) {
            if (p.pts >= 0) s.base_time += now - at;
            at = now;
        } else if (at > now && scheduler) {
            lock.unlock();
            scheduler->ensureCurrentThread(ctx, rdram);
            // Rounds up to a whole vblank: 10.5 becomes 11. As at is above now, target is at least
            // 1 and the subtraction can't wrap.
            const uint64_t target = (at + kVblank - 1) / kVblank;
            scheduler->blockOnHostEvent(target - 1, -1, [rdram, runtime](R5900Context& woken) {
                if (static_cast<int32_t>(gpr_u32(woken, kV0)) >= 0) sceMpegGetPicture(rdram, &woken, runtime);
            });
        }
        d.picture = std::move(s.picture_queue.front());
        s.picture_queue.pop_front();
        s.width = d.width = d.picture->width;
        s.height = d.height = d.picture->height;
        d.frame_count = s.frame_index++;
        // Counted from the due time, not from now, so small delays don't add up.
        s.next_due = at + duration;
    }
    // Read after the increment above, so it holds only while no picture has been taken since the
    // state was made or reset.
    const bool first = s.frame_index == 0;
    lock.unlock();

    if (rdram) {
        mpeg_put32(rdram, runtime, record + 0x00, static_cast<uint32_t>(d.width));
        mpeg_put32(rdram, runtime, record + 0x04, static_cast<uint32_t>(d.height));
        mpeg_put32(rdram, runtime, record + 0x08, d.frame_count);
        uint32_t work = 0;
        read_guest_u32(rdram, runtime, record + 0x40, work);
        if (work && guest_byte_pointer(rdram, work)) {
            mpeg_put32(rdram, runtime, work + 0xB0, 1);
            // Replaces the top four address bits with 2: 0x00123400 becomes 0x20123400.
            mpeg_put32(rdram, runtime, work + 0xD8, (image & 0x0FFFFFFFu) | 0x20000000u);
            mpeg_put32(rdram, runtime, work + 0xE4, count);
            mpeg_put64(rdram, runtime, work + 0xDC, 0);
        }
        // With no picture, the buffer is painted black only before the first one; afterwards it
        // keeps what it last showed.
        if (d.picture && d.width > 0 && d.height > 0 && !d.picture->rgba.empty() && image != 0)
            mpeg_write_picture(rdram, runtime, image, d.width, d.height, d.picture->rgba.data());
        else if (!d.picture && first && image != 0)
            write_black(rdram, runtime, image, d.width, d.height);
    }
    set_result(*ctx, 0);
}

} // namespace ps2_stubs
