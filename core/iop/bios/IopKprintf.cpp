/*
 * Expands a printf-style format held in IOP memory and sends the text to the IOP console.
 * Kprintf_HLE lays the four register arguments out as consecutive words on the stack, so that
 * IopKprintfFormat can fetch arguments from memory by number alone. A specification that takes a
 * value is rebuilt, checked and passed to snprintf together with that one value, and the result is
 * cut to the room left in the text.
 */
#include "core/iop/bios/IopKprintf.h"

#include "core/iop/console/IopConsole.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/ShiftJis.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr u32 kFormatLimit = 0x10000;
constexpr size_t kTextLimit = 4095;
constexpr size_t kConsoleBytes = 1023;
constexpr u32 kA0 = 4, kSp = 29, kRa = 31;

// Flags such as '-' are not collected and so count as the conversion themselves: "%-5d" prints
// nothing for "%-" and then the literal "5d".
bool is_spec_char(char c) {
    return c == '.' || c == 'l' || (c >= '0' && c <= '9');
}

// The collected specification with its length letters dropped and the conversion given: every value
// reaches the C formatter as the 32-bit type the conversion expects.
std::string rebuild(const std::string& spec, char conversion) {
    std::string out;
    for (char c : spec)
        if (c != 'l') out.push_back(c);
    out.push_back(conversion);
    return out;
}

// Only a width and a precision reach the C formatter: "%", digits, at most one ".", digits, the conversion.
bool well_formed(const std::string& spec) {
    bool dot = false;
    // The bounds skip the leading '%' and the closing conversion. "%8.3d" passes, "%1.2.3d" fails
    // at its second dot.
    for (size_t i = 1; i + 1 < spec.size(); ++i) {
        if (spec[i] == '.') {
            if (dot) return false;
            dot = true;
        } else if (spec[i] < '0' || spec[i] > '9') {
            return false;
        }
    }
    return true;
}

template <typename T>
void append(std::string& text, const std::string& spec, T value) {
    // The caller has already fetched the value, so a rejected specification still uses up its
    // argument and the later ones stay aligned.
    if (!well_formed(spec)) return;
    const size_t room = kTextLimit - text.size();
    if (room == 0) return;
    std::string buffer(room + 1, '\0');
    const int n = std::snprintf(buffer.data(), room + 1, spec.c_str(), value);
    if (n <= 0) return;
    // snprintf returns the length the whole text would have had, hence the cap: with 4090 bytes in
    // `text` and "%10d", room is 5, n is 10 and 5 bytes are added.
    text.append(buffer.data(), std::min<size_t>(static_cast<size_t>(n), room));
}
} // namespace

std::string IopKprintfFormat(u32 format, u32 argBase) {
    const std::string fmt = IopMemReadString(format, kFormatLimit);
    std::string text;
    // Argument 0 is the format itself, so the values start at argBase + 4.
    u32 arg = 1;
    auto next = [&] { return IopMemRead32(argBase + 4 * arg++); };
    for (size_t i = 0; i < fmt.size() && text.size() < kTextLimit; ++i) {
        if (fmt[i] != '%') {
            text.push_back(fmt[i]);
            continue;
        }
        std::string spec = "%";
        size_t j = i + 1;
        while (j < fmt.size() && is_spec_char(fmt[j])) spec.push_back(fmt[j++]);
        if (j >= fmt.size()) break; // a specification that runs to the end prints nothing
        const char conversion = fmt[j];
        i = j;
        switch (conversion) {
        case 'd': case 'i': case 'D':
            append(text, rebuild(spec, 'd'), static_cast<s32>(next()));
            break;
        case 'o': case 'u': case 'x': case 'X':
            append(text, rebuild(spec, conversion), next());
            break;
        case 'O': case 'U':
            append(text, rebuild(spec, static_cast<char>(conversion - 'A' + 'a')), next());
            break;
        case 'p': append(text, rebuild(spec, 'x'), next()); break;
        case 'c': append(text, rebuild(spec, 'c'), static_cast<int>(next() & 0xFF)); break;
        case 's': {
            const std::string s = IopMemReadString(next(), kFormatLimit);
            append(text, rebuild(spec, 's'), s.c_str());
            break;
        }
        case 'f': case 'F':
            append(text, rebuild(spec, conversion), static_cast<double>(static_cast<float>(next())));
            break;
        case 'a': case 'A': case 'e': case 'E': case 'g': case 'G':
            append(text, rebuild(spec, conversion), static_cast<double>(next()));
            break;
        case '%': text.push_back('%'); break;
        default: break; // an unknown conversion prints nothing and takes no argument
        }
    }
    if (text.size() > kTextLimit) text.resize(kTextLimit);
    return text;
}

int Kprintf_HLE() {
    const u32 sp = iopRegs.gpr[kSp];
    // The MIPS calling convention reserves these four stack words for the callee to store a0-a3; a
    // fifth argument already lies at sp + 16, right behind them.
    for (u32 i = 0; i < 4; ++i) IopMemWrite32(sp + 4 * i, iopRegs.gpr[kA0 + i]);
    // Set before the console check, so the call is answered even when nothing is printed.
    iopRegs.pc = iopRegs.gpr[kRa];
    if (!IopConsoleLog::Enabled()) return 1;
    std::string text = IopKprintfFormat(iopRegs.gpr[kA0], sp);
    // The limit counts Shift-JIS bytes; the UTF-8 text can be longer.
    if (text.size() > kConsoleBytes) text.resize(kConsoleBytes);
    IopConsoleLog::Write(ShiftJisToUtf8(text.c_str()));
    return 1;
}
