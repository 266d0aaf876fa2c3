#pragma once
// The file of a recording: its header, frame count and undo count, and the frame area of 36 bytes per
// frame (port 1's pad state, then port 2's) after byte 570.

#include "core/Recording/RecordedPadState.h"

#include "common/FileSystem.h"

#include <array>
#include <optional>
#include <string>

class Error;

class RecordingFile {
public:
    static constexpr u8 kVersion = 1;
    static constexpr size_t kHeaderSize = 561;
    static constexpr u64 kFrameCountOffset = 561;
    static constexpr u64 kUndoCountOffset = 565;
    static constexpr u64 kFrameAreaOffset = 570;
    static constexpr u64 kFrameSize = 2 * RecordedPadState::kSize;

    // A new file: the header of this version, no frames.
    bool create(const std::string& path, Error* error);
    // An existing file, read and written in place. A file too short for its header or of another version
    // is refused; a frame count beyond the frames the file holds is cut to those frames.
    bool openExisting(const std::string& path, Error* error);
    // True when a file was open.
    bool close();

    bool writeFrame(u32 frame, const RecordedPadState& state);
    std::optional<RecordedPadState> readFrame(u32 frame, u32 port, u32 slot);
    // Both are written through to the file.
    void setFrameCount(u32 frames);
    void bumpUndoCount();

    const std::string& getFilename() const { return path; }
    u32 getTotalFrames() const { return frame_count; }
    u32 getUndoCount() const { return undo_count; }
    bool isOpen() const { return file != nullptr; }

private:
    static u64 stateOffset(u32 frame, u32 port) {
        return kFrameAreaOffset + kFrameSize * frame + RecordedPadState::kSize * port;
    }
    bool writeWord(u64 offset, u32 value);

    std::array<u8, kHeaderSize> header{kVersion};
    std::string path;
    FileSystem::ManagedCFilePtr file;
    u8 flags = 0;
    u32 frame_count = 0;
    u32 undo_count = 0;
};
