#pragma once

#include "common/Types.h"

#include <string_view>

// Progress, status and messages of a long operation, and whether it should stop.
class ProgressCallback {
public:
    virtual ~ProgressCallback();

    virtual void PushState() = 0;
    virtual void PopState() = 0;
    virtual bool IsCancelRequested() const = 0;
    virtual bool IsCancellable() const = 0;
    virtual void SetCancelAllowed(bool allowed) = 0;
    virtual void SetTitle(std::string_view title) = 0;
    virtual void SetStatusText(std::string_view text) = 0;
    virtual void SetStepCount(u32 count) = 0;
    virtual void SetProgressValue(u32 value) = 0;
    virtual void AdvanceStep() = 0;
    virtual void SetProgressRange(u32 range) = 0;
    virtual void DisplayError(std::string_view message) = 0;
    virtual void DisplayWarning(std::string_view message) = 0;
    virtual void DisplayInformation(std::string_view message) = 0;
    virtual void DisplayDebugMessage(std::string_view message) = 0;
    virtual void ModalError(std::string_view message) = 0;
    virtual bool ModalConfirmation(std::string_view message) = 0;
    virtual void ModalInformation(std::string_view message) = 0;
};

// Shows nothing and writes every message to the log.
namespace NullProgressCallbacks {
// The shared instance that operations given no callback use.
ProgressCallback* Instance();
// A new object owned by the caller.
void Create(ProgressCallback** out);
} // namespace NullProgressCallbacks
