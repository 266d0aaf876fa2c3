/*
 * Gathers console output of IOP programs into lines and writes them to the IOP console as UTF-8.
 * There are two independent sources with their own buffers: bytes stored to a console register,
 * and the text arguments of PS1 BIOS output calls. Register bytes go out when a line ends or its
 * buffer fills. PS1 text passes through Ps1ConsoleFlush, which also folds repeated lines into a
 * count. IopConsoleReset drops the pending state of both.
 */
#include "core/iop/console/IopConsole.h"

#include "core/debug/trace/TraceSources.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"
#include "common/ShiftJis.h"

#include <fmt/format.h>

namespace {
char g_register_line[kIopConsoleRegisterLine + 1];
int g_register_length = 0;
bool g_register_cr = false;

std::string g_ps1_buffer;
std::string g_ps1_last_line;
int g_ps1_repeats = 0;

constexpr u32 kA0 = 4, kA1 = 5, kA2 = 6, kT1 = 9;
constexpr u32 kStringLimit = 0x10000;

// The conversion stops at a NUL. PS1 lines hold none, because the flush has already split them
// there.
void write_sjis(const std::string& text) {
    if (IopConsoleLog::Enabled()) IopConsoleLog::Write(ShiftJisToUtf8(text.c_str()));
}
} // namespace

namespace IopConsoleLog {
void Write(std::string_view text) {
    Consoles().iopConsole.Write(text);
}
void SetListener(void (*listener)(std::string_view line)) {
    Consoles().iopConsole.SetLineListener(listener);
}
bool Enabled() {
    return Consoles().iopConsole.IsEnabled();
}
} // namespace IopConsoleLog

void IopConsoleRegisterWrite(u32 address, u8 value) {
    // The mask drops the segment bits, so the register is recognised through its cached and
    // uncached mirrors too.
    if ((address & 0x1FFFFFFF) != kIopConsoleRegister || !IopConsoleLog::Enabled()) return;
    char c = static_cast<char>(value);
    if (c == '\r') {
        g_register_cr = true;
        // CR ends the line at once, and LFs are then dropped until another kind of byte clears the
        // flag, so "A\r\nB" gives one line break.
        c = '\n';
    } else if (c == '\n' && g_register_cr) {
        return;
    } else {
        g_register_cr = false;
    }
    g_register_line[g_register_length++] = c;
    if (g_register_length == static_cast<int>(kIopConsoleRegisterLine) || c == '\n') {
        // The buffer has one byte more than the line limit, which leaves room for this terminator
        // when the line is full.
        g_register_line[g_register_length] = 0;
        g_register_length = 0;
        write_sjis(g_register_line);
    }
}

// Without `force` an unfinished line waits in the buffer; with it the tail and any pending repeat
// count go out as well. Four lines A, A, A, B print as A, "[2 more]", B.
void Ps1ConsoleFlush(bool force) {
    while (!g_ps1_buffer.empty()) {
        // The explicit length 2 keeps the NUL in the search set; a plain literal would end before
        // it.
        const size_t end = g_ps1_buffer.find_first_of(std::string_view("\n\0", 2));
        size_t take;
        if (end == std::string::npos) {
            if (!force) break;
            take = g_ps1_buffer.size();
        } else {
            g_ps1_buffer[end] = '\n';
            // Empty lines are dropped and do not interrupt a run of repeats.
            if (end == 0) {
                g_ps1_buffer.erase(0, 1);
                continue;
            }
            take = end + 1;
        }
        std::string line = g_ps1_buffer.substr(0, take);
        g_ps1_buffer.erase(0, take);
        if (line == g_ps1_last_line) {
            ++g_ps1_repeats;
            continue;
        }
        if (g_ps1_repeats > 0) {
            if (IopConsoleLog::Enabled()) IopConsoleLog::Write(fmt::format("[{} more]\n", g_ps1_repeats));
            g_ps1_repeats = 0;
        }
        g_ps1_last_line = line;
        write_sjis(line);
    }
    if (force && g_ps1_repeats > 0) {
        if (IopConsoleLog::Enabled()) IopConsoleLog::Write(fmt::format("[{} more]\n", g_ps1_repeats));
        g_ps1_repeats = 0;
    }
}

void Ps1BiosConsoleHook() {
    // Combines the BIOS vector with the function number in t1: pc 0xA0 and t1 0x3C give 0xA3C.
    // Registers are only read here, so the BIOS call itself is not affected.
    const u32 call = ((iopRegs.pc & 0xF0) << 4) | (iopRegs.gpr[kT1] & 0xFF);
    const u32 a0 = iopRegs.gpr[kA0], a1 = iopRegs.gpr[kA1];
    switch (call) {
    case 0xA03:
    case 0xB35:
        // Only output to descriptor 1 is shown; the character calls below test a1 for the same
        // reason.
        if (a0 != 1) return;
        // The count is unsigned, so a negative one from the program becomes huge and is cut to 64
        // KiB.
        for (u32 i = 0, n = std::min<u32>(iopRegs.gpr[kA2], kStringLimit); i < n; ++i)
            g_ps1_buffer.push_back(static_cast<char>(IopMemRead8(a1 + i)));
        break;
    case 0xA09:
    case 0xB3B:
        if (a1 != 1) return;
        g_ps1_buffer.push_back(static_cast<char>(a0));
        break;
    case 0xA3C:
    case 0xB3D: g_ps1_buffer.push_back(static_cast<char>(a0)); break;
    case 0xA3E:
    case 0xB3F:
        g_ps1_buffer += IopMemReadString(a0, kStringLimit);
        g_ps1_buffer.push_back('\n');
        break;
    default: return;
    }
    Ps1ConsoleFlush(false);
}

// A repeat count still pending is lost without being printed.
void IopConsoleReset() {
    Consoles().iopConsole.DiscardLine();
    g_register_length = 0;
    g_register_cr = false;
    g_ps1_buffer.clear();
    g_ps1_last_line.clear();
    g_ps1_repeats = 0;
}
