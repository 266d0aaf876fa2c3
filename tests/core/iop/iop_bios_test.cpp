/*
 * Checks the core IOP's BIOS helpers: console output, the Kprintf formatter, import tables, and
 * the debug records and symbols made when a library registers. The tests write guest structures
 * straight into IOP RAM, set the argument registers and then call the handler, or run a few guest
 * instructions that lead to it. Console text returns through a listener that appends to g_lines,
 * and library symbols are read back as one string. Console, symbol and debug state is global, so
 * each test resets the machine first and the console tests remove their listener at the end.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/debug/symbols/SymbolGuardian.h"
#include "core/debug/trace/TraceSources.h"
#include "core/iop/bios/IopKprintf.h"
#include "core/iop/bios/IrxNames.h"
#include "core/iop/bios/IrxSymbols.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/hw/IopHwPage1.h"

namespace {

std::vector<std::string> g_lines;
void listen(std::string_view line) {
    // The view is copied into an owned string, so the line outlives the call.
    g_lines.emplace_back(line);
}

bool reset_with_console() {
    if (!iop_test::reset_iop_hw()) return false;
    Consoles().iopConsole.SetEnabled(true);
    // The lines are cleared and the listener set only after the reset, because a CPU reset can
    // write a repeat line still pending from an earlier test, which would then count as this
    // test's output.
    g_lines.clear();
    IopConsoleLog::SetListener(listen);
    return true;
}

TEST(IopConsole, RegisterBytesMakeLines) {
    ASSERT_TRUE(reset_with_console());
    // CR is dropped and LF ends a line, so these five bytes give two lines and no empty one
    // between them.
    for (char c : std::string("A\r\nB\n")) IopMemWrite8(kIopConsoleRegister, static_cast<u8>(c));
    EXPECT_EQ(g_lines, (std::vector<std::string>{"A", "B"}));
    g_lines.clear();
    for (int i = 0; i < 1024; ++i) IopMemWrite8(kIopConsoleRegister, 'x');
    IopMemWrite8(kIopConsoleRegister, '\n');
    // The register hands the channel 1023 characters and then the rest; the channel joins them at its LF.
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], std::string(1024, 'x'));
    IopConsoleLog::SetListener(nullptr);
}

TEST(IopConsole, Ps1PutsRepeatsFold) {
    ASSERT_TRUE(reset_with_console());
    const char* text = "same";
    // Five bytes for four letters: the terminating NUL must reach guest RAM too, since puts gets
    // no length.
    for (u32 i = 0; i < 5; ++i) IopMemWrite8(0x5000 + i, static_cast<u8>(text[i]));
    iopRegs.gpr[9] = 0x3E; // A(3Eh) puts
    iopRegs.gpr[4] = 0x5000;
    iopRegs.pc = 0xA0;
    // The first call prints the line; the next two only raise the repeat count, which is why one
    // line is expected here and "[2 more]" after the reset.
    for (int i = 0; i < 3; ++i) Ps1BiosConsoleHook();
    EXPECT_EQ(g_lines, (std::vector<std::string>{"same"}));
    IopCpuReset(); // the reset writes the pending repeat line
    EXPECT_EQ(g_lines, (std::vector<std::string>{"same", "[2 more]"}));
    // Function 03h takes a descriptor, a buffer and a length in registers 4 to 6. The flush that
    // follows would bring out held text, so a count still at 2 shows that nothing was even queued.
    iopRegs.gpr[9] = 0x03;
    iopRegs.gpr[4] = 2; // write(2, ...) is not echoed
    iopRegs.gpr[5] = 0x5000;
    iopRegs.gpr[6] = 4;
    iopRegs.pc = 0xA0;
    Ps1BiosConsoleHook();
    Ps1ConsoleFlush(true);
    EXPECT_EQ(g_lines.size(), 2u);
    IopConsoleLog::SetListener(nullptr);
}

// Each case gives a format, its argument words and the expected text. An %f argument is one word
// whose integer value is rounded to single precision: 0x40490FDB is 1078530011, and the nearest
// float is 1078530048. An unknown conversion such as %z prints nothing and takes no argument, so
// the 7 still goes to %d, and a lone % at the end is dropped. The 0x6000 given to %s is the guest
// address of the string written below.
TEST(IopKprintf, Conversions) {
    const struct {
        const char* format;
        std::vector<u32> args;
        const char* text;
    } cases[] = {
        {"%5.2f", {0x40490FDB}, "1078530048.00"},
        {"100%%", {}, "100%"},
        {"a%zb%d", {7}, "ab7"},
        {"%ld/%lx", {0xFFFFFFFF, 0xABCDEF12}, "-1/abcdef12"},
        {"%p", {0x1234}, "1234"},
        {"%08X|%c|%s", {0xBEEF, 'q', 0x6000}, "0000BEEF|q|guest"},
        {"end%", {}, "end"},
        {"%1.2.3d%d", {5, 6}, "6"}, // a malformed specification prints nothing and takes its argument
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(iop_test::reset_iop());
        const std::string guest = "guest";
        IopMemWriteBytes(0x6000, guest.c_str(), 6);
        IopMemWriteBytes(0x7000, c.format, static_cast<u32>(std::strlen(c.format) + 1));
        // Word 0 of the argument block is left for the format itself, so the first value goes to
        // 0x8004, the second to 0x8008.
        for (size_t n = 0; n < c.args.size(); ++n) IopMemWrite32(0x8000 + 4 * static_cast<u32>(n + 1), c.args[n]);
        EXPECT_EQ(IopKprintfFormat(0x7000, 0x8000), c.text) << c.format;
    }
}

TEST(IopKprintf, HandledThroughTheImportStub) {
    ASSERT_TRUE(reset_with_console());
    // An import table of "sysmem" with Kprintf's stub: j to itself, then the marker of export 14.
    IopMemWrite32(0x4000, kIrxImportMagic);
    // The layout counts from the magic word: the eight-byte name at +12 and the first stub at +20,
    // which is 0x4014. A shorter name is padded with zeros.
    IopMemWriteBytes(0x400C, "sysmem\0\0", 8);
    IopMemWrite32(0x4014, 0x08000000 | (0x4014 >> 2));
    // The low half of the marker is the export number, 0x0E for 14. It sits in the delay slot of
    // the stub's jump, where it does nothing as an instruction because it targets register 0.
    IopMemWrite32(0x4018, 0x2400000E);
    IopMemWriteBytes(0x7000, "v=%d\n", 6);
    iopRegs.gpr[4] = 0x7000;
    iopRegs.gpr[5] = 42;
    iopRegs.gpr[29] = 0x9000;
    iopRegs.gpr[31] = 0x5000;
    IopMemWrite32(0x5000, 0x08000000 | (0x5000 >> 2)); // j . at the return address
    iopRegs.pc = 0x4014;
    IopInterpExecuteBlock(16);
    EXPECT_EQ(g_lines, (std::vector<std::string>{"v=42"}));
    // Had the stub run as plain code, pc would still circle at 0x4014; 0x5000 shows that the
    // handler took the call and returned through register 31.
    EXPECT_EQ(iopRegs.pc, 0x5000u);
    IopConsoleLog::SetListener(nullptr);
}

// The search walks back from a stub towards the magic word and gives 0 when none lies in reach.
// For a library without a name list, only exports 0 and 2 get a name, and other numbers give an
// empty string. Handlers need the whole library name to match, so "sysmemX" finds none.
TEST(IrxNames, TableSearchAndNames) {
    ASSERT_TRUE(iop_test::reset_iop());
    IopMemWrite32(0x10000, kIrxImportMagic);
    EXPECT_EQ(IrxImportTableAddress(0x10000 + 24), 0x10000u);
    EXPECT_EQ(IrxImportTableAddress(0x10000 + 8188), 0x10000u) << "the last word searched";
    EXPECT_EQ(IrxImportTableAddress(0x10000 + 8192), 0u) << "beyond 8 KiB";
    EXPECT_EQ(IrxFunctionName("sysmem", 4), "AllocSysMemory");
    EXPECT_EQ(IrxFunctionName("ioman", 16), "getstat");
    EXPECT_EQ(IrxFunctionName("thsemap", 6), "SignalSema");
    EXPECT_EQ(IrxFunctionName("nosuchlib", 0), "start");
    EXPECT_EQ(IrxFunctionName("nosuchlib", 2), "shutdown");
    EXPECT_EQ(IrxFunctionName("nosuchlib", 3), "");
    EXPECT_EQ(IrxFunctionName("vblank", 1), "");
    EXPECT_EQ(IrxImportHLE("sysmem", 14), Kprintf_HLE);
    EXPECT_EQ(IrxImportHLE("sysmemX", 14), nullptr);
}

TEST(IrxNames, ThreadListAddressByVersion) {
    for (u32 version : {0x101u, 0x102u}) {
        ASSERT_TRUE(iop_test::reset_iop());
        const u32 table = 0x20000, f = 0x21000;
        IopMemWrite32(table + 8, version);
        IopMemWriteBytes(table + 12, "thbase\0\0", 8);
        // Exports start at +20, so +32 is export 3, whose first two instructions reveal the
        // address looked for.
        IopMemWrite32(table + 32, f);
        IopMemWrite32(f, 0x3C020001); // lui v0, 1
        IopMemWrite32(f + 4, 0x8C42ABCD); // lw v0, 0xABCD(v0): the low half is added without sign
        iopRegs.gpr[4] = table;
        EXPECT_EQ(RegisterLibraryEntries_HLE(), 0);
        // The pair of instructions gives 0x10000 + 0xABCD = 0x1ABCD; a signed low half would give
        // 0xABCD instead. The list then lies 0x42C further on, at 0x1AFF9 for version 0x101, and
        // four bytes later, at 0x1AFFD, from 0x102 on.
        EXPECT_EQ(iopDebugRecord.iopThreadList, 0x1ABCDu + 0x42C + (version >= 0x102 ? 4 : 0)) << version;
    }
    ASSERT_TRUE(iop_test::reset_iop());
    // The module list is found another way: the word at 0x3F0 points just past two marker words,
    // and the list address is counted from the first of them, 0x30000 - 8 + 24 + 16 = 0x30028.
    IopMemWrite32(0x3F0, 0x30000);
    IopMemWrite32(0x30000 - 8, 0x49497350);
    IopMemWrite32(0x30000 - 4, 0x64616F6C);
    iopRegs.gpr[4] = 0x20000;
    RegisterLibraryEntries_HLE();
    EXPECT_EQ(iopDebugRecord.iopModuleList, 0x30000u - 8 + 24 + 16);
}


// A library entry table at `table`: version minor.major, name, exports at the given addresses.
void write_library(u32 table, const char* name, u32 major, u32 minor, const std::vector<u32>& exports) {
    // Major goes in the high byte, so version 1.2 is stored as 0x102.
    IopMemWrite32(table + 8, (major << 8) | minor);
    char padded[8] = {};
    // A name of eight characters fills the field without a terminator; a longer one is cut.
    std::memcpy(padded, name, std::min<size_t>(std::strlen(name), sizeof padded));
    IopMemWriteBytes(table + 12, padded, 8);
    // One word more than the exports is written: the closing zero ends the table, and without it a
    // short table would run on into the exports of a longer one written here before.
    for (size_t i = 0; i <= exports.size(); ++i)
        IopMemWrite32(table + 20 + 4 * static_cast<u32>(i), i < exports.size() ? exports[i] : 0);
}

// Flattens the module database to one string that a test can compare whole: each module with its
// version, then the functions that carry its handle, then a semicolon. An empty database gives an
// empty string.
std::string symbols_text() {
    std::string text;
    R3000SymbolGuardian().Read([&](const ccc::SymbolDatabase& db) {
        for (const auto& [h, m] : db.Modules()) {
            text += m.name + " " + std::to_string(m.major) + "." + std::to_string(m.minor) + ":";
            for (const auto& [fh, f] : db.Functions())
                if (f.module == h) text += " " + f.name + "@" + iop_test::hex(f.address);
            text += ";";
        }
    });
    return text;
}

// Registrations and releases one after another, each with the modules the database then holds.
TEST(IrxNames, RegisteredLibrariesBecomeSymbolModules) {
    struct Step {
        const char* what;
        bool release;
        const char* name;
        u32 major, minor;
        std::vector<u32> exports;
        std::string expected;
    };
    const std::string kSysmem12 = "sysmem 1.2: sysmem[00]::start@0x2000 sysmem[01]::unkn_01@0x2004 sysmem[02]::shutdown@0x2008 "
                                  "sysmem[03]::unkn_03@0x200C sysmem[04]::AllocSysMemory@0x2010;";
    const std::vector<Step> steps = {
        {"named exports", false, "sysmem", 1, 1, {0x1000}, "sysmem 1.1: sysmem[00]::start@0x1000;"},
        {"the same version keeps the first", false, "sysmem", 1, 1, {0x2000, 0x2004, 0x2008, 0x200C, 0x2010},
         "sysmem 1.1: sysmem[00]::start@0x1000;"},
        {"a higher minor replaces it", false, "sysmem", 1, 2, {0x2000, 0x2004, 0x2008, 0x200C, 0x2010}, kSysmem12},
        {"an unknown library", false, "foo", 1, 0, {0x3000, 0x3004},
         kSysmem12 + std::string("foo 1.0: foo[00]::start@0x3000 foo[01]::unkn_01@0x3004;")},
        {"releasing another version removes nothing", true, "sysmem", 1, 1, {},
         kSysmem12 + std::string("foo 1.0: foo[00]::start@0x3000 foo[01]::unkn_01@0x3004;")},
        {"releasing the exact version", true, "sysmem", 1, 2, {}, "foo 1.0: foo[00]::start@0x3000 foo[01]::unkn_01@0x3004;"},
    };
    ASSERT_TRUE(iop_test::reset_iop());
    // The expected texts list the whole database, so modules left by an earlier test must go
    // first.
    R3000SymbolGuardian().ClearIrxModules();
    iopCoreConfig.generateSymbolsForIrxExports = true;
    // The steps build on each other, with no reset between them, so their order matters. The same
    // RAM is overwritten each time, yet sysmem stays listed once foo's table replaces it. A
    // release step has no exports: name and version alone choose the module.
    for (const Step& step : steps) {
        write_library(0x20000, step.name, step.major, step.minor, step.exports);
        iopRegs.gpr[4] = 0x20000;
        EXPECT_EQ(step.release ? ReleaseLibraryEntries_HLE() : RegisterLibraryEntries_HLE(), 0) << step.what;
        EXPECT_EQ(symbols_text(), step.expected) << step.what;
    }
    const std::string previous = symbols_text();
    // With the option off a registration records nothing; the module system's restart forgets them all.
    iopCoreConfig.generateSymbolsForIrxExports = false;
    write_library(0x20000, "bar", 1, 0, {0x4000});
    RegisterLibraryEntries_HLE();
    EXPECT_EQ(symbols_text(), previous);
    // Turned on again before the restart, so that the empty result comes from the restart and not
    // from the option.
    iopCoreConfig.generateSymbolsForIrxExports = true;
    // The jump field holds the word address: 0x224 * 4 = 0x890. The next word is a nop for the
    // delay slot.
    IopMemWrite32(0x100, 0x08000224); // j 0x890
    IopMemWrite32(0x104, 0);
    iopRegs.pc = 0x100;
    IopInterpStep();
    EXPECT_EQ(symbols_text(), "");
}
} // namespace
