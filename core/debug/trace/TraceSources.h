#pragma once
// The named log sources of the emulator core: the trace-filter set (SIF, EE and IOP, one bit of the trace
// settings each) and the console set (executable dumps, recompiler notes, the PS1 GPU interface, the guest
// consoles, input recording and controller input). A writer tests a source's flag before it formats
// anything; the text goes to the common log outputs at the information level in the source's colour.

#include "common/Config.h"
#include "common/Console.h"
#include "common/Types.h"

#include <atomic>
#include <string>
#include <string_view>

struct TraceSourceInfo {
    const char* shortName;   // the prefix of TraceLogWrite's lines
    const char* displayName; // the long name
    const char* description;
};

class TraceSource {
public:
    TraceSource(const TraceSourceInfo& info, LogColour colour) : info_(&info), colour_(colour) {}

    const TraceSourceInfo& Info() const { return *info_; }
    LogColour Colour() const { return colour_; }
    // Written by the settings' thread, read by every writer: relaxed is enough, a change shows at a
    // writer's next test.
    bool IsEnabled() const { return enabled_.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { enabled_.store(enabled, std::memory_order_relaxed); }

private:
    const TraceSourceInfo* info_;
    LogColour colour_;
    std::atomic<bool> enabled_{false};
};

// A source that gathers text into lines: a newline or 4,096 bytes write the line, other bytes below 0x20
// are dropped. One writer at a time. An unfinished line is written when the source goes away.
class BufferedTraceSource : public TraceSource {
public:
    static constexpr size_t kLineLimit = 4096;

    using TraceSource::TraceSource;
    ~BufferedTraceSource();
    BufferedTraceSource(const BufferedTraceSource&) = delete;
    BufferedTraceSource& operator=(const BufferedTraceSource&) = delete;

    // Does not test the flag (callers do); returns false as every trace write does.
    bool Write(std::string_view text);
    // Who reads the lines besides the log (a tool printing the guest's output); null when none.
    void SetLineListener(void (*listener)(std::string_view line)) { listener_ = listener; }
    // Forgets an unfinished line: the machine that wrote it started again.
    void DiscardLine() { lineBuffer_.clear(); }

private:
    void write_line();

    std::string lineBuffer_;
    void (*listener_)(std::string_view line) = nullptr;
};

struct TraceFilterSources {
    static constexpr u32 kEeCount = 19, kIopCount = 13;
    TraceSource sif;
    TraceSource ee[kEeCount];
    TraceSource iop[kIopCount];
};

struct ConsoleSources {
    TraceSource elf;
    TraceSource eeRecPerf;
    TraceSource pgif;
    BufferedTraceSource eeConsole;
    BufferedTraceSource iopConsole;
    BufferedTraceSource deci2Console;
    BufferedTraceSource recordingConsole;
    BufferedTraceSource controlInfo;
};

TraceFilterSources& TraceFilters();
ConsoleSources& Consoles();

// "{:<8}: " with the source's short name before the caller's text.
bool TraceLogWrite(const TraceSource& source, const char* format, ...);
bool TraceLogWriteColor(const TraceSource& source, LogColour colour, const char* format, ...);

// The 33 trace-filter flags from the trace settings' bits (the record's own "Enabled" switches none).
void ApplyTraceSettings(const ZamrixConfig::TraceLogFilters& filters);
// The four console flags the "Logging" section switches: from their keys while a log output is on, all off
// while none is.
struct ConsoleLogSettings {
    bool anyOutput = false;
    bool eeConsole = false, iopConsole = false, inputRecording = true, controllerInfo = false;
};
void ApplyConsoleSettings(const ConsoleLogSettings& settings);
