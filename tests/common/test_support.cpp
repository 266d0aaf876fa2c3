/*
 * Gives the tests whole-file reading and writing, a capture of log lines, and the Host hooks for
 * translation and error reports. LogCapture installs CaptureSink as the log callback, which adds
 * to one list for the whole process under a mutex. Captures share that list and callback: a second
 * one empties the list of the first, and the end of either removes the callback.
 */
#include "test_support.h"

#include "common/Host.h"
#include "tests/support/files.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

std::string ReadWholeFile(const std::string& path) { return qor_test::read_file(path); }

void WriteWholeFile(const std::string& path, const std::string& data) { qor_test::write_file(path, data); }

namespace {
std::mutex s_capture_lock;
std::vector<LogCapture::Line> s_captured;

void CaptureSink(LogLevel level, LogColour colour, std::string_view text) {
    std::unique_lock lock(s_capture_lock);
    // Keeps its own copy of the text, as a view need not outlive the call.
    s_captured.push_back({level, colour, std::string(text)});
}
} // namespace

LogCapture::LogCapture(LogLevel level) {
    std::unique_lock lock(s_capture_lock);
    s_captured.clear();
    SetHostLogCallback(level, CaptureSink);
}

LogCapture::~LogCapture() {
    SetHostLogCallback(LogLevel::None, nullptr);
}

std::vector<LogCapture::Line> LogCapture::lines() const {
    // The copy is made under the lock, so a caller can walk it while other threads still log.
    std::unique_lock lock(s_capture_lock);
    return s_captured;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> result;
    for (const Line& line : lines())
        result.push_back(line.text);
    return result;
}

bool LogCapture::contains(const std::string& text) const {
    // lines() takes the lock itself; holding it here as well would deadlock, as std::mutex is not
    // recursive.
    for (const Line& line : lines()) {
        if (line.text.find(text) != std::string::npos) return true;
    }
    return false;
}

// The host glue's hooks, as the graphics library's bridge provides them: no translation.
s32 Host::TranslateText(std::string_view context, std::string_view message, char* buffer, size_t size) {
    // Returns the number of bytes copied, with no NUL added: 5 for "hello", or -1 if the buffer
    // holds only 4.
    if (message.empty()) return 0;
    if (size < message.size()) return -1;
    std::memcpy(buffer, message.data(), message.size());
    return static_cast<s32>(message.size());
}

// Title and message of each report in call order; entries stay until a test clears them.
std::vector<std::pair<std::string, std::string>> g_reported_errors;

void Host::ReportErrorAsync(std::string_view title, std::string_view message) {
    g_reported_errors.emplace_back(title, message);
}
