#pragma once

// A modal error message without a parent window. The runtime draws no window itself: the host, which owns
// the windows, passes one in where the user must see a message before anything else runs.
class ErrorDialog {
public:
    virtual ~ErrorDialog() = default;
    virtual void show(const char* title, const char* text) = 0;
};
