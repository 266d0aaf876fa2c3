// The runtime's error messages as SDL message boxes, for the host, which owns the windows.
#pragma once

#include "runtime/core/error_dialog.h"

class SdlErrorDialog final : public ErrorDialog {
public:
    void show(const char* title, const char* text) override;
};
