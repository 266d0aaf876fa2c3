/*
 * Gathers text into lines and passes each finished line to the log in the colour of its channel.
 * Write does not look at the enabled flag; RecordingLogs::Log checks it before formatting.
 */
#include "core/Recording/RecordingLogs.h"

#include <fmt/format.h>

void ConsoleLogSource::Write(std::string_view text) {
    for (const char c : text) {
        if (c == '\n') {
            Emit();
            continue;
        }
        // Control characters such as tabs are dropped. The unsigned cast keeps UTF-8 bytes from
        // 0x80 up, which would be negative where char is signed.
        if (static_cast<unsigned char>(c) < 32) continue;
        line.push_back(c);
        if (line.size() >= kMaxLine) Emit();
    }
}

void ConsoleLogSource::Emit() {
    LogWrite(LogLevel::Info, colour, line);
    line.clear();
}

ConsoleLogSource& RecordingLogs::Recording() {
    static ConsoleLogSource source("Input Recording Console", "Input Recording",
                                   "Shows recording related logs and information.", LogColour::StrongMagenta);
    return source;
}

ConsoleLogSource& RecordingLogs::Controller() {
    static ConsoleLogSource source("Controller Info", "Controller Info",
                                   "Shows detailed controller input values for port 1, every frame.", LogColour::Red);
    return source;
}

void RecordingLogs::Log(std::string_view text) {
    ConsoleLogSource& log = Recording();
    if (text.empty() || !log.enabled) return;
    log.Write(fmt::format("[REC]: {}\n", text));
}
