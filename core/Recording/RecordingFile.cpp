/*
 * Stores a recording as a fixed header area followed by equally sized frames, so a pad state is
 * found by arithmetic alone. create and openExisting close the previous file, check or write the
 * header through a local handle, and take that handle over only on success. After that, frames and
 * the two counters are read and written in place, each access seeking to its own offset first.
 */
#include "core/Recording/RecordingFile.h"

#include "core/Recording/RecordingLogs.h"

#include "common/Error.h"

#include <cstdio>
#include <cstring>
#include <fmt/format.h>
#include <sys/types.h>

namespace {

// The C standard asks for a repositioning or a flush when a stream opened for update switches
// between reading and writing. Seeking before each access meets this, so reads and writes may be
// mixed freely.
bool seek(std::FILE* fp, u64 offset) {
    return fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0;
}

// The bytes are widened before shifting so the top one cannot run into a sign bit; 2C 01 00 00
// gives 300 on a host of either byte order.
u32 read_le32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

} // namespace

bool RecordingFile::create(const std::string& new_path, Error* error) {
    close();
    auto fp = FileSystem::OpenManagedCFile(new_path.c_str(), "w+b", error);
    if (!fp) return false;
    header = {kVersion};
    flags = 0;
    frame_count = 0;
    undo_count = 0;
    std::array<u8, kFrameAreaOffset> start{};
    std::memcpy(start.data(), header.data(), kHeaderSize);
    if (std::fwrite(start.data(), 1, start.size(), fp.get()) != start.size() || std::fflush(fp.get()) != 0) {
        Error::SetString(error, fmt::format("Failed to write the header of the input recording '{}'.", new_path));
        return false;
    }
    // Reached only after the header was written and flushed, so a failed create leaves no file
    // open; the earlier one is already closed by then.
    file = std::move(fp);
    path = new_path;
    return true;
}

bool RecordingFile::openExisting(const std::string& existing, Error* error) {
    close();
    auto fp = FileSystem::OpenManagedCFile(existing.c_str(), "r+b", error);
    if (!fp) return false;
    std::array<u8, kFrameAreaOffset> start{};
    const s64 size = FileSystem::GetStreamSize(fp.get());
    // The comparison is signed, so a negative size is refused as too short instead of passing as a
    // huge one.
    if (size < static_cast<s64>(kFrameAreaOffset) ||
        std::fread(start.data(), 1, start.size(), fp.get()) != start.size()) {
        Error::SetString(error, fmt::format("The input recording '{}' is too short to hold its header.", existing));
        return false;
    }
    if (start[0] != kVersion) {
        Error::SetString(error, fmt::format("The input recording '{}' has an unknown header version {}.", existing,
                                            start[0]));
        return false;
    }
    std::memcpy(header.data(), start.data(), kHeaderSize);
    frame_count = read_le32(&start[kFrameCountOffset]);
    undo_count = read_le32(&start[kUndoCountOffset]);
    flags = start[569];
    // Frames the count names but the file lacks would replay as failed reads; the replay ends where the
    // frames do. Frames count from 1: the area's first frame is never written.
    const u64 slots = (static_cast<u64>(size) - kFrameAreaOffset) / kFrameSize;
    // For a file of 966 bytes the area holds (966 - 570) / 36 = 11 slots, of which 10 are real
    // frames, so a stored count of 50 becomes 10. The division drops a frame that was only partly
    // written. The cut changes the count in memory, not the one in the file.
    const u64 held = slots > 0 ? slots - 1 : 0;
    if (frame_count > held) {
        RecordingLogs::Log(fmt::format("The recording's frame count {} is beyond the {} frames the file holds.",
                                       frame_count, held));
        frame_count = static_cast<u32>(held);
    }
    file = std::move(fp);
    path = existing;
    return true;
}

// The counts keep their last values after closing, until the next successful open or create sets
// them.
bool RecordingFile::close() {
    if (!file) return false;
    file.reset();
    path.clear();
    return true;
}

bool RecordingFile::writeFrame(u32 frame, const RecordedPadState& state) {
    // Frame 1 on port 1 starts at 570 + 36 + 18 = byte 624; the state's own port picks the half of
    // the frame.
    if (!file || !seek(file.get(), stateOffset(frame, state.port))) return false;
    for (const u8 b : state.toBytes())
        if (std::fputc(b, file.get()) == EOF) return false;
    std::fflush(file.get());
    return true;
}

std::optional<RecordedPadState> RecordingFile::readFrame(u32 frame, u32 port, u32 slot) {
    if (!file || !seek(file.get(), stateOffset(frame, port))) return std::nullopt;
    RecordedPadState::Bytes bytes;
    // A read past the end comes back short and gives no state, so the caller can tell a missing
    // frame from a neutral pad.
    if (std::fread(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) return std::nullopt;
    return RecordedPadState::fromBytes(bytes, port, slot);
}

bool RecordingFile::writeWord(u64 offset, u32 value) {
    if (!file || !seek(file.get(), offset)) return false;
    const u8 b[4] = {static_cast<u8>(value), static_cast<u8>(value >> 8), static_cast<u8>(value >> 16),
                     static_cast<u8>(value >> 24)};
    const bool ok = std::fwrite(b, 1, 4, file.get()) == 4;
    std::fflush(file.get());
    return ok;
}

void RecordingFile::setFrameCount(u32 frames) {
    frame_count = frames;
    writeWord(kFrameCountOffset, frames);
}

void RecordingFile::bumpUndoCount() {
    undo_count++;
    writeWord(kUndoCountOffset, undo_count);
}
