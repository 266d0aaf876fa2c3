#include "core/Recording/RecordingLogs.h"

#include <fmt/format.h>

void RecordingLogs::Log(std::string_view text) {
    BufferedTraceSource& log = Recording();
    if (text.empty() || !log.IsEnabled()) return;
    log.Write(fmt::format("[REC]: {}\n", text));
}
