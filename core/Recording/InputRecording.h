#pragma once
// Input recording: the pad states of ports 1 and 2 (slot A) tied to emulated frames, written into the
// recording file while recording and put back into the pads while replaying, following save-state loads
// and resets.

#include "core/Recording/RecordingFile.h"

#include "common/Types.h"

#include <string>

class Error;

namespace InputRecording {

enum class StartType : u32 {
    PowerOn = 0,
    SaveState = 1,
};

// What the recording reads of the machine around it, which ranks above it: the emulated frame count and
// the VM's pause.
struct Machine {
    const u32* frame_counter = nullptr;
    void (*set_paused)(bool paused) = nullptr;
};
void SetMachine(const Machine& machine);

bool IsActive();

// The per-frame steps, in the order the VM manager runs them while recording tools are on: the first four
// only for an active recording, the pad exchange always.
void runQueuedActions();
void advanceFrame();
void checkReplayEnd();
void exchangePadData();

void onStateLoaded();
void onVMReset();
void stop();
// Publishes the status texts to the GS thread.
void InformGSThread();

// Nothing in the system starts a recording or a replay; tests do through this. A new file is created for
// recording from the first frame, an existing one is opened in the mode the controls hold. A save-state
// start takes its first frame from the first state loaded.
bool Open(const std::string& path, bool create, StartType start_type, Error* error);

// Read by tests and the status texts.
const RecordingFile& GetFile();
u32 GetFrameCounter();
u32 GetFrameTracker();
u32 GetStartFrame();

} // namespace InputRecording
