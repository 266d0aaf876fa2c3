#pragma once
// Save-state files of the running game: numbered slots, their one backup and the resume state, written on
// the calling thread or zipped on a worker, and read back with the refusals that protect the machine.

#include "common/Types.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class Error;

namespace VMManager {

using SaveStateErrorCallback = std::function<void(const std::string& message)>;

// "{serial} ({CRC}).{slot:02}.qstate", ".backup" after it, or "{serial} ({CRC}).resume.qstate" for a slot
// below 0, in the save-states folder; the serial made safe for a file name. Empty for an empty serial.
std::string GetSaveStateFileName(std::string_view serial, u32 crc, s32 slot, bool backup);
bool HasSaveStateInSlot(std::string_view serial, u32 crc, s32 slot);

void SaveStateToSlot(s32 slot, bool zip_on_thread, SaveStateErrorCallback callback);
bool LoadStateFromSlot(s32 slot, bool backup, Error* error);
// Resets the machine when the file cannot be loaded.
bool LoadState(const std::string& path, Error* error);
bool LoadStateFile(const std::string& path, Error* error);
bool WriteStateFile(const std::string& path, std::optional<s32> slot, bool zip_on_thread, bool backup,
                    SaveStateErrorCallback callback);
// Waits until every zip started on a worker has finished.
void WaitForSaveStateZips();

} // namespace VMManager
