/*
 * Keeps the one mode that decides between recording and replaying, and changes it at once or
 * through a queue. A change asked for while the VM runs waits as a closure until runQueuedActions
 * drains the queue; one asked for while paused, or with defer false, takes effect immediately.
 * Nothing here locks, so calls from different threads must not overlap.
 */
#include "core/Recording/InputRecordingControls.h"

#include "core/Recording/RecordingMessages.h"
#include "core/Input/VMStateMirror.h"

#include <deque>

namespace {

constexpr u32 kPaused = 3;

struct Controls {
    InputRecordingControls::Mode mode = InputRecordingControls::Mode::Replaying;
    std::deque<std::function<void()>> queue;
};
Controls& c() {
    static Controls v;
    return v;
}

void set_mode(InputRecordingControls::Mode mode, bool defer, const char* message) {
    if (defer && VMStateMirror::Get() != kPaused) {
        // The closure holds only the message pointer, so the text must outlive the queue; the
        // callers pass string literals.
        c().queue.push_back([mode, message] {
            c().mode = mode;
            RecordingMessages::Report("InputRecordingControls", message, 5.0f);
        });
        return;
    }
    c().mode = mode;
    RecordingMessages::Report("InputRecordingControls", message, 5.0f);
    RecordingMessages::PresentFrame();
}

} // namespace

void InputRecordingControls::setRecordMode(bool defer) {
    set_mode(Mode::Recording, defer, "Record Mode Enabled");
}

void InputRecordingControls::setReplayMode(bool defer) {
    set_mode(Mode::Replaying, defer, "Replay Mode Enabled");
}

void InputRecordingControls::toggleMode() {
    if (c().mode == Mode::Replaying)
        setRecordMode(true);
    else
        setReplayMode(true);
}

bool InputRecordingControls::isRecording() {
    return c().mode == Mode::Recording;
}

bool InputRecordingControls::isReplaying() {
    return c().mode == Mode::Replaying;
}

void InputRecordingControls::runQueuedActions() {
    if (c().queue.empty()) return;
    while (!c().queue.empty()) {
        // Taking the action off the queue before running it lets an action queue another, which
        // then runs in this same loop.
        std::function<void()> action = std::move(c().queue.front());
        c().queue.pop_front();
        action();
    }
    RecordingMessages::PresentFrame();
}

void InputRecordingControls::reset() {
    c().mode = Mode::Replaying;
    c().queue.clear();
}
