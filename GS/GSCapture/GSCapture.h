#pragma once
// Video capture of the GS output and the sound through FFmpeg, loaded when a capture begins. Frames are
// copied on the GS thread from the GPU into the read-back textures of a ring of six slots; an encoder
// thread converts, encodes and writes them, with the audio interleaved up to each frame's time.

#include "common/Types.h"

#include <string>
#include <utility>

class GSTexture;

namespace GSCapture {

inline constexpr u32 kFrameSlots = 6;
inline constexpr u32 kAudioPacketFrames = 64;
inline constexpr u32 kAudioRingFrames = 4800;

// Where on-screen messages go (key, text, seconds).
using MessageSink = void (*)(const std::string& key, const std::string& text, float duration);
void SetMessageSink(MessageSink sink);

bool BeginCapture(float fps, std::pair<s32, s32> size, float aspect, const std::string& filename);
void EndCapture();
bool IsCapturing();
bool HasVideoStream();
std::pair<s32, s32> GetSize();
std::string FormatElapsedTime();
// Empty when not capturing.
std::string GetNextCaptureFileName();
// The part file that follows a capture file: clip.mp4 -> clip_part002.mp4 -> clip_part003.mp4.
std::string NextPartFileName(const std::string& filename);
// A texture of the capture's size, copied to a read-back texture of the device; false when it was not taken.
bool QueueVideoFrame(GSTexture* texture);
// 64 interleaved stereo float frames.
void QueueAudioPacket(const float* frames);
void DrainQueues();

// The sound output's side: its rate, and whether it should hand packets over. The rate is the sound output's,
// which ranks above and installs its query (48000 without one).
void SetSpu2SampleRateSource(u32 (*rate)());
u32 SPU2GetOutputSampleRate();
bool SPU2CaptureActive();

// The time base of a frame rate: 10000 / (rate x 10000 cut), reduced.
std::pair<int, int> VideoTimeBase(float fps);

} // namespace GSCapture
