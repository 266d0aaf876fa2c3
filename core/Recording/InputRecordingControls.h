#pragma once
// The mode of input recording (record or replay) and the mode changes deferred to the next frame of an
// active recording.

#include "common/Types.h"

#include <functional>

namespace InputRecordingControls {

enum class Mode : u32 {
    Recording = 0,
    Replaying = 1,
};

// Deferred while the VM is not paused, at once (with the frame presented again) otherwise.
void setRecordMode(bool defer = true);
void setReplayMode(bool defer = true);
void toggleMode();
bool isRecording();
bool isReplaying();
// Runs the deferred changes in order; when there were any, the frame is presented again.
void runQueuedActions();
// Back to the program's start: replay mode, nothing queued.
void reset();

} // namespace InputRecordingControls
