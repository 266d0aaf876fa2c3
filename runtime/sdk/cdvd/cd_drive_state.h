// The drive state the CD calls share: where the next read goes, the end of the current file, readiness.
#pragma once

#include <cstdint>

class PS2Runtime;

namespace ps2_stubs {

struct CdDriveState {
    uint32_t readPosition = 0;
    uint32_t windowEnd = 0xFFFFFFFFu; // no end
    bool driveReady = false;
};

CdDriveState& cd_drive_state();

// The stream back to its start values: not started, a ring of 64 sectors in 4 banks, 2700 sectors per second.
void cd_stream_reset();
// The read position moves to `lbn` and the ring empties; the window becomes the file holding `lbn`.
void cdStreamSeek(uint32_t lbn, PS2Runtime* runtime);

} // namespace ps2_stubs
