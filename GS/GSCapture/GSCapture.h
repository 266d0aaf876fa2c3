#pragma once
// Video capture of the GS output. The FFmpeg encoder is not built yet: a capture cannot begin, and the
// entry layer's end and restart paths see no capture running.

#include "common/Types.h"

#include <string>
#include <utility>

namespace GSCapture {

bool BeginCapture(float fps, std::pair<s32, s32> size, float aspect, const std::string& filename);
void EndCapture();
bool IsCapturing();
std::pair<s32, s32> GetSize();
// Empty when not capturing.
std::string GetNextCaptureFileName();
// The part file that follows a capture file: clip.mp4 -> clip_part002.mp4 -> clip_part003.mp4.
std::string NextPartFileName(const std::string& filename);
void DrainQueues();

} // namespace GSCapture
