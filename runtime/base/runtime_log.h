// The runtime's recent log lines: components hand over each line they have printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Keeps a copy of a line the caller has already written to stdout or stderr.
void runtime_log_record(std::string_view line);
// Writes the line and a newline to stdout and keeps it.
void runtime_log_line(std::string_view line);

struct RuntimeLogEntry {
    uint64_t sequence;
    std::string text;
};
// The kept lines, oldest first.
std::vector<RuntimeLogEntry> runtime_log_snapshot();
