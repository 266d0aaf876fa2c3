/*
 * Drives an input recording: it keeps the position in the recording file, plays pad states from it
 * or writes live ones to it, and follows state loads and resets. Everything shares one static
 * Recording, which Open sets up and close_recording ends. While it is active, advanceFrame moves
 * the position, checkReplayEnd switches from replay to recording at the end of the file, and
 * exchangePadData transfers the pads for that position. checkReplayEnd has to run before
 * exchangePadData in a frame, because it sets the flag that lets the last replayed frame still
 * come from the file. InformGSThread passes the resulting status to the thread that draws it.
 */
#include "core/Recording/InputRecording.h"

#include "core/Input/VMStateMirror.h"
#include "core/MTGS/MTGS.h"
#include "core/Recording/InputRecordingControls.h"
#include "core/Recording/InputRecordingStatus.h"
#include "core/Recording/RecordingLogs.h"
#include "core/Recording/RecordingMessages.h"
#include "core/SIO/Pad/PadSlots.h"

#include "common/Error.h"
#include "common/Host.h"

#include <deque>
#include <fmt/format.h>
#include <functional>
#include <limits>

namespace {

// Compared with the raw number from VMStateMirror in stop, so these must keep the same numbering
// as that state.
constexpr u32 kNone = 0, kPaused = 3, kStopping = 5;
constexpr u32 kFrameLimit = std::numeric_limits<u32>::max();

struct Recording {
    RecordingFile file;
    InputRecording::StartType start_type = InputRecording::StartType::PowerOn;
    bool first_load_done = false;
    bool active = false;
    bool undo_pending = false;
    // The replay reached its last frame in this frame: record mode holds from the next one, and this
    // frame still plays the file's state rather than writing the live pads over it.
    bool last_replay_frame = false;
    std::deque<std::function<void()>> queue;
    // Position within the file, from 0. It equals the emulated frame minus start_frame after a
    // state load inside the recording.
    u32 frame_counter = 0;
    // Counts frames advanced in record mode. Replayed frames leave it alone, so it can differ from
    // frame_counter.
    u32 frame_tracker = 0;
    u32 start_frame = 0;
    InputRecording::Machine machine;
};
Recording& r() {
    static Recording v;
    return v;
}

u32 emulated_frames() {
    // Zero stands in until SetMachine has supplied a counter.
    return r().machine.frame_counter ? *r().machine.frame_counter : 0;
}

void close_recording() {
    // stop may queue this more than once before the queue is drained, and the later runs end here.
    // If closing the file fails, active stays true and stop can be tried again.
    if (!r().active) return;
    if (!r().file.close()) {
        RecordingMessages::Report("InputRecording", "Unable to stop input recording", 15.0f);
        return;
    }
    r().active = false;
    RecordingMessages::Report("InputRecording", "Input recording stopped", 15.0f);
    RecordingMessages::PresentFrame();
}

void set_start_frame(u32 frame) {
    if (r().start_type != InputRecording::StartType::SaveState) return;
    RecordingLogs::Log(fmt::format("Internal Starting Frame: {}", frame));
    r().start_frame = frame;
    InputRecording::InformGSThread();
}

// Converts an emulated frame into a file position after a load or reset. With a start of 1000 and
// 600 frames, frame 1200 gives position 200, 1700 is clamped to 600 in record mode, and 900 to 0
// in replay mode.
void rebase_frame_counter(u32 frame) {
    Recording& rec = r();
    // Held in 64 bits so that start + length cannot wrap and make a valid frame look too late.
    const u64 start = rec.start_frame;
    const u32 length = rec.file.getTotalFrames();
    if (frame > start + length) {
        RecordingLogs::Log("Warning, you've loaded ZAMRIX emulation to a point after the end of the original "
                           "recording. This should be avoided.");
        RecordingLogs::Log("Save state's framecount has been ignored, using the max length of the recording "
                           "instead.");
        rec.frame_counter = length;
        if (InputRecordingControls::isReplaying()) InputRecordingControls::setRecordMode(true);
        return;
    }
    if (frame < start) {
        RecordingLogs::Log("Warning, you've loaded ZAMRIX emulation to a point before the start of the original "
                           "recording. This should be avoided.");
        RecordingLogs::Log("Save state's framecount has been ignored, starting from the beginning in replay "
                           "mode.");
        rec.frame_counter = 0;
        if (InputRecordingControls::isRecording()) InputRecordingControls::setReplayMode(true);
        return;
    }
    // Frame 0 gets this far only when start_frame is 0 too, as any later start has returned above.
    // It means the machine is back at the beginning, where the recording is replayed, not
    // overwritten.
    if (frame == 0 && InputRecordingControls::isRecording()) InputRecordingControls::setReplayMode(true);
    rec.frame_counter = frame - rec.start_frame;
    rec.frame_tracker--;
    // Loading an earlier point ends the recording there.
    rec.file.setFrameCount(rec.frame_counter);
    InputRecording::InformGSThread();
}

} // namespace

void InputRecording::SetMachine(const Machine& machine) {
    r().machine = machine;
}

bool InputRecording::IsActive() {
    return r().active;
}

void InputRecording::runQueuedActions() {
    while (!r().queue.empty()) {
        // The action leaves the queue before it runs, so it may queue more work, which this same
        // loop then carries out. The queue has no lock: fill and drain it on one thread.
        std::function<void()> action = std::move(r().queue.front());
        r().queue.pop_front();
        action();
    }
}

void InputRecording::advanceFrame() {
    Recording& rec = r();
    if (!rec.active) return;
    // Stopping here keeps the increment below from wrapping to 0. On a running machine stop only
    // queues the close, so this branch can be taken again until the queue is drained.
    if (rec.frame_counter == kFrameLimit) {
        RecordingMessages::Report("InputRecording", "Input recording has reached its frame limit and stops now.",
                                  20.0f);
        stop();
        return;
    }
    rec.frame_counter++;
    if (InputRecordingControls::isReplaying()) {
        InformGSThread();
        // A 600-frame file pauses the machine when the counter becomes 600. The pending undo is
        // dropped because nothing was recorded after the load.
        if (rec.frame_counter == rec.file.getTotalFrames()) {
            if (rec.machine.set_paused) rec.machine.set_paused(true);
            rec.undo_pending = false;
        }
        return;
    }
    rec.frame_tracker++;
    rec.file.setFrameCount(rec.frame_counter);
    InformGSThread();
    // An undo is counted at the first frame recorded after a state load, not at the load itself.
    // The status is sent a second time so that it shows the new count.
    if (rec.undo_pending) {
        rec.file.bumpUndoCount();
        InformGSThread();
        rec.undo_pending = false;
    }
}

void InputRecording::checkReplayEnd() {
    Recording& rec = r();
    // A stop queued for this frame may have closed the recording already.
    if (!rec.active) return;
    if (rec.frame_counter >= rec.file.getTotalFrames() && InputRecordingControls::isReplaying()) {
        // An empty file has 0 equal to 0, but no frame left to play, so recording starts without
        // the extra replayed frame.
        rec.last_replay_frame = rec.frame_counter == rec.file.getTotalFrames() && rec.frame_counter != 0;
        InputRecordingControls::setRecordMode(false);
    }
}

void InputRecording::exchangePadData() {
    Recording& rec = r();
    ConsoleLogSource& controller_log = RecordingLogs::Controller();
    // Tested before recording because the mode has already changed to record when
    // last_replay_frame is set. The flag is cleared below and so covers a single exchange.
    const bool replaying = rec.active && (InputRecordingControls::isReplaying() || rec.last_replay_frame);
    const bool recording = rec.active && !replaying && InputRecordingControls::isRecording();
    rec.last_replay_frame = false;
    for (u32 port = 0; port < 2; port++) {
        constexpr u32 slot = 0;
        PadBase* pad = Pad::GetPadDevice(port, slot);
        // A port without a pad is skipped, and the other one is still handled.
        if (!pad) continue;
        RecordedPadState state = RecordedPadState::fromPad(*pad, port, slot);
        if (recording) {
            if (!rec.file.writeFrame(rec.frame_counter, state))
                RecordingLogs::Log(
                    fmt::format("Failed to write input data at [{}:{}:{}]", rec.frame_counter, port, slot));
        } else if (replaying) {
            // If the read fails, the pad keeps its live input and the controller log shows that.
            // After a successful read, state is replaced so that the log shows what was played.
            if (std::optional<RecordedPadState> recorded = rec.file.readFrame(rec.frame_counter, port, slot)) {
                recorded->applyToPad(*pad);
                state = *recorded;
            } else {
                RecordingLogs::Log(
                    fmt::format("Failed to read input data at [{}:{}:{}]", rec.frame_counter, port, slot));
            }
        }
        if (controller_log.enabled) controller_log.Write(state.describe());
    }
}

void InputRecording::onStateLoaded() {
    const u32 frame = emulated_frames();
    // The first load of a recording that starts from a save state is its starting point, so it
    // fixes start_frame and does not count as an undo. Any other load moves the position and may
    // become an undo.
    if (r().start_type == StartType::SaveState && !r().first_load_done) {
        set_start_frame(frame);
        r().first_load_done = true;
        return;
    }
    rebase_frame_counter(frame);
    r().undo_pending = true;
}

void InputRecording::onVMReset() {
    // While first_load_done is still false, a reset is taken as the initial boot and only sets the
    // flag. A later reset returns the recording to frame 0.
    if (r().first_load_done) rebase_frame_counter(0);
    r().first_load_done = true;
}

// On a running machine the recording stays active after this returns, until runQueuedActions
// closes it.
void InputRecording::stop() {
    // A VM that is shutting down runs no further frame to drain the queue: the file is closed at once.
    const u32 state = VMStateMirror::Get();
    if (state == kPaused || state == kStopping || state == kNone)
        close_recording();
    else
        r().queue.push_back(close_recording);
}

// The text is built on the calling thread and handed over as a copy, so while MTGS is open the
// overlay is written only on the GS thread. Translated formats are checked at run time only: fmt
// throws if one has more placeholders than arguments.
void InputRecording::InformGSThread() {
    const Recording& rec = r();
    InputRecordingStatusOverlay status;
    status.active_text = fmt::format(fmt::runtime(Host::TranslateView("InputRecording", "Input Recording Active: {}")),
                                     rec.file.getFilename());
    status.frame_text = fmt::format(fmt::runtime(Host::TranslateView("InputRecording", "Frame: {}/{} ({})")),
                                    rec.frame_counter, rec.file.getTotalFrames(), rec.frame_tracker);
    status.undo_text = fmt::format(fmt::runtime(Host::TranslateView("InputRecording", "Undo Count: {}")),
                                   rec.file.getUndoCount());
    status.recording = InputRecordingControls::isRecording();
    if (MTGS::IsOpen())
        MTGS::RunOnGSThread([status = std::move(status)] { GetInputRecordingStatusOverlay() = status; });
    else
        GetInputRecordingStatusOverlay() = std::move(status);
}

bool InputRecording::Open(const std::string& path, bool create, StartType start_type, Error* error) {
    Recording& rec = r();
    if (rec.active) {
        Error::SetString(error, "An input recording is already active.");
        return false;
    }
    // The file is opened before any field is reset, so a failure leaves the counters and the queue
    // unchanged.
    if (!(create ? rec.file.create(path, error) : rec.file.openExisting(path, error))) return false;
    rec.start_type = start_type;
    rec.first_load_done = false;
    rec.undo_pending = false;
    rec.last_replay_frame = false;
    // Drops actions left from an earlier recording, such as a queued close that would end this
    // one.
    rec.queue.clear();
    rec.frame_counter = 0;
    rec.frame_tracker = 0;
    // For a save state this is a first value, which the first onStateLoaded replaces with the
    // loaded frame.
    rec.start_frame = start_type == StartType::SaveState ? emulated_frames() : 0;
    rec.active = true;
    if (create)
        InputRecordingControls::setRecordMode(false);
    else
        InputRecordingControls::setReplayMode(false);
    // Sent last, since the status includes the mode and the counters set above.
    InformGSThread();
    return true;
}

const RecordingFile& InputRecording::GetFile() {
    return r().file;
}
u32 InputRecording::GetFrameCounter() {
    return r().frame_counter;
}
u32 InputRecording::GetFrameTracker() {
    return r().frame_tracker;
}
u32 InputRecording::GetStartFrame() {
    return r().start_frame;
}

// While MTGS is open, use the reference on the GS thread, where InformGSThread writes it.
InputRecordingStatusOverlay& GetInputRecordingStatusOverlay() {
    static InputRecordingStatusOverlay status;
    return status;
}
