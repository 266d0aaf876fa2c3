#pragma once
// Services the pages share with the host around them: the file patterns of the file selector, a copy to
// the clipboard with its toast, and a web address or folder opened after leaving full-screen mode.

#include <string>
#include <string_view>
#include <vector>

namespace FullscreenUI {

// Fresh lists on every call.
std::vector<std::string> GetOpenFileFilters();
std::vector<std::string> GetDiscImageFilters();
std::vector<std::string> GetAudioFileFilters();
std::vector<std::string> GetImageFileFilters();

// GS thread: the toast says the message on success, the failure otherwise.
void CopyTextToClipboard(std::string message, std::string_view text);
// Any thread; returns at once, the work runs on the CPU thread.
void ExitFullscreenAndOpenURL(std::string_view url);

} // namespace FullscreenUI
