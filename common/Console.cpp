/*
 * Spreads log lines over four sinks: the console, an attached debugger, a file and a host
 * callback, each with its own level in one shared state object. The printf and fmt entry points
 * first compare the message's level with the highest sink level, so an unwanted message costs no
 * formatting. The rest go to LogWriteToSinks, which cuts the text at line breaks and lets
 * WriteOneLine test the sinks separately. The setters change one sink and then recompute that
 * highest level; without this step a newly raised sink would receive nothing.
 */
#include "common/Console.h"

#include "common/ConsolePlatform.h"
#include "common/FileSystem.h"
#include "common/Timer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// An escape sequence with its byte count. The count is passed to append, so it must match the
// text: "\033[30m\033[1m" is 5 + 4 = 9.
struct ColourSequence {
    const char* text;
    u32 length;
};

// Indexed by the numeric value of LogColour, so the order here must follow that enum. Some colours
// share a sequence: Magenta and Orange both give 35.
constexpr ColourSequence s_colours[static_cast<int>(LogColour::Count)] = {
    {"\033[0m", 4},         {"\033[30m\033[1m", 9}, {"\033[32m", 5},        {"\033[31m", 5},
    {"\033[34m", 5},        {"\033[35m", 5},        {"\033[35m", 5},        {"\033[37m", 5},
    {"\033[36m", 5},        {"\033[33m", 5},        {"\033[37m", 5},        {"\033[30m\033[1m", 9},
    {"\033[31m\033[1m", 9}, {"\033[32m\033[1m", 9}, {"\033[34m\033[1m", 9}, {"\033[35m\033[1m", 9},
    {"\033[35m\033[1m", 9}, {"\033[37m\033[1m", 9}, {"\033[36m\033[1m", 9}, {"\033[33m\033[1m", 9},
    {"\033[37m\033[1m", 9},
};

// Levels are read by every logging thread while the embedding code configures them, so they are
// atomic; the stream and its path are guarded by the log mutex.
struct LogState {
    std::atomic<s32> console_level{0};
    // True while the log owns a console that it must release. SetConsoleLogLevel alone reads and
    // writes it, without a lock.
    bool console_attached = false;
    std::atomic<s32> debug_level{0};
    std::atomic<s32> file_level{0};
    std::FILE* file = nullptr;
    std::string file_path;
    std::mutex file_mutex;
    std::atomic<s32> callback_level{0};
    std::atomic<HostLogCallback> callback{nullptr};
    // The highest of the four sink levels, kept so that a log call can be rejected with a single
    // load.
    std::atomic<s32> max_level{0};
    std::atomic<bool> timestamps{true};
    Timer::Value start_time = Timer::GetCurrentValue();
};

LogState& State() {
    static LogState* s_state = [] {
        static LogState state;
        // Registered after the state is built, so it runs before the state is destroyed. A line
        // logged later in the exit finds a null stream in WriteFileLine and is dropped.
        std::atexit([] {
            std::unique_lock lock(state.file_mutex);
            if (state.file) {
                std::fclose(state.file);
                state.file = nullptr;
            }
            state.file_path.clear();
        });
        return &state;
    }();
    return *s_state;
}

// Taken at static initialisation, so that elapsed times count from the library's load.
[[maybe_unused]] const LogState& s_init_state = State();

// Must follow each change of a sink level. With console 3, file 5 and the other two at 0 the
// result is 5, so Debug messages get formatted and then reach the file alone.
void UpdateMaxLevel(LogState& st) {
    s32 m = st.console_level.load();
    m = std::max(m, st.debug_level.load());
    m = std::max(m, st.file_level.load());
    m = std::max(m, st.callback_level.load());
    st.max_level.store(m);
}

// Ten columns with four decimals, so that lines stay aligned: 1.5 seconds gives "[    1.5000] ".
std::string FormatTimestamp(float seconds) {
    return fmt::format("[{:10.4f}] ", seconds);
}

void WriteConsoleLine(LogState& st, LogLevel level, LogColour colour, std::string_view line) {
    const ColourSequence& seq = s_colours[static_cast<int>(colour)];
    std::string text;
    // The 32 spare bytes cover the decoration: up to 9 for the colour, 13 for a usual timestamp
    // and 5 for the reset and line break.
    text.reserve(line.size() + 32);
    text.append(seq.text, seq.length);
    if (st.timestamps.load(std::memory_order_relaxed)) text.append(FormatTimestamp(GetLogElapsedSeconds()));
    text.append(line);
    text.append("\033[0m\n");
    // Levels below Info go to the error stream. LogWarning and LogError log at Info, so their
    // lines go to the output stream.
    ConsolePlatform::Write(level < LogLevel::Info, text);
}

void WriteFileLine(LogState& st, std::string_view line) {
    std::unique_lock lock(st.file_mutex);
    // The level was read without the lock, so the file may have been closed in the meantime.
    if (!st.file) return;
    const bool timestamps = st.timestamps.load(std::memory_order_relaxed);
    const double seconds = static_cast<double>(GetLogElapsedSeconds());
    // An empty view may hold a null pointer, so it is kept away from the %.*s conversion.
    if (!line.empty()) {
        if (timestamps)
            std::fprintf(st.file, "[%10.4f] %.*s\n", seconds, static_cast<int>(line.size()), line.data());
        else
            std::fprintf(st.file, "%.*s\n", static_cast<int>(line.size()), line.data());
    } else {
        if (timestamps)
            std::fprintf(st.file, "[%10.4f] \n", seconds);
        else
            std::fputc('\n', st.file);
    }
    // Flushed per line, so that the lines before a crash are not lost in the stream's buffer.
    std::fflush(st.file);
}

// A line at Info (3), with console 3, file 5, debugger 0 and callback 2, goes to the console and
// the file.
void WriteOneLine(LogState& st, LogLevel level, LogColour colour, std::string_view line) {
    const s32 lvl = static_cast<s32>(level);
    if (lvl <= st.console_level.load(std::memory_order_relaxed)) WriteConsoleLine(st, level, colour, line);
    if (lvl <= st.debug_level.load(std::memory_order_relaxed)) {
        std::string text(line);
        text.push_back('\n');
        ConsolePlatform::WriteDebugger(text);
    }
    if (lvl <= st.file_level.load(std::memory_order_relaxed)) WriteFileLine(st, line);
    if (lvl <= st.callback_level.load(std::memory_order_relaxed)) {
        // The acquire load pairs with the release store in SetHostLogCallback, and the null test
        // covers a callback removed since the level was read. It runs on the logging thread, after
        // the file lock has been released.
        if (HostLogCallback cb = st.callback.load(std::memory_order_acquire)) cb(level, colour, line);
    }
}

} // namespace

// The console is attached or released just when the level crosses zero: 0 to 3 attaches, 3 to 5
// changes the level alone, 5 to 0 releases a console that Attach reported as the log's own.
void SetConsoleLogLevel(LogLevel level) {
    LogState& st = State();
    const s32 old_level = st.console_level.load();
    const s32 new_level = static_cast<s32>(level);
    if (old_level == new_level) return;
    st.console_level.store(new_level);
    UpdateMaxLevel(st);
    if ((old_level > 0) == (new_level > 0)) return;
    if (new_level > 0) {
        st.console_attached = ConsolePlatform::Attach();
    } else if (st.console_attached) {
        st.console_attached = false;
        ConsolePlatform::Release();
    }
}

void SetDebugOutputLogLevel(LogLevel level) {
    LogState& st = State();
    st.debug_level.store(static_cast<s32>(level));
    UpdateMaxLevel(st);
}

// Returns true when a file is open for logging afterwards. The lock is held throughout, so no line
// can be written to a stream that is being closed or replaced.
bool SetFileLogLevel(LogLevel level, std::string path) {
    LogState& st = State();
    std::unique_lock lock(st.file_mutex);
    const s32 lvl = static_cast<s32>(level);
    const auto close_file = [&st]() {
        if (st.file) {
            std::fclose(st.file);
            st.file = nullptr;
        }
        st.file_path.clear();
    };
    if (lvl <= 0 || path.empty()) {
        close_file();
    } else if (!(st.file && st.file_path == path)) {
        // Reached for a new path or when no file is open. Asking again for the open path skips
        // this, since opening with "wb" would erase what has been logged so far.
        close_file();
        Error error;
        st.file =
            FileSystem::OpenSharedCFile(path.c_str(), "wb", FileSystem::FileShareMode::DenyWrite, &error);
        if (st.file) {
            st.file_path = std::move(path);
        } else if (st.console_level.load() > 0) {
            // Written straight to the console: the file level may still be the old one, and the
            // normal log path would then wait for the mutex held here.
            const ColourSequence& seq = s_colours[static_cast<int>(kLogErrorColour)];
            std::string text(seq.text, seq.length);
            if (st.timestamps.load()) text.append(FormatTimestamp(GetLogElapsedSeconds()));
            text.append(fmt::format("Failed to open log file '{}'", path));
            text.append("\033[0m\n");
            ConsolePlatform::Write(true, text);
        }
    }
    // A failed open turns the file sink off, whatever level was asked for.
    st.file_level.store(st.file ? lvl : 0);
    UpdateMaxLevel(st);
    return lvl > 0 && st.file != nullptr;
}

void SetHostLogCallback(LogLevel level, HostLogCallback callback) {
    LogState& st = State();
    // The pointer is stored before the level, so the sink is not enabled ahead of its callback. A
    // null callback forces the level to 0.
    st.callback.store(callback, std::memory_order_release);
    st.callback_level.store(callback ? static_cast<s32>(level) : 0);
    UpdateMaxLevel(st);
}

void SetLogTimestamps(bool enabled) {
    State().timestamps.store(enabled);
}

bool IsConsoleLoggingEnabled() {
    return State().console_level.load() > 0;
}

bool IsFileLoggingEnabled() {
    return State().file_level.load() > 0;
}

LogLevel GetMaxLogLevel() {
    return static_cast<LogLevel>(State().max_level.load(std::memory_order_relaxed));
}

float GetLogElapsedSeconds() {
    return static_cast<float>(Timer::TicksToSeconds(Timer::GetCurrentValue() - State().start_time));
}

// Makes no test against the highest level; the sinks still test their own. "a\nb" gives two lines,
// "a\n" gives "a" and an empty line, and an empty message gives one empty line.
void LogWriteToSinks(LogLevel level, LogColour colour, std::string_view message) {
    LogState& st = State();
    size_t start = 0;
    for (;;) {
        const size_t end = message.find('\n', start);
        if (end == std::string_view::npos) {
            WriteOneLine(st, level, colour, message.substr(start));
            return;
        }
        WriteOneLine(st, level, colour, message.substr(start, end - start));
        start = end + 1;
    }
}

void LogWrite(LogLevel level, LogColour colour, std::string_view message) {
    if (level <= GetMaxLogLevel()) LogWriteToSinks(level, colour, message);
}

void LogWriteFormatV(LogLevel level, LogColour colour, const char* format, va_list ap) {
    if (level > GetMaxLogLevel()) return;
    // Formatting takes two passes, one to measure and one to write. Each uses up its va_list,
    // hence a fresh copy for both; the caller's list is left for the caller to end.
    va_list copy;
    va_copy(copy, ap);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error or an empty result logs nothing, unlike an empty message through
    // LogWriteFmt, which gives a blank line.
    if (length <= 0) return;
    char stack_buffer[512];
    std::string heap_buffer;
    char* buffer = stack_buffer;
    // The terminator needs a byte too: 511 characters still fit the stack buffer, 512 go to the
    // heap.
    if (length >= static_cast<int>(sizeof(stack_buffer))) {
        heap_buffer.resize(static_cast<size_t>(length) + 1);
        buffer = heap_buffer.data();
    }
    va_copy(copy, ap);
    const int written = std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, copy);
    va_end(copy);
    if (written <= 0) return;
    LogWriteToSinks(level, colour, std::string_view(buffer, static_cast<size_t>(written)));
}

void LogWriteFmt(LogLevel level, LogColour colour, fmt::string_view format, fmt::format_args args) {
    if (level > GetMaxLogLevel()) return;
    // The first 500 characters stay on the stack; longer text moves to the heap.
    fmt::basic_memory_buffer<char, 500> buffer;
    fmt::vformat_to(std::back_inserter(buffer), format, args);
    LogWriteToSinks(level, colour, std::string_view(buffer.data(), buffer.size()));
}

// Defines a printf-style logger with fixed level and colour. LogWriteFormatV works on copies of
// the list, so va_end is all that remains to do here.
#define QOR_DEFINE_LOGGER(name, level, colour)                                                               \
    void name(const char* format, ...) {                                                                     \
        va_list ap;                                                                                          \
        va_start(ap, format);                                                                                \
        LogWriteFormatV(level, colour, format, ap);                                                          \
        va_end(ap);                                                                                          \
    }

// The same with the colour chosen by the caller.
#define QOR_DEFINE_COLOUR_LOGGER(name, level)                                                                \
    void name(LogColour colour, const char* format, ...) {                                                   \
        va_list ap;                                                                                          \
        va_start(ap, format);                                                                                \
        LogWriteFormatV(level, colour, format, ap);                                                          \
        va_end(ap);                                                                                          \
    }

// The warning and error members of this family write at the information or verbose level: only their
// colour marks them.
QOR_DEFINE_LOGGER(LogInfo, LogLevel::Info, LogColour::Default)
QOR_DEFINE_LOGGER(LogWarning, LogLevel::Info, kLogWarningColour)
QOR_DEFINE_LOGGER(LogError, LogLevel::Info, kLogErrorColour)
QOR_DEFINE_COLOUR_LOGGER(LogInfoColor, LogLevel::Info)
QOR_DEFINE_LOGGER(LogDev, LogLevel::Dev, LogColour::Default)
QOR_DEFINE_LOGGER(LogDevWarning, LogLevel::Dev, kLogWarningColour)
QOR_DEFINE_LOGGER(log_dev_error, LogLevel::Dev, kLogErrorColour)
QOR_DEFINE_COLOUR_LOGGER(LogDevColour, LogLevel::Dev)
