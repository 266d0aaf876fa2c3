/*
 * Provides the progress receiver for operations that nobody watches: progress calls do nothing,
 * while messages pass through LogText to the log function of their severity. Callers either share
 * one static object or create their own.
 */
#include "common/ProgressCallback.h"

#include "common/Console.h"

#include <string>

ProgressCallback::~ProgressCallback() = default;

namespace {

void LogText(void (*logger)(const char*, ...), std::string_view message) {
    // The message is an argument rather than the format, so a percent sign in it prints as it is;
    // the copy adds the terminator that a string_view need not have.
    logger("%s", std::string(message).c_str());
}

class NullProgressCallbacksImpl final : public ProgressCallback {
public:
    void PushState() override {}
    void PopState() override {}
    bool IsCancelRequested() const override { return false; }
    bool IsCancellable() const override { return false; }
    void SetCancelAllowed(bool) override {}
    void SetTitle(std::string_view) override {}
    void SetStatusText(std::string_view) override {}
    void SetStepCount(u32) override {}
    void SetProgressValue(u32) override {}
    void AdvanceStep() override {}
    void SetProgressRange(u32) override {}
    void DisplayError(std::string_view message) override { LogText(LogError, message); }
    void DisplayWarning(std::string_view message) override { LogText(LogWarning, message); }
    void DisplayInformation(std::string_view message) override { LogText(LogInfo, message); }
    void DisplayDebugMessage(std::string_view message) override { LogText(LogDev, message); }
    void ModalError(std::string_view message) override { LogText(LogError, message); }
    bool ModalConfirmation(std::string_view message) override {
        LogText(LogInfo, message);
        // Nobody can answer, so the question counts as declined.
        return false;
    }
    void ModalInformation(std::string_view message) override { LogText(LogInfo, message); }
};

NullProgressCallbacksImpl s_null_progress;

} // namespace

ProgressCallback* NullProgressCallbacks::Instance() {
    // The object has static storage, so callers must not delete it.
    return &s_null_progress;
}

void NullProgressCallbacks::Create(ProgressCallback** out) {
    *out = new NullProgressCallbacksImpl();
}
