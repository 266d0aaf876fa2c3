/*
 * Keeps the latest log lines in one mutex-guarded queue and numbers each as it enters;
 * runtime_log_line prints a line before recording it, and runtime_log_records returns a copy.
 */
#include "runtime/runtime_log.h"

#include <cstdio>
#include <mutex>

namespace {

constexpr size_t kMaxRecords = 4096;

struct RecentLines {
    std::mutex mutex;
    std::deque<std::pair<uint64_t, std::string>> lines;
    uint64_t next = 1;
};

RecentLines& recent() {
    static RecentLines r;
    return r;
}

} // namespace

void runtime_log_record(std::string_view line) {
    if (line.empty()) return;
    RecentLines& r = recent();
    std::lock_guard lk(r.mutex);
    r.lines.emplace_back(r.next++, std::string(line));
    // Dropped numbers are not reused: after 4097 recorded lines the queue holds 2 to 4097.
    while (r.lines.size() > kMaxRecords)
        r.lines.pop_front();
}

void runtime_log_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    runtime_log_record(line);
}

std::deque<std::pair<uint64_t, std::string>> runtime_log_records() {
    RecentLines& r = recent();
    std::lock_guard lk(r.mutex);
    return r.lines;
}
