#pragma once
// Host hooks that the emulator core calls, answered headlessly by the library.

#include "gsbridge/bridge_environment.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Host {
void ReportInfoAsync(std::string_view title, std::string_view message);
// The library has no CPU thread to run work on: the request is refused with a message.
bool RunOnCPUThread(std::function<void()> function, bool block);
std::optional<RenderWindowInfo> GetRenderWindowInfo();
std::string ReadClipboardText();
std::string TranslatePluralToString(std::string_view message, int count);
} // namespace Host
