/*
 * Gives the pages their file patterns and their access to the host's clipboard and external links.
 * The clipboard copy reports its outcome in a toast, while opening a link is posted to the CPU
 * thread and reports nothing to the caller.
 */
#include "core/ImGui/fullscreen_state/FullscreenUIHostServices.h"

#include "core/ImGui/fullscreen_state/FullscreenUI.h"

#include "core/ImGui/FullscreenNotifications.h"

#include "common/Host.h"

namespace FullscreenUI {

std::vector<std::string> GetOpenFileFilters() {
    return {"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso", "*.zso", "*.gz", "*.elf", "*.irx", "*.gs", "*.gs.xz",
            "*.gs.zst", "*.dump"};
}

// The first eight patterns of GetOpenFileFilters, without the executables and dumps; a new disc
// format belongs in both lists.
std::vector<std::string> GetDiscImageFilters() {
    return {"*.bin", "*.iso", "*.cue", "*.mdf", "*.chd", "*.cso", "*.zso", "*.gz"};
}

std::vector<std::string> GetAudioFileFilters() { return {"*.wav"}; }

std::vector<std::string> GetImageFileFilters() { return {"*.png", "*.jpg", "*.jpeg", "*.bmp"}; }

void CopyTextToClipboard(std::string message, std::string_view text) {
    if (Host::CopyToClipboard(text))
        ImGuiFullscreen::ShowToast("\xef\x8c\xa8", std::move(message), 10.0f); // U+F328
    else
        ImGuiFullscreen::ShowToast("\xef\x81\xb1", // U+F071
                                   Host::TranslateStdString("FullscreenUI", "Failed to copy text to clipboard."), 10.0f);
}

void ExitFullscreenAndOpenURL(std::string_view url) {
    // The view may be gone by the time the CPU thread runs this, so the lambda owns a copy of the
    // text.
    PostToCPUThread([url = std::string(url)] {
        if (Host::IsFullscreenActive()) Host::SetFullscreenActive(false);
        Host::OpenExternalURL(url);
    });
}

} // namespace FullscreenUI
