/*
 * Keeps the newest log lines of the process in one queue behind a mutex, so that a thread can copy
 * them out while others log.
 */
#include "runtime/base/runtime_log.h"

#include <cstdio>
#include <deque>
#include <mutex>

namespace {

constexpr size_t kMaxKeptLines = 4096;

struct RecentLines {
    std::mutex mutex;
    std::deque<RuntimeLogEntry> lines;
    // Numbers go on when old lines are dropped: after 5000 lines the queue holds 905 to 5000.
    uint64_t next = 1;
};

RecentLines& recent_lines() {
    static RecentLines r;
    return r;
}

} // namespace

void runtime_log_record(std::string_view line) {
    if (line.empty()) return;
    RecentLines& r = recent_lines();
    std::lock_guard lock(r.mutex);
    r.lines.push_back({r.next++, std::string(line)});
    while (r.lines.size() > kMaxKeptLines)
        r.lines.pop_front();
}

void runtime_log_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    runtime_log_record(line);
}

std::vector<RuntimeLogEntry> runtime_log_snapshot() {
    RecentLines& r = recent_lines();
    std::lock_guard lock(r.mutex);
    return {r.lines.begin(), r.lines.end()};
}
