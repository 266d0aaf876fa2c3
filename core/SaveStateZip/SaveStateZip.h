#pragma once
// A save state as a zip: the version record, the internal structures, one entry per large memory or
// separately frozen unit, and an optional screenshot. The machine is captured into one buffer whose
// ranges go to the zip without a copy; a load checks the container before it touches the machine and
// resets the machine when it fails after that.

#include "common/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class Error;

struct SaveStateData {
    struct Entry {
        std::string name;
        u32 offset;
        u32 size;
    };
    std::vector<Entry> entries;
    std::vector<u8> buffer;
};

struct SaveStateScreenshot {
    u32 width = 0;
    u32 height = 0;
    std::vector<u32> pixels; // red in the low byte
};

namespace SaveState {

inline constexpr const char* kVersionEntry = "ZAMRIX Savestate Version.id";
inline constexpr const char* kInternalsEntry = "ZAMRIX Internal Structures.dat";
inline constexpr const char* kScreenshotEntry = "Screenshot.png";
inline constexpr u32 kCaptureBufferSize = 0x4000000;

std::unique_ptr<SaveStateData> CaptureState(Error* error);
std::unique_ptr<SaveStateScreenshot> CaptureScreenshot();
bool WriteZip(std::unique_ptr<SaveStateData> data, std::unique_ptr<SaveStateScreenshot> screenshot,
              const char* path, Error* error);
bool LoadZip(const std::string& path, Error* error);
bool ReadScreenshotFromZip(const std::string& path, u32* width, u32* height, std::vector<u32>* pixels);

// The entry file names in the order of capture, of the zip and of loading.
std::vector<std::string> EntryNames();

} // namespace SaveState

void ReportLoadStateError(const std::string& message, std::optional<s32> slot, bool backup);
void ReportSaveStateError(const std::string& message, std::optional<s32> slot);
