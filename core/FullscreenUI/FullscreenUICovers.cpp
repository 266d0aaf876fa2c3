/*
 * Runs a cover download on a worker thread and draws the modal dialog that starts, watches and
 * stops it. Start splits the URL box into templates for the worker, whose progress callback writes
 * the status and counts that the dialog reads back on a later frame. The running flag links the
 * two sides: Start sets it, Stop clears it, the callback reports its absence as a cancel request,
 * and the worker clears it when done. The worker must never be joined with the mutex held, since
 * it needs the mutex to finish.
 */
#include "core/FullscreenUI/FullscreenUICovers.h"

#include "common/Host.h"
#include "core/FullscreenUI/FullscreenUIGameList.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/MTGS/MTGS.h"

#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace FullscreenUI {
namespace {

// The mutex guards the fields from use_title_names to done. The worker touches neither urls nor
// thread, so those two stay outside it.
struct CoverDownloader {
    // The box; the GS thread alone touches it.
    char urls[kCoverUrlBufferSize] = {};
    std::mutex mutex;
    bool use_title_names = false;
    bool running = false;
    bool status_is_error = false;
    std::string status;
    int total = 0, done = 0;
    std::unique_ptr<std::thread> thread;
};

CoverDownloader& cd() {
    static CoverDownloader state;
    return state;
}

std::string tr(std::string_view text) { return Host::TranslateStdString("FullscreenUI", text); }

// Does nothing when no worker was started. A worker that has returned still counts as joinable,
// and destroying a joinable std::thread ends the program, so the join comes before the reset.
void join_worker() {
    CoverDownloader& s = cd();
    if (s.thread && s.thread->joinable() && s.thread->get_id() != std::this_thread::get_id()) s.thread->join();
    s.thread.reset();
}

} // namespace

// Clearing the running flag is the whole stop signal, so a stop is noticed no earlier than the
// next poll here.
bool CoverDownloaderProgressCallback::IsCancelRequested() const {
    std::lock_guard lock(cd().mutex);
    return !cd().running;
}

void CoverDownloaderProgressCallback::SetStatusText(std::string_view text) {
    std::lock_guard lock(cd().mutex);
    cd().status = text;
}

void CoverDownloaderProgressCallback::SetProgressRange(u32 range) {
    std::lock_guard lock(cd().mutex);
    cd().total = static_cast<int>(range);
    cd().done = 0;
}

void CoverDownloaderProgressCallback::SetProgressValue(u32 value) {
    std::lock_guard lock(cd().mutex);
    cd().done = static_cast<int>(value);
}

void CoverDownloaderProgressCallback::AdvanceStep() {
    std::lock_guard lock(cd().mutex);
    ++cd().done;
}

void CoverDownloaderProgressCallback::DisplayError(std::string_view message) {
    const std::string text = fmt::format(fmt::runtime(tr("Error: {}")), message);
    std::lock_guard lock(cd().mutex);
    cd().status = text;
    cd().status_is_error = true;
}

void CoverDownloaderProgressCallback::DisplayWarning(std::string_view message) {
    const std::string text = fmt::format(fmt::runtime(tr("Warning: {}")), message);
    std::lock_guard lock(cd().mutex);
    cd().status = text;
    cd().status_is_error = false;
}

void CoverDownloaderProgressCallback::DisplayInformation(std::string_view message) {
    std::lock_guard lock(cd().mutex);
    cd().status = message;
    cd().status_is_error = false;
}

CoverDownloaderStatus GetCoverDownloaderStatus() {
    CoverDownloader& s = cd();
    std::lock_guard lock(s.mutex);
    return {s.running, s.use_title_names, s.status_is_error, s.status, s.total, s.done};
}

void OpenCoverDownloader() {
    CoverDownloader& s = cd();
    S().cover_downloader_open = true;
    std::memset(s.urls, 0, sizeof(s.urls));
    std::lock_guard lock(s.mutex);
    if (s.running) return;
    s.status.clear();
    s.status_is_error = false;
    s.total = s.done = 0;
}

bool IsCoverDownloaderOpen() { return S().cover_downloader_open; }

void SetCoverDownloaderUrls(std::string_view text) {
    CoverDownloader& s = cd();
    // Zeroing first and copying at most 4095 bytes keeps the last byte zero: longer text is cut
    // and the box stays terminated.
    std::memset(s.urls, 0, sizeof(s.urls));
    std::memcpy(s.urls, text.data(), std::min(text.size(), sizeof(s.urls) - 1));
}

void SetCoverDownloaderUseTitleNames(bool value) {
    std::lock_guard lock(cd().mutex);
    cd().use_title_names = value;
}

// The text "a\n\nb\n" gives "a" and "b": the empty line is skipped, and nothing remains after the
// last newline, which ends the loop. Lines are not trimmed, so one made of spaces is kept.
std::vector<std::string> SplitCoverUrlTemplates(std::string_view text) {
    std::vector<std::string> out;
    while (!text.empty()) {
        const size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        if (!line.empty()) out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// The early return avoids a division by zero. One of 8 is 12.5 and shows 13%; one of 3 shows 33%.
// Counts past the total are not clamped: 5 of 4 shows 125%.
std::string CoverDownloadProgressText(int done, int total) {
    if (total < 1) return {};
    const float fraction = static_cast<float>(done) / static_cast<float>(total);
    return fmt::format("{}%", static_cast<int>(std::round(fraction * 100.0f)));
}

bool StartCoverDownload() {
    CoverDownloader& s = cd();
    if (s.urls[0] == '\0') return false;
    std::vector<std::string> templates = SplitCoverUrlTemplates(s.urls);
    join_worker();
    {
        std::lock_guard lock(s.mutex);
        if (s.running) return false;
        s.total = s.done = 0;
        s.status.clear();
        s.status_is_error = false;
        // Set before the thread exists, because a worker that polled for cancellation while this
        // was still false would be told to stop.
        s.running = true;
    }
    s.thread = std::make_unique<std::thread>(CoverDownloaderThreadFunc, std::move(templates));
    return true;
}

// The inner scope releases the mutex before the join. Were it held, the worker could neither poll
// nor finish, and both threads would wait for ever.
void StopCoverDownload() {
    {
        std::lock_guard lock(cd().mutex);
        cd().running = false;
    }
    join_worker();
}

void ResetCoverDownloader() {
    CoverDownloader& s = cd();
    if (s.thread) StopCoverDownload();
    S().cover_downloader_open = false;
    std::memset(s.urls, 0, sizeof(s.urls));
    std::lock_guard lock(s.mutex);
    s.use_title_names = false;
    s.status_is_error = false;
}

void CoverDownloaderThreadFunc(std::vector<std::string> url_templates) {
    CoverDownloaderProgressCallback progress;
    bool use_title_names;
    {
        std::lock_guard lock(cd().mutex);
        use_title_names = cd().use_title_names;
    }
    // Runs without the mutex, which the progress reports lock themselves. The toggle asks for
    // titles instead of serials, and the call takes the opposite sense.
    GameList::DownloadCovers(url_templates, !use_title_names, &progress);
    CoverDownloader& s = cd();
    std::lock_guard lock(s.mutex);
    // An error raises the toast only if no later warning or information report cleared the flag.
    // The lambda carries its own copy of the text, as status may have changed by the time it runs.
    if (s.status_is_error && !s.status.empty()) {
        MTGS::RunOnGSThread([message = s.status] { ImGuiFullscreen::ShowToast("Download Failed", message, 5.0f); });
    }
    // The cache keeps the result of each lookup, a missing cover included, so the new images would
    // not show until it is cleared.
    MTGS::RunOnGSThread([] { ClearCoverImageCache(); });
    s.running = false;
}

void DrawCoverDownloaderDialog() {
    using namespace ImGuiFullscreen;
    CoverDownloader& s = cd();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const UIColors& colors = Colors();
    const std::string title = fmt::format("{} {}", "\uF019", tr("Cover Downloader"));
    ImGui::SetNextWindowSize(ImVec2(LayoutScale(700.0f), 0.0f));
    // The pivot of 0.5 centres the dialog on this point, leaving out the bottom 34 layout units:
    // at a scale of 1 and a height of 1080 the centre lies at 523.
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, (display.y - LayoutScale(34.0f)) * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::OpenPopup(title.c_str());

    PushFontPair(LargeFont());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(15.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colors.primary_text);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, colors.primary_dark);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, colors.primary);
    ImGui::PushStyleColor(ImGuiCol_PopupBg, colors.popup_background);

    // Starts false when a close was requested, so BeginPopupModal skips the body. The title bar's
    // close box and the Close button clear it too, and all three end in the reset at the bottom.
    bool open = !IsCloseMenuRequested();
    if (ImGui::BeginPopupModal(title.c_str(), &open,
                               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                   ImGuiWindowFlags_NoCollapse)) {
        ImGui::PushStyleColor(ImGuiCol_Text, colors.background_text);
        ApplyQueuedFocusReset();
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
        ImGui::TextWrapped("%s", tr("ZAMRIX can automatically download covers for games which do not currently have a "
                                    "cover set. We do not host any cover images, the user must provide their own "
                                    "source for images.").c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(8.0f)));
        ImGui::TextWrapped("%s", tr("Enter one or more cover image URL templates below. Variables such as ${serial} "
                                    "and ${title} are supported. See the desktop cover downloader for more "
                                    "information.").c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));

        // Copies for this frame. The worker can end at any moment, and the push and pop of the
        // disabled flag around the box must see the same value or ImGui's stack loses its balance.
        bool running;
        bool use_title_names;
        {
            std::lock_guard lock(s.mutex);
            running = s.running;
            use_title_names = s.use_title_names;
        }
        ImGui::TextUnformatted(tr("URLs:").c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(4.0f)));
        PushTextFieldStyle(8.0f);
        if (running) ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
        ImGui::InputTextMultiline("##urls", s.urls, sizeof(s.urls), ImVec2(-1.0f, LayoutScale(55.0f)),
                                  ImGuiInputTextFlags_AllowTabInput);
        if (running) ImGui::PopItemFlag();
        PopTextFieldStyle();

        ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));
        const std::string toggle = fmt::format("{} {}", "\uF573", tr("Use Title File Names"));
        // The toggle edits the frame's copy and the setter stores a change. The setter locks the
        // mutex itself, so this has to stay outside the locked scopes.
        if (ToggleButton(toggle.c_str(), tr("Saves covers using the game's title instead of serial number.").c_str(),
                         &use_title_names, !running, 50.0f, LargeFont(), MediumFont()))
            SetCoverDownloaderUseTitleNames(use_title_names);

        {
            // Held while drawing, since the status text is passed by pointer and the worker could
            // replace it.
            std::lock_guard lock(s.mutex);
            if (s.running) {
                ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));
                ImGui::TextUnformatted(s.status.empty() ? tr("Downloading covers...").c_str() : s.status.c_str());
                if (s.total < 1) {
                    // Without a total the bar sweeps from empty to full every two seconds: at time
                    // 5.0 the remainder is 1.0 and the bar is half full.
                    const float t = static_cast<float>(std::fmod(ImGui::GetTime(), 2.0) * 0.5);
                    ImGui::ProgressBar(t, ImVec2(-1.0f, LayoutScale(30.0f)), "");
                } else {
                    const std::string pct = CoverDownloadProgressText(s.done, s.total);
                    ImGui::ProgressBar(static_cast<float>(s.done) / static_cast<float>(s.total),
                                       ImVec2(-1.0f, LayoutScale(30.0f)), pct.c_str());
                }
            }
        }
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(20.0f)));
        const bool has_urls = s.urls[0] != '\0';
        bool running_now;
        {
            std::lock_guard lock(s.mutex);
            running_now = s.running;
        }
        if (running) {
            if (SelectableMenuButton(fmt::format("{} {}", "\uF04D", tr("Stop")).c_str(), false, true, 26.0f,
                                     LargeFont()))
                StopCoverDownload();
        } else if (SelectableMenuButton(fmt::format("{} {}", "\uF04B", tr("Start")).c_str(), false,
                                        has_urls && !running_now, 26.0f, LargeFont())) {
            StartCoverDownload();
        }
        if (SelectableMenuButton(fmt::format("{} {}", "\uF00D", tr("Close")).c_str(), false, true, 26.0f,
                                 LargeFont()))
            open = false;
        EndMenuButtonList();
        ImGui::PopStyleColor();
        ImGui::EndPopup();
    }
    // These pops match the pushes made before the modal and run even when its body was skipped.
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(4);
    PopFontPair();
    if (!open) {
        ImGui::CloseCurrentPopup();
        ResetCoverDownloader();
    }
}

} // namespace FullscreenUI
