/*
 * Turns elapsed vblanks into sectors produced, limited by the free room in the ring and the end of
 * the file, and predicts when a given number more will be ready. Advancing the clock comes before
 * judging what can be delivered.
 */
#include "runtime/sdk/cdvd/cd_stream_clock.h"

namespace ps2_stubs {

namespace {

constexpr uint64_t kVblankUnits = 60000;

bool has_window(const CdDriveState& d) {
    return d.windowEnd != kCdNoEnd && d.windowEnd >= d.readPosition;
}

} // namespace

void CdStreamState::advance(uint64_t now, const CdDriveState& drive) {
    if (!started || paused || now <= lastVblank) return;
    const uint64_t elapsed = now - lastVblank;
    lastVblank = now;
    // At 2700 sectors per second one vblank adds 2702700 units: 45 sectors, with 2700 units
    // carried to the next call.
    const uint64_t acc = elapsed * rate * 1001 + fraction;
    fraction = acc % kVblankUnits;
    if (acc < kVblankUnits) return;
    const uint64_t made = acc / kVblankUnits;
    const uint64_t held = produced - consumed;
    uint64_t g = std::min<uint64_t>(made, held <= bufferSectors ? bufferSectors - held : 0);
    if (has_window(drive)) {
        // The total that production may reach: sectors already taken plus those left in the
        // window.
        const uint64_t reach = consumed + (drive.windowEnd - drive.readPosition);
        g = std::min<uint64_t>(g, reach > produced ? reach - produced : 0);
    }
    produced += g;
    if (g < made) fraction = 0; // the ring was full or the file ended
}

uint32_t CdStreamState::deliverable(uint64_t now, const CdDriveState& drive) {
    advance(now, drive);
    uint32_t d = buffered();
    const bool reachedEnd = has_window(drive) && produced >= consumed + (drive.windowEnd - drive.readPosition);
    // A last incomplete bank is released only once the file is fully produced, or its tail would
    // never come out.
    if (d > 0 && !reachedEnd) d -= d % bank();
    return d;
}

uint64_t CdStreamState::wakeVblank(uint64_t now, uint32_t sectors) const {
    if (sectors == 0 || rate == 0) return now;
    const uint64_t want = uint64_t{sectors} * kVblankUnits;
    const uint64_t need = want > fraction ? want - fraction : 0;
    const uint64_t per = uint64_t{rate} * 1001;
    // Rounded up, at least one vblank ahead: at rate 2700 with no fraction, 64 sectors take 2.
    return now + std::max<uint64_t>((need + per - 1) / per, 1);
}

} // namespace ps2_stubs
