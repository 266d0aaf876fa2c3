/*
 * Holds the names and descriptions of the log sources, builds the two sets of them on first use
 * and carries their text to the log. Formatted messages go through write_prefixed, which puts the
 * source's name in front and logs at once. Guest console text goes through BufferedTraceSource,
 * which collects characters and logs whole lines without a prefix. The two Apply functions
 * translate settings into the enabled flags; the writing functions here do not look at those
 * flags, so the test is up to their callers.
 */
#include "core/debug/trace/TraceSources.h"

#include <fmt/format.h>

#include <cstdarg>

namespace {

// The colour indexes of the sources: 7 for the trace filters and the plain console sources.
constexpr LogColour kPlain = static_cast<LogColour>(7);

// Table of the trace-filter sources: SIF, then the EE's by bit, then the IOP's by bit.
const TraceSourceInfo kSif{"SIF", "SIF (EE <-> IOP)", ""};
// Position is meaning here: entry i is switched by bit i of the EE filter word in
// ApplyTraceSettings. Inserting or reordering entries would attach names to the wrong bits.
const TraceSourceInfo kEe[TraceFilterSources::kEeCount] = {
    {"Bios", "Bios", "EE kernel calls and DECI2 traffic."},
    {"Memory", "Memory", "EE accesses to memory that is unknown or not mapped."},
    {"GIFtags", "GIFtags", "GIF tags as they are parsed: path, tag kind and counts."},
    {"VIFcodes", "VIFcodes", "VIF codes as they are run: command, tag and interrupts."},
    {"MSKPATH3", "MSKPATH3", "The masking of GIF path 3."},
    {"R5900", "R5900 Core", "Disassembly of the EE instructions run, coprocessors and CACHE aside."},
    {"COP0", "COP0", "Disassembly of the EE's system coprocessor instructions."},
    {"FPU", "COP1/FPU", "Disassembly of the EE's floating-point instructions."},
    {"VUmacro", "COP2/VUmacro", "Disassembly of the EE's VU0 macro instructions."},
    {"Cache", "Cache", "The EE's CACHE instructions as they run."},
    {"HwRegs", "Hardware Regs", "Every access to a known EE hardware register (slow)."},
    {"UnknownRegs", "Unknown Regs", "Accesses to EE registers that are unknown or not handled."},
    {"DmaRegs", "DMA Regs", "Accesses to the EE's DMA registers."},
    {"IPU", "IPU", "The image processor's registers, decoding and DMA."},
    {"DmaCtrl", "DMA Controller", "EE DMA transfers, bus arbitration and stalls."},
    {"Counters", "Counters", "EE counter events and counter register accesses."},
    {"MFIFO", "Scratchpad MFIFO", "The scratchpad's memory FIFO."},
    {"VIF", "VIF", "VIF and VIF code processing in detail."},
    {"GIF", "GIF", "GIF and GIF tag parsing in detail."},
};
// Entry i likewise belongs to bit i of the IOP filter word, so the order must follow the settings.
const TraceSourceInfo kIop[TraceFilterSources::kIopCount] = {
    {"Bios", "Bios", "IOP kernel calls and IRX module activity."},
    {"Memorycards", "Memorycards", "Memory card reads, writes, erases and the rest of the card protocol."},
    {"Pad", "Pad", "Controller traffic on the SIO."},
    {"R3000A", "R3000A Core", "Disassembly of the IOP instructions run, coprocessors aside."},
    {"COP2/GPU", "COP2", "Disassembly of the IOP's geometry coprocessor instructions."},
    {"Memory", "Memory", "IOP accesses to memory that is unknown or not mapped."},
    {"HwRegs", "Hardware Regs", "Every access to a known IOP hardware register."},
    {"UnknownRegs", "Unknown Regs", "Accesses to IOP registers that are unknown or not handled."},
    {"DmaRegs", "DMA Regs", "Accesses to the IOP's DMA registers."},
    {"DmaCtrl", "DMA Controller", "IOP DMA events and transfers."},
    {"Counters", "Counters", "IOP counter events and counter register accesses."},
    {"CDVD", "CDVD", "The disc drive's hardware in detail."},
    {"MDEC", "MDEC", "The motion decoder in detail."},
};

const TraceSourceInfo kElf{"ELF", "ELF", "The headers of the executables that are loaded."};
const TraceSourceInfo kEeRecPerf{"EErecPerf", "EErec Performance",
                                 "Protected pages, split blocks and other costs of the EE recompiler."};
const TraceSourceInfo kPgif{"PGIFout", "PGIF Console", "Traffic of the emulated PS1 GPU interface."};
const TraceSourceInfo kEeConsole{"EEout", "EE Console", "The game's own console text from the EE."};
const TraceSourceInfo kIopConsole{"IOPout", "IOP Console", "The game's own console text from the IOP."};
const TraceSourceInfo kDeci2{"DECI2", "DECI2 Console", "DECI2 console text from the EE."};
const TraceSourceInfo kRecording{"Input Recording", "Input Recording Console",
                                 "What input recording and replay report."};
const TraceSourceInfo kControllerInfo{"Controller Info", "Controller Info",
                                      "The first port's controller values, every frame."};

// The prefix is merged into the format string itself, so a single log call handles everything:
// "SIF" with "%x" becomes "SIF     : %x". A short name must therefore contain no percent sign, or
// it would consume one of the caller's arguments. The width of 8 only pads; "Memorycards" is
// longer and prints in full. The va_list is used up here, and the callers end it.
bool write_prefixed(const TraceSource& source, LogColour colour, const char* format, va_list ap) {
    const std::string prefixed = fmt::format("{:<8}: {}", source.Info().shortName, format);
    LogWriteFormatV(LogLevel::Info, colour, prefixed.c_str(), ap);
    return false;
}

} // namespace

// write_line also calls the listener, so one that is still set must remain callable until the
// source is destroyed, which for the sources in Consoles() is at program exit.
BufferedTraceSource::~BufferedTraceSource() {
    if (!lineBuffer_.empty()) write_line();
}

// The buffer is cleared last because the listener is handed a view into it. That view is good only
// during the call; a listener that wants to keep the line has to copy it.
void BufferedTraceSource::write_line() {
    LogWrite(LogLevel::Info, Colour(), lineBuffer_);
    if (listener_) listener_(lineBuffer_);
    lineBuffer_.clear();
}

bool BufferedTraceSource::Write(std::string_view text) {
    for (const char c : text) {
        // A newline writes even when nothing has been gathered, so blank lines in the guest's text
        // survive.
        if (c == '\n') {
            write_line();
            continue;
        }
        // The cast matters where char is signed: bytes from 0x80 up would compare as negative and
        // be dropped, which would break UTF-8 and other multi-byte text.
        if (static_cast<u8>(c) < 0x20) {
            if (lineBuffer_.size() >= kLineLimit) write_line();
            continue;
        }
        lineBuffer_.push_back(c);
        // Bounds the buffer for a guest that never sends a newline: 5,000 plain characters give
        // one line of 4,096 and leave 904 waiting.
        if (lineBuffer_.size() >= kLineLimit) write_line();
    }
    return false;
}

TraceFilterSources& TraceFilters() {
    // The atomic flag makes a TraceSource impossible to copy, so the elements are built in place
    // from these braces. There is no default constructor either, so raising kEeCount or kIopCount
    // without adding initialisers here does not compile. Each source keeps a pointer to its table
    // entry, not a copy.
    static TraceFilterSources sources{
        {kSif, kPlain},
        {{kEe[0], kPlain},  {kEe[1], kPlain},  {kEe[2], kPlain},  {kEe[3], kPlain},  {kEe[4], kPlain},
         {kEe[5], kPlain},  {kEe[6], kPlain},  {kEe[7], kPlain},  {kEe[8], kPlain},  {kEe[9], kPlain},
         {kEe[10], kPlain}, {kEe[11], kPlain}, {kEe[12], kPlain}, {kEe[13], kPlain}, {kEe[14], kPlain},
         {kEe[15], kPlain}, {kEe[16], kPlain}, {kEe[17], kPlain}, {kEe[18], kPlain}},
        {{kIop[0], kPlain}, {kIop[1], kPlain}, {kIop[2], kPlain}, {kIop[3], kPlain},  {kIop[4], kPlain},
         {kIop[5], kPlain}, {kIop[6], kPlain}, {kIop[7], kPlain}, {kIop[8], kPlain},  {kIop[9], kPlain},
         {kIop[10], kPlain}, {kIop[11], kPlain}, {kIop[12], kPlain}},
    };
    return sources;
}

ConsoleSources& Consoles() {
    // The log's own state is made first, so that it outlives the lines flushed at exit.
    static const LogLevel touched = GetMaxLogLevel();
    (void)touched;
    // The initialisers match the members of ConsoleSources by position, and the entries all have
    // the same shape, so a swapped pair would compile and mislabel two consoles.
    static ConsoleSources sources{
        {kElf, kPlain},
        {kEeRecPerf, kPlain},
        {kPgif, kPlain},
        {kEeConsole, LogColour::Cyan},
        {kIopConsole, LogColour::Yellow},
        {kDeci2, LogColour::Cyan},
        {kRecording, LogColour::StrongMagenta},
        {kControllerInfo, LogColour::Red},
    };
    return sources;
}

// Returns false whatever happens, which lets a caller chain it after the flag test in one
// expression.
bool TraceLogWrite(const TraceSource& source, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write_prefixed(source, source.Colour(), format, ap);
    va_end(ap);
    return false;
}

// The given colour replaces the source's own for this message only; the source is not changed.
bool TraceLogWriteColor(const TraceSource& source, LogColour colour, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    write_prefixed(source, colour, format, ap);
    va_end(ap);
    return false;
}

// Writes each flag in the set, so a cleared bit switches its source off as surely as a set bit
// switches it on. An EE word of 0x21 has bits 0 and 5 set and leaves just "Bios" and "R5900"
// enabled on that side; for SIF only bit 0 of MISC counts.
void ApplyTraceSettings(const ZamrixConfig::TraceLogFilters& filters) {
    TraceFilterSources& s = TraceFilters();
    s.sif.SetEnabled(filters.MISC & 1);
    for (u32 i = 0; i < TraceFilterSources::kEeCount; ++i) s.ee[i].SetEnabled((filters.EE >> i) & 1);
    for (u32 i = 0; i < TraceFilterSources::kIopCount; ++i) s.iop[i].SetEnabled((filters.IOP >> i) & 1);
}

// anyOutput gates all four: without it even recordingConsole goes off, although inputRecording
// defaults to true. The other members of the set keep whatever flag they had.
void ApplyConsoleSettings(const ConsoleLogSettings& settings) {
    ConsoleSources& c = Consoles();
    c.eeConsole.SetEnabled(settings.anyOutput && settings.eeConsole);
    c.iopConsole.SetEnabled(settings.anyOutput && settings.iopConsole);
    c.recordingConsole.SetEnabled(settings.anyOutput && settings.inputRecording);
    c.controlInfo.SetEnabled(settings.anyOutput && settings.controllerInfo);
}
