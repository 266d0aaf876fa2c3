#pragma once
// The save-state selector: a small window over the picture with the ten slots of the running game, each with
// its screenshot, saved time and file name, the selected slot highlighted, and the hotkeys that load, save,
// move the selection and close it. The slot hotkeys of the VM manager drive it through the handlers the
// core installs.

#include "common/Types.h"

#include <memory>
#include <string>
#include <string_view>

namespace ImGuiFullscreen {
class FullscreenTexture;
}

namespace SaveStateSelectorUI {

inline constexpr s32 kSlots = 10;

// "Saved just now", "Saved 1 minutes ago at 12:30", ... for a file changed at t, seen at now (Unix seconds).
std::string FormatSavedTimeAt(s64 t, s64 now);
std::string FormatSavedTime(s64 t);
// "{binding} - {label}" with the binding in display form, "Empty" for none.
std::string FormatHotkeyHint(std::string binding, std::string_view label);
// Row k shows slot k + 1; the selection wraps within the ten.
s32 NextSlotIndex(s32 index);
s32 PreviousSlotIndex(s32 index);

// GS thread.
void Open(float seconds);
bool IsOpen();
void Close();
void Clear();
void DestroyTextures();
void RefreshList(const std::string& serial, u32 crc);
// The screenshot of a state file as a texture; none when the state has none or the upload failed (logged).
std::unique_ptr<ImGuiFullscreen::FullscreenTexture> LoadPreviewTexture(const std::string& path);
void Draw();
s32 GetCurrentSlotIndex();
const std::string& GetRowTitle(s32 index);
const std::string& GetRowSummary(s32 index);
bool RowHasPreview(s32 index);
const std::string& GetHintText(s32 index);

// The hotkeys' side (the thread that runs them): installs the selector behind the VM manager's slot actions.
void InstallHandlers();
void RemoveHandlers();

} // namespace SaveStateSelectorUI
