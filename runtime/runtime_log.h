// The runtime's list of recent log lines, kept beside what it prints.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

void runtime_log_record(std::string_view line);
// Writes the line and a newline to stdout and records it.
void runtime_log_line(std::string_view line);
// The records held now, oldest first: {sequence number, text}.
std::deque<std::pair<uint64_t, std::string>> runtime_log_records();
