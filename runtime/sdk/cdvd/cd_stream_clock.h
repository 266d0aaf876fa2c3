// The simulated drive of CD streaming: sectors produced into the game's ring at the read mode's rate,
// counted from vblanks (one lasts 1001/60000 s), never past the ring's room or the end of the file.
#pragma once

#include "runtime/sdk/cdvd/cd_drive_state.h"

#include <algorithm>
#include <cstdint>

namespace ps2_stubs {

inline constexpr uint32_t kCdNoEnd = 0xFFFFFFFFu;

struct CdStreamState {
    bool started = false;
    bool paused = false;
    uint32_t bufferSectors = 64;
    uint32_t bankCount = 4;
    uint32_t bankSectors = 16;
    uint16_t rate = 2700;
    uint64_t produced = 0;
    uint64_t consumed = 0;
    uint64_t fraction = 0; // in 1/60000 sector-vblanks
    uint64_t lastVblank = 0;
    uint32_t readLineCount = 0;

    uint32_t buffered() const { return static_cast<uint32_t>(std::min<uint64_t>(produced - consumed, 0xFFFFFFFFu)); }
    uint32_t bank() const { return bankSectors ? bankSectors : 1; }

    // Brings `produced` up to the vblank count `now`.
    void advance(uint64_t now, const CdDriveState& drive);
    // What a read may take now: whole banks, unless the fill has reached the end of the file.
    uint32_t deliverable(uint64_t now, const CdDriveState& drive);
    // The vblank count at which `sectors` more will have been produced.
    uint64_t wakeVblank(uint64_t now, uint32_t sectors) const;
};

} // namespace ps2_stubs
