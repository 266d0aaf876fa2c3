#pragma once
// The cover downloader: a modal dialog in which the user types URL templates, and a worker thread that runs
// the game list's cover download while the dialog shows its progress. The worker and the dialog share only
// the fields below, under one mutex; the thread object belongs to the GS thread, which alone starts, joins
// and frees it.

#include "common/ProgressCallback.h"
#include "common/Types.h"

#include <string>
#include <string_view>
#include <vector>

namespace FullscreenUI {

inline constexpr size_t kCoverUrlBufferSize = 4096;

// What the dialog draws, read under the mutex.
struct CoverDownloaderStatus {
    bool running = false;
    bool use_title_names = false;
    bool status_is_error = false;
    std::string status;
    int total = 0, done = 0;
};
CoverDownloaderStatus GetCoverDownloaderStatus();

// The game list window opens it with an empty box and cleared progress.
void OpenCoverDownloader();
bool IsCoverDownloaderOpen();
// The URL box's text (the text entry writes it; tests set it in its place).
void SetCoverDownloaderUrls(std::string_view text);
void SetCoverDownloaderUseTitleNames(bool value);

// The dialog's Start: the box split into templates and a new worker started; false when the box is empty
// or a download runs. Stop: the running flag cleared, then the worker joined.
bool StartCoverDownload();
void StopCoverDownload();
// Stops a download, joins the worker and forgets the dialog's input (Close, and the UI's shutdown).
void ResetCoverDownloader();

// GS thread, once per frame while the dialog is open.
void DrawCoverDownloaderDialog();
// The worker's body.
void CoverDownloaderThreadFunc(std::vector<std::string> url_templates);

// The box's lines, empty ones dropped.
std::vector<std::string> SplitCoverUrlTemplates(std::string_view text);
// The progress bar's overlay: the percentage rounded half away from zero; empty without a total.
std::string CoverDownloadProgressText(int done, int total);

// The download's reports turned into the shared fields; it asks nothing and stops when the dialog clears
// the running flag.
class CoverDownloaderProgressCallback final : public ProgressCallback {
public:
    void PushState() override {}
    void PopState() override {}
    bool IsCancelRequested() const override;
    bool IsCancellable() const override { return true; }
    void SetCancelAllowed(bool) override {}
    void SetTitle(std::string_view) override {}
    void SetStatusText(std::string_view text) override;
    void SetStepCount(u32) override {}
    void SetProgressValue(u32 value) override;
    void AdvanceStep() override;
    void SetProgressRange(u32 range) override;
    void DisplayError(std::string_view message) override;
    void DisplayWarning(std::string_view message) override;
    void DisplayInformation(std::string_view message) override;
    void DisplayDebugMessage(std::string_view) override {}
    void ModalError(std::string_view message) override { DisplayError(message); }
    bool ModalConfirmation(std::string_view) override { return false; }
    void ModalInformation(std::string_view message) override { DisplayInformation(message); }
};

} // namespace FullscreenUI
