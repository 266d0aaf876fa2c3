#pragma once

#include "common/Console.h"
#include "common/ProgressCallback.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using qor_test::TempDir;

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);

// Captures what the log hands to its callback sink while it lives.
class LogCapture {
public:
    struct Line {
        LogLevel level;
        LogColour colour;
        std::string text;
    };

    explicit LogCapture(LogLevel level = LogLevel::Trace);
    ~LogCapture();
    std::vector<Line> lines() const;
    std::vector<std::string> texts() const;
    bool contains(const std::string& text) const;
};

// Records the title, the status text, the step count and the values it is given; asks for cancellation
// when told to, or once more than cancel_after values have been seen.
class RecordingProgress final : public ProgressCallback {
public:
    void PushState() override {}
    void PopState() override {}
    bool IsCancelRequested() const override {
        return cancel || (cancel_after >= 0 && static_cast<int>(values.size()) > cancel_after);
    }
    bool IsCancellable() const override { return true; }
    void SetCancelAllowed(bool) override {}
    void SetTitle(std::string_view text) override { title = text; }
    void SetStatusText(std::string_view text) override { status = text; }
    void SetStepCount(u32 count) override { steps = count; }
    void SetProgressValue(u32 value) override { values.push_back(value); }
    void AdvanceStep() override {}
    void SetProgressRange(u32) override {}
    void DisplayError(std::string_view) override {}
    void DisplayWarning(std::string_view) override {}
    void DisplayInformation(std::string_view) override {}
    void DisplayDebugMessage(std::string_view) override {}
    void ModalError(std::string_view) override {}
    bool ModalConfirmation(std::string_view) override { return false; }
    void ModalInformation(std::string_view) override {}

    bool cancel = false;
    int cancel_after = -1;
    u32 steps = 12345;
    std::vector<u32> values;
    std::string title, status;
};
