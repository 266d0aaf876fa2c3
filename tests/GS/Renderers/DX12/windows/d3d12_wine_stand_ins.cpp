// Stand-ins for the parts of the library the Direct3D 12 test program does not build: the log keeps its
// lines for the checks and writes them to stderr; assertion reports are logged; the pipeline cache makes
// every pipeline anew.
#include "GS/Renderers/DX12/GSShaderCache12.h"
#include "common/Assertions.h"
#include "common/Console.h"
#include "tests/GS/Renderers/DX12/windows/d3d12_wine_test.h"

#include <cstdarg>
#include <cstdio>

// The list is built on first use, so a line logged during static initialisation still finds it.
// Callers share one list by reference.
std::vector<std::string>& d3d12_wine::log_lines() {
    static std::vector<std::string> lines;
    return lines;
}

// Matches any part of a line, with case. Nothing here clears the list, so a line from an earlier
// step of the same run also counts.
bool d3d12_wine::logged(const std::string& text) {
    for (const std::string& l : log_lines())
        if (l.find(text) != std::string::npos) return true;
    return false;
}

LogLevel GetMaxLogLevel() { return LogLevel::Dev; }
// The view need not end in a zero byte, so its length is passed to fprintf as the precision.
void LogWrite(LogLevel, LogColour, std::string_view message) {
    d3d12_wine::log_lines().emplace_back(message);
    std::fprintf(stderr, "%.*s\n", int(message.size()), message.data());
}
void LogWriteFormatV(LogLevel level, LogColour colour, const char* format, va_list ap) {
    // Longer messages are cut to 4095 characters and a closing zero; the LogWriteFmt path has no
    // such limit.
    char text[4096];
    std::vsnprintf(text, sizeof(text), format, ap);
    LogWrite(level, colour, text);
}
void LogWriteFmt(LogLevel level, LogColour colour, fmt::string_view format, fmt::format_args args) {
    LogWrite(level, colour, fmt::vformat(format, args));
}
// Defines one printf-style function for each name. The arguments go on as a va_list, so all of
// them end in LogWrite and are kept for logged().
#define QOR_STAND_IN_LOG(name, level, colour)                                                                   \
    void name(const char* format, ...) {                                                                       \
        va_list ap;                                                                                            \
        va_start(ap, format);                                                                                  \
        LogWriteFormatV(level, colour, format, ap);                                                            \
        va_end(ap);                                                                                            \
    }
// Warnings and errors differ from information only in colour, which LogWrite ignores along with
// the level, so checks can tell lines apart by their text alone.
QOR_STAND_IN_LOG(LogInfo, LogLevel::Info, LogColour::Default)
QOR_STAND_IN_LOG(LogWarning, LogLevel::Info, kLogWarningColour)
QOR_STAND_IN_LOG(LogError, LogLevel::Info, kLogErrorColour)
QOR_STAND_IN_LOG(LogDev, LogLevel::Dev, LogColour::Default)

void ReportAssertionFailure(const char* path, int line, const char* function, const char* message) {
    // The report goes through LogError, so a check can find it with logged(), and this function
    // then returns to its caller.
    LogError("%s:%d: assertion failed in function %s: %s", path, line, function, message);
}

// Nothing is kept between calls: asking twice with one description creates two pipelines. The
// result code stays local, and the caller sees only the pointer.
D3D12::PipelineStatePtr GSShaderCache12::GetPipelineState(D3D12::Device& device, const D3D12::GraphicsPipelineDesc& desc) {
    s32 result = 0;
    return device.CreateGraphicsPipelineState(desc, result);
}
D3D12::PipelineStatePtr GSShaderCache12::GetComputePipelineState(D3D12::Device& device,
                                                                 const D3D12::ComputePipelineDesc& desc) {
    s32 result = 0;
    return device.CreateComputePipelineState(desc, result);
}
