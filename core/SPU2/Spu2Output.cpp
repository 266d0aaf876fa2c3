/*
 * Carries mixed frames from the SPU2 to the host's audio stream and keeps that stream's volume,
 * mute and rate in step with the machine. Pump gathers frames in one shared chunk and hands it on
 * when full, to the stream first and then to an active capture. The stream holds the volume being
 * heard, while two slots remember one volume for speed 1 and one for other speeds. Code that
 * mutes, changes speed or replaces the stream therefore copies the live volume into a slot before
 * overwriting it.
 */
#include "core/SPU2/Spu2Output.h"

#include "core/SPU2/Spu2.h"
#include "core/audio/AudioStream.h"

#include "common/Config.h"
#include "common/Error.h"
#include "common/Host.h"

#include <fmt/format.h>

#include <memory>

namespace {

struct OutputState {
    std::unique_ptr<AudioStream> stream;
    float chunk[2 * AudioStream::kChunkFrames] = {};
    // Counts floats, not frames: two for each stereo frame. Between calls of Pump it stays below
    // the chunk's size.
    u32 chunkFloats = 0;
    u32 standardVolume = 100;
    u32 fastForwardVolume = 100;
    bool muted = false;
};
OutputState g_out;
Spu2Output::MachineView g_machine;
Spu2Output::CaptureSink g_capture;

float target_speed() {
    return g_machine.target_speed ? g_machine.target_speed() : 1.0f;
}
bool at_normal_speed() {
    // An exact comparison, so slow motion at 0.5 uses the fast-forward volume just as a speed of 2
    // does.
    return target_speed() == 1.0f;
}
u32& volume_slot() {
    return at_normal_speed() ? g_out.standardVolume : g_out.fastForwardVolume;
}
float nominal_rate() {
    return g_machine.speed_synced_to_host && g_machine.speed_synced_to_host() ? target_speed() : 1.0f;
}
void apply_volume() {
    if (g_out.stream) g_out.stream->SetOutputVolume(g_out.muted ? 0 : volume_slot());
}
void destroy() {
    // The pointer goes first: nothing reaches a stream being destroyed.
    std::unique_ptr<AudioStream> old = std::move(g_out.stream);
    old.reset();
}

} // namespace

namespace Spu2Output {

void InstallMachineView(const MachineView& view) {
    g_machine = view;
}

void InstallCaptureSink(const CaptureSink& sink) {
    g_capture = sink;
}

u32 SampleRate() {
    return SPU2IsPsxMode() ? 44100u : 48000u;
}

AudioStream* Stream() {
    return g_out.stream.get();
}

void DestroyStream() {
    destroy();
}

void CreateStream() {
    const auto& settings = EmuConfig.SPU2;
    if (!g_out.stream) {
        g_out.standardVolume = settings.StandardVolume;
        g_out.fastForwardVolume = settings.FastForwardVolume;
        g_out.muted = settings.OutputMuted;
    } else {
        // A muted stream's volume is 0 and would wipe the remembered one, so it is read back just
        // when unmuted, and before the stream is destroyed.
        if (!g_out.muted) volume_slot() = g_out.stream->GetOutputVolume();
        destroy();
    }
    const u32 rate = SPU2IsPsxMode() ? 44100 : 48000;
    Error error;
    g_out.stream = AudioStream::CreateStream(static_cast<AudioBackend>(settings.Backend), rate, settings.StreamParameters,
                                             settings.DriverName.c_str(), settings.DeviceName.c_str(),
                                             settings.SyncMode == 1, &error);
    if (!g_out.stream) {
        Host::ReportErrorAsync("Error", fmt::format("Failed to create or configure audio stream, falling back to null "
                                                    "output. The error was:\n{}",
                                                    error.GetDescription()));
        // The null stream takes the failed one's place, so that the volume and rate calls below
        // have something to act on.
        g_out.stream = AudioStream::CreateNullStream(rate, settings.StreamParameters.buffer_ms);
    }
    apply_volume();
    g_out.stream->SetNominalRate(nominal_rate());
    if (g_machine.paused && g_machine.paused()) g_out.stream->SetPaused(true);
}

void SetVolume(u32 volume) {
    // The slot is written even while muted, so the new volume is heard on unmuting.
    volume_slot() = volume;
    if (!g_out.muted) apply_volume();
}

u32 GetVolume() {
    return g_out.stream ? g_out.stream->GetOutputVolume() : 0;
}

bool SetMuted(bool muted) {
    if (!g_out.stream || (!muted && EmuConfig.SPU2.OutputMuted)) return false;
    if (muted == g_out.muted) return true;
    if (muted) {
        // Muting at volume 70 stores 70 in the slot and sets the stream to 0; unmuting puts 70
        // back through apply_volume.
        volume_slot() = g_out.stream->GetOutputVolume();
        g_out.muted = true;
    } else {
        g_out.muted = false;
    }
    apply_volume();
    return true;
}

bool IsMuted() {
    return g_out.muted;
}

void SetPaused(bool paused) {
    if (g_out.stream) g_out.stream->SetPaused(paused);
}

void OnTargetSpeedChanged() {
    if (!g_out.stream) return;
    if (!g_out.stream->IsStretchEnabled()) {
        // Without stretching, the queued audio and the partial chunk are dropped together, so that
        // no remainder from before the change leads the next chunk.
        g_out.stream->EmptyBuffer();
        ResetAccumulator();
    }
    g_out.stream->SetNominalRate(nominal_rate());
    // The stream's volume is 0 while muted and must not reach a slot.
    if (g_out.muted) return;
    // The new speed is already in force here. On leaving speed 1 at volume 80, 80 goes to
    // standardVolume and apply_volume then sets the fast-forward one.
    if (!at_normal_speed())
        g_out.standardVolume = g_out.stream->GetOutputVolume();
    else
        g_out.fastForwardVolume = g_out.stream->GetOutputVolume();
    apply_volume();
}

void CheckForConfigChanges(const ZamrixConfig& old) {
    const auto& now = EmuConfig.SPU2;
    const auto& was = old.SPU2;
    if (now.OutputMuted != was.OutputMuted && g_out.stream && now.OutputMuted != g_out.muted) {
        if (now.OutputMuted) volume_slot() = g_out.stream->GetOutputVolume();
        g_out.muted = now.OutputMuted;
        apply_volume();
    }
    if (now.StandardVolume != was.StandardVolume || now.FastForwardVolume != was.FastForwardVolume) {
        // A slot is overwritten just when its own setting changed, so a volume set while running
        // outlasts unrelated changes.
        if (now.StandardVolume != was.StandardVolume) g_out.standardVolume = now.StandardVolume;
        if (now.FastForwardVolume != was.FastForwardVolume) g_out.fastForwardVolume = now.FastForwardVolume;
        apply_volume();
    }
    if (now.Backend == was.Backend && now.StreamParameters == was.StreamParameters && now.DriverName == was.DriverName &&
        now.DeviceName == was.DeviceName) {
        // Stretching can be switched on the existing stream; the settings compared above need a
        // new one.
        if (now.SyncMode != was.SyncMode && g_out.stream) g_out.stream->SetStretchEnabled(now.SyncMode == 1);
        return;
    }
    CreateStream();
}

void ResetAccumulator() {
    g_out.chunkFloats = 0;
}

void Pump() {
    if (!g_out.stream) return;
    for (;;) {
        // Frames still missing from the chunk: with 40 of 128 floats held, 44 frames are asked
        // for.
        const u32 want = (sizeof g_out.chunk / sizeof(float) - g_out.chunkFloats) / 2;
        const u32 got = SPU2TakeFrames(g_out.chunk + g_out.chunkFloats, want);
        g_out.chunkFloats += 2 * got;
        // The mixer has run dry. The partial chunk stays for the next call.
        if (g_out.chunkFloats < 2 * AudioStream::kChunkFrames) return;
        g_out.chunkFloats = 0;
        g_out.stream->WriteChunk(g_out.chunk);
        if (g_capture.active && g_capture.active()) g_capture.queue(g_out.chunk);
    }
}

} // namespace Spu2Output
