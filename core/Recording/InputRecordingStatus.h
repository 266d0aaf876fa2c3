#pragma once
// What the on-screen overlay shows of an active recording: three texts and whether it records. The GS
// thread owns it; the recording hands it a new copy.

#include <string>

struct InputRecordingStatusOverlay {
    std::string active_text;
    std::string frame_text;
    std::string undo_text;
    bool recording = false;
};

// On the GS thread (or wherever the status is handed while no GS thread runs).
InputRecordingStatusOverlay& GetInputRecordingStatusOverlay();
