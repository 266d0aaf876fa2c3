// The core's log sources: TraceLogWrite's prefixed lines, the buffered sources' lines (and the unfinished
// one written when a source goes away), the console flags as the logging settings set them, the trace
// flags as the trace settings' bits set them.
#include "core/debug/trace/TraceSources.h"

#include "core/VMManager/VMManager.h"

#include "common/MemorySettingsInterface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// One captured log line. The defaulted equality lets a test compare whole vectors, so the number
// of lines, their order, colour and text must all match.
struct Line {
    LogColour colour;
    std::string text;
    bool operator==(const Line&) const = default;
};

// Used by the test library to print a mismatch; the colour appears as its number.
std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << static_cast<int>(l.colour) << " '" << l.text << "'";
}

// Guards g_lines whenever a line is added or taken, so the callback may run on another thread than
// the test.
std::mutex g_lock;
std::vector<Line> g_lines;

// Lines of other levels are dropped, so the expected lists hold Info lines alone. The text is
// copied because a string_view does not own its characters.
void keep(LogLevel level, LogColour colour, std::string_view text) {
    if (level != LogLevel::Info) return;
    std::lock_guard lock(g_lock);
    g_lines.push_back({colour, std::string(text)});
}

class TraceSources : public ::testing::Test {
protected:
    // Empties the list before the callback is installed, so lines left by an earlier test cannot
    // enter this one's results.
    void SetUp() override {
        g_lines.clear();
        SetHostLogCallback(LogLevel::Info, keep);
    }
    void TearDown() override { SetHostLogCallback(LogLevel::None, nullptr); }
    // Swapping hands over the lines and leaves g_lines empty, so each call returns just what was
    // logged since the one before. The checks in a test therefore depend on their order.
    static std::vector<Line> taken() {
        std::lock_guard lock(g_lock);
        std::vector<Line> out;
        out.swap(g_lines);
        return out;
    }
};

TEST_F(TraceSources, TraceLogWritePutsTheShortNameInAnEightCharacterField) {
    ConsoleSources& c = Consoles();
    // Short names are padded to eight characters before the colon: "ELF" gets five spaces,
    // "PGIFout" one. "EErecPerf" has nine characters and must come out whole, pushing its colon
    // one place right.
    TraceLogWrite(c.elf, "entry:\t    %08x", 0x100008u);
    TraceLogWrite(c.eeRecPerf, "Pagesplit @ %08X : size=%d insts", 0x1000u, 3);
    // The percent sign arrives as an argument and must come out unchanged, which it would not if
    // the finished text were used as a format again.
    TraceLogWrite(c.pgif, "%s", "100%");
    TraceLogWriteColor(c.eeRecPerf, LogColour::StrongGold, "Clearing Manual Block @ 0x%08X  [size=%d]", 0x2000u, 4);
    const LogColour plain = static_cast<LogColour>(7);
    EXPECT_EQ(taken(), (std::vector<Line>{{plain, "ELF     : entry:\t    00100008"},
                                          {plain, "EErecPerf: Pagesplit @ 00001000 : size=3 insts"},
                                          {plain, "PGIFout : 100%"},
                                          {LogColour::StrongGold, "EErecPerf: Clearing Manual Block @ 0x00002000  [size=4]"}}));
}

TEST_F(TraceSources, ABufferedSourceWritesWholeLines) {
    static const TraceSourceInfo info{"Test", "Test", ""};
    {
        BufferedTraceSource source(info, LogColour::Cyan);
        source.Write("ab");
        EXPECT_TRUE(taken().empty()) << "no line before its newline";
        // The first newline ends the pending "ab"; the second ends a line with nothing in it,
        // which is still written as an empty line.
        source.Write("\n\n");
        // The tab and the control byte 0x01 are dropped, while the two bytes of a UTF-8 character,
        // both above 0x7F, pass through.
        source.Write("a\tb\x01\xC3\xA9\n");
        EXPECT_EQ(taken(), (std::vector<Line>{{LogColour::Cyan, "ab"}, {LogColour::Cyan, ""}, {LogColour::Cyan, "ab\xC3\xA9"}}));
        // One byte short of the limit, so nothing is written yet. The "y" that follows is byte
        // 4,096 and forces the line out without a newline; "z" then starts a new line that the
        // newline ends.
        source.Write(std::string(4095, 'x'));
        EXPECT_TRUE(taken().empty());
        source.Write("yz\n");
        const std::vector<Line> full = taken();
        ASSERT_EQ(full.size(), 2u) << "4,096 bytes write the line; the rest starts the next";
        EXPECT_EQ(full[0].text, std::string(4095, 'x') + "y");
        EXPECT_EQ(full[1].text, "z");
        // Stays in the buffer until the closing brace destroys the source, so the check for it has
        // to stand after the block.
        source.Write("unfinished");
    }
    EXPECT_EQ(taken(), (std::vector<Line>{{LogColour::Cyan, "unfinished"}})) << "an unfinished line is not lost";
}

TEST_F(TraceSources, TheSetsNameEverySourceOnce) {
    const TraceFilterSources& f = TraceFilters();
    const ConsoleSources& c = Consoles();
    EXPECT_STREQ(f.sif.Info().displayName, "SIF (EE <-> IOP)");
    EXPECT_STREQ(f.sif.Info().description, "");
    EXPECT_STREQ(f.iop[4].Info().shortName, "COP2/GPU");
    EXPECT_STREQ(f.iop[4].Info().displayName, "COP2");
    // Nine single sources; the EE and IOP arrays must supply the other 32 to reach 41.
    std::vector<const TraceSource*> all = {&f.sif, &c.elf, &c.eeRecPerf, &c.pgif, &c.eeConsole, &c.iopConsole,
                                           &c.deci2Console, &c.recordingConsole, &c.controlInfo};
    for (const TraceSource& s : f.ee) all.push_back(&s);
    for (const TraceSource& s : f.iop) all.push_back(&s);
    ASSERT_EQ(all.size(), 41u);
    // Collects the short names found in both arrays. For these seven a short name alone does not
    // tell the EE source from the IOP one.
    std::set<std::string> ee_names, shared;
    for (const TraceSource& s : f.ee) ee_names.insert(s.Info().shortName);
    for (const TraceSource& s : f.iop)
        if (ee_names.count(s.Info().shortName)) shared.insert(s.Info().shortName);
    EXPECT_EQ(shared, (std::set<std::string>{"Bios", "Memory", "HwRegs", "UnknownRegs", "DmaRegs", "DmaCtrl", "Counters"}));
    for (const TraceSource* s : all) {
        SCOPED_TRACE(s->Info().shortName);
        const size_t n = std::strlen(s->Info().shortName);
        EXPECT_TRUE(n >= 3 && n <= 15);
        EXPECT_FALSE(std::strchr(s->Info().shortName, '%'));
        EXPECT_FALSE(std::strchr(s->Info().displayName, '&')) << "no menu accelerators";
    }
}

TEST_F(TraceSources, TraceFlagsFollowTheirBits) {
    ZamrixConfig::TraceLogFilters trace;
    // The master switch is off, yet the sources below must still turn on: each flag mirrors its
    // own bit and leaves Enabled out of account.
    trace.Enabled = false;
    trace.EE = (1u << 9) | (1u << 18);
    trace.IOP = 1u << 12;
    // Bit 0 of MISC drives the SIF source.
    trace.MISC = 1;
    ApplyTraceSettings(trace);
    const TraceFilterSources& f = TraceFilters();
    EXPECT_TRUE(f.sif.IsEnabled());
    for (u32 i = 0; i < TraceFilterSources::kEeCount; ++i) EXPECT_EQ(f.ee[i].IsEnabled(), i == 9 || i == 18) << i;
    for (u32 i = 0; i < TraceFilterSources::kIopCount; ++i) EXPECT_EQ(f.iop[i].IsEnabled(), i == 12) << i;
    // Applying default settings must clear a flag set earlier, not just add new ones. The sources
    // are shared, so this also keeps bit 9 from staying on for later tests.
    ApplyTraceSettings({});
    EXPECT_FALSE(f.ee[9].IsEnabled());
}

TEST_F(TraceSources, ConsoleFlagsNeedALogOutput) {
    const ConsoleSources& c = Consoles();
    // Reads the flags afresh on each call, in the order EE console, IOP console, recording
    // console, controller info.
    const auto flags = [&] {
        return std::vector<bool>{c.eeConsole.IsEnabled(), c.iopConsole.IsEnabled(), c.recordingConsole.IsEnabled(),
                                 c.controlInfo.IsEnabled()};
    };
    MemorySettingsInterface si;
    si.SetBoolValue("Logging", "EnableFileLogging", false);
    si.SetBoolValue("Logging", "EnableSystemConsole", false);
    // One output out of the three is enough for the console flags to take effect.
    si.SetBoolValue("Logging", "EnableLogWindow", true);
    VMManager::ApplyLogSettings(si);
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, true, false})) << "the defaults with an output on";
    si.SetBoolValue("Logging", "EnableEEConsole", true);
    si.SetBoolValue("Logging", "EnableControllerLogs", true);
    VMManager::ApplyLogSettings(si);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, true, true}));
    // The EE and controller settings are still true here; with the last output gone, their flags
    // must drop all the same.
    si.SetBoolValue("Logging", "EnableLogWindow", false);
    VMManager::ApplyLogSettings(si);
    EXPECT_EQ(flags(), (std::vector<bool>{false, false, false, false})) << "every output off";
    EXPECT_FALSE(c.deci2Console.IsEnabled());
    EXPECT_FALSE(c.elf.IsEnabled());
}

} // namespace
