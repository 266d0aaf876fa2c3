#pragma once
// The SPU2's output glue: the mixed frames (already float and DC-blocked by the mixer's output stage) in
// 64-frame chunks to the audio stream, which it creates from the "SPU2/Output" settings with a fallback to a
// silent null stream; and the output volume, mute, pause and playback rate kept in step with the machine.
// The VM manager's calls of SPU2SetOutputVolume and its kin land here once they are wired to the core.

#include "common/Types.h"

class AudioStream;
struct ZamrixConfig;

namespace Spu2Output {

// What the glue reads of the machine: its target speed, whether that speed follows the host's, and whether it
// is paused. The VM's owner installs these; without them the machine runs at speed 1, unpaused.
struct MachineView {
    float (*target_speed)() = nullptr;
    bool (*speed_synced_to_host)() = nullptr;
    bool (*paused)() = nullptr;
};
void InstallMachineView(const MachineView& view);

// (Re)creates the stream (SPU2CreateOutputStream).
void CreateStream();
void DestroyStream();
AudioStream* Stream();

void SetVolume(u32 volume);
u32 GetVolume();
// False without a stream, and when unmuting while the settings say muted.
bool SetMuted(bool muted);
bool IsMuted();
void SetPaused(bool paused);
void OnTargetSpeedChanged();
void CheckForConfigChanges(const ZamrixConfig& old);

// The video capture's audio input, which ranks above; the machine's owner installs it. While `active` answers
// true every chunk written to the stream also goes to `queue` (64 interleaved stereo frames).
struct CaptureSink {
    bool (*active)() = nullptr;
    void (*queue)(const float* frames) = nullptr;
};
void InstallCaptureSink(const CaptureSink& sink);
// The rate of the chunks: 44100 while the SPU2 is in PS1 mode, else 48000.
u32 SampleRate();

// Moves the frames the mixer has made into the stream, 64 at a time; nothing without a stream.
void Pump();
// The partial chunk starts again empty (open, reset and an emptied stream).
void ResetAccumulator();

} // namespace Spu2Output
