/*
 * Looks at each BIOS call before the kernel does, reading arguments from the guest's registers and
 * strings and words from guest RAM. EeObserveSyscall dispatches on the call number; most cases
 * only note something or adjust state and let the kernel run the call, while a true result
 * replaces the kernel's answer. The OSD calls depend on two flags that say whether the guest has
 * written its configuration, and these are set at reset or from a save state. Printed text goes
 * through the formatter here to the EE console, and Deci2 text to its own trace source.
 */
#include "core/ee/interpreter/SyscallObserver.h"

#include "common/Console.h"
#include "common/ShiftJis.h"
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/debug/trace/TraceSources.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/hw/HwPages.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

EeDeci2State eeDeci2;

namespace {
// Limits the guest bytes read for a format or a kputs string, and also the length of formatted
// output.
constexpr size_t kPrintMax = 2048;
// The most bytes call 111 writes: the four configuration bytes and zeros after them.
constexpr u32 kOsdParam2Max = 256;
// The kernel call that starts a boot program, its entry address in a0.
constexpr u32 kExecPs2 = 7;

// True makes the observer leave the OSD reads to the kernel. That is the starting state, until a
// reset with a fast boot pending clears both.
bool g_osd_param_written = true, g_osd_param2_written = true;
// The OSD configuration as the CD/DVD side derives it; that side is not here, so it is zero.
u32 g_osd_config = 0;
u8 g_osd_config2[4] = {};
// Serves for one boot only: call 7 clears it once the breakpoint is added.
bool g_pause_on_entry = false;

u32 reg(u32 r) {
    return cpuRegs.gpr[r].UL[0];
}

// A guest string from RAM-like pages only (never a handler), at most max bytes.
std::string guest_string(u32 address, size_t max) {
    std::string s;
    for (size_t i = 0; i < max; i++) {
        bool valid = false;
        const u8 c = VtlbRamRead8(address + static_cast<u32>(i), &valid);
        if (!valid || c == 0) break;
        s += static_cast<char>(c);
    }
    return s;
}
u32 guest_word(u32 address, bool* valid) {
    return VtlbRamRead32(address, valid);
}

void print(u32 format) {
    // The format is in a0, so the values start at a1 and run on through t3, seven words in all.
    const u32 args[7] = {reg(GPR_a1), reg(GPR_a2), reg(GPR_a3), reg(GPR_t0), reg(GPR_t1), reg(GPR_t2), reg(GPR_t3)};
    EeConsoleWrite(EeFormatGuestPrint(format, args));
}

// The block passed to open stays in guest memory; only its address and handler words are kept in
// eeDeci2, and later sends read the block through them.
void deci2(u32 function, u32 block) {
    bool valid = false;
    switch (function) {
    case 1: // open
        if (!block) {
            eeDeci2.deci2Handler = 0;
            LogDevWarning("Deci2Call.Open > NULL address ignored.");
            return;
        }
        eeDeci2.deci2Address = guest_word(block + 4, &valid);
        eeDeci2.deci2Handler = guest_word(block + 8, &valid);
        return;
    case 2: // close
        eeDeci2.deci2Address = eeDeci2.deci2Handler = 0;
        return;
    case 3: { // send
        if (!eeDeci2.deci2Address) return;
        const u32 length = guest_word(eeDeci2.deci2Address + 4, &valid);
        if (valid && length > 12) {
            // The length counts a 12-byte header in front of the text, so a length of 20 means 8
            // bytes of text starting 12 past the data pointer.
            const u32 data = guest_word(eeDeci2.deci2Address + 16, &valid) + 12;
            // The cap of 255 leaves room for the terminator in the 256-byte buffer: a length of
            // 300 gives min(288, 255) = 255, and the zero lands in the last byte.
            const std::string text = guest_string(data, std::min<u32>(length - 12, 255));
            std::memcpy(eeDeci2.deci2Buffer, text.data(), text.size());
            eeDeci2.deci2Buffer[text.size()] = 0;
            BufferedTraceSource& deci2 = Consoles().deci2Console;
            if (deci2.IsEnabled()) deci2.Write(ShiftJisToUtf8(reinterpret_cast<const char*>(eeDeci2.deci2Buffer)));
        }
        // The word at offset 12 is cleared whether or not there was any text to show.
        const u32 zero = 0;
        VtlbRamWrite32(eeDeci2.deci2Address + 12, &zero);
        return;
    }
    case 16: { // kputs
        const u32 text = guest_word(block, &valid);
        if (valid) EeConsoleWrite(ShiftJisToUtf8(guest_string(text, kPrintMax).c_str()));
        return;
    }
    default:
        return;
    }
}

// Answers call 111 from g_osd_config2 until the guest has written its own values; false passes the
// call to the kernel. With offset 2 and count 4 the guest receives bytes 2 and 3, then two zeros.
bool osd_param2_read() {
    if (g_osd_param2_written) return false;
    const u32 count = std::min(reg(GPR_a1), kOsdParam2Max), offset = reg(GPR_a2), to = reg(GPR_a0);
    if (u64{offset} + count >= 3)
        LogWarning("Warning: GetOsdConfigParam2 Reading extended language/version configs, may be incorrect!");
    for (u32 i = 0; i < count; i++) {
        // The sum is made in 64 bits so that an offset near the top of the 32-bit range cannot
        // wrap round to a small index.
        const u8 b = u64{offset} + i <= 3 ? g_osd_config2[offset + i] : 0;
        VtlbRamWrite8(to + i, &b);
    }
    return true;
}

void osd_param2_write() {
    if (g_osd_param2_written) return;
    const u32 count = reg(GPR_a1), offset = reg(GPR_a2), from = reg(GPR_a0);
    // Only a write covering all four bytes hands later reads to the kernel. After a partial one,
    // reads are still answered from the bytes gathered here.
    if (offset == 0 && count >= 4) g_osd_param2_written = true;
    // Bytes past index 3 are dropped: offset 2 with count 8 stores two bytes. An unreadable source
    // byte leaves the old value in place.
    for (u32 i = 0; count != 0 && offset <= 3 && i < count && offset + i <= 3; i++) {
        bool valid = false;
        const u8 b = VtlbRamRead8(from + i, &valid);
        if (valid) g_osd_config2[offset + i] = b;
    }
}
struct CrtMode {
    u32 mode;
    u32 video;
    const char* name;
};
// Not sorted by mode number, so set_gs_crt searches it from the front.
constexpr CrtMode kCrtModes[] = {
    {0, GsVideoNTSC, "NTSC 640x448 @ 59.940 (59.82)"}, {2, GsVideoNTSC, "NTSC 640x448 @ 59.940 (59.82)"},
    {1, GsVideoPAL, "PAL  640x512 @ 50.000 (49.76)"}, {3, GsVideoPAL, "PAL  640x512 @ 50.000 (49.76)"},
    {26, GsVideoVESA, "VESA 640x480 @ 59.940"}, {27, GsVideoVESA, "VESA 640x480 @ 72.809"},
    {28, GsVideoVESA, "VESA 640x480 @ 75.000"}, {29, GsVideoVESA, "VESA 640x480 @ 85.008"},
    {42, GsVideoVESA, "VESA 800x600 @ 56.250"}, {43, GsVideoVESA, "VESA 800x600 @ 60.317"},
    {44, GsVideoVESA, "VESA 800x600 @ 72.188"}, {45, GsVideoVESA, "VESA 800x600 @ 75.000"},
    {46, GsVideoVESA, "VESA 800x600 @ 85.061"}, {59, GsVideoVESA, "VESA 1024x768 @ 60.004"},
    {60, GsVideoVESA, "VESA 1024x768 @ 70.069"}, {61, GsVideoVESA, "VESA 1024x768 @ 75.029"},
    {62, GsVideoVESA, "VESA 1024x768 @ 84.997"}, {74, GsVideoVESA, "VESA 1280x1024 @ 63.981"},
    {75, GsVideoVESA, "VESA 1280x1024 @ 79.976"}, {80, GsVideoSDTV_480P, "SDTV   720x480 @ 59.94"},
    {81, GsVideoHDTV_1080I, "HDTV 1920x1080 @ 60.00"}, {82, GsVideoHDTV_720P, "HDTV  1280x720 @ ??.???"},
    {83, GsVideoSDTV_576P, "SDTV   768x576 @ ??.???"}, {84, GsVideoHDTV_1080P, "HDTV 1920x1080 @ ??.???"},
    {114, GsVideoDVD_NTSC, "DVD NTSC 640x448 @ ??.???"}, {130, GsVideoDVD_NTSC, "DVD NTSC 640x448 @ ??.???"},
    {115, GsVideoDVD_PAL, "DVD PAL 720x480 @ ??.???"}, {131, GsVideoDVD_PAL, "DVD PAL 720x480 @ ??.???"},
};

// The display mode call: the video mode and interlace choice that the timing follows.
void set_gs_crt() {
    const u32 interlaced = reg(GPR_a0) & 1, m = reg(GPR_a1) & 0xFF, frame = reg(GPR_a2) & 1;
    gsInterlaced = static_cast<u8>(interlaced);
    // Stays in force for a mode missing from the table, which is logged but still stored and
    // passed on to the timing.
    u32 video = GsVideoUnknown;
    const char* name = "";
    const auto found = std::find_if(std::begin(kCrtModes), std::end(kCrtModes), [m](const CrtMode& c) { return c.mode == m; });
    if (found != std::end(kCrtModes)) {
        video = found->video;
        name = found->name;
    } else {
        log_dev_error("Mode %x is not supported.", m);
    }
    gsVideoMode = video;
    // Comes after both gsInterlaced and gsVideoMode are stored, since the timing follows them.
    UpdateVSyncRate(false);
    LogDevWarning("Set GS CRTC configuration. %s %s (%s)", name, interlaced ? "Interlaced" : "Progressive",
                  frame ? "FRAME" : "FIELD");
}
} // namespace

void EeSyscallObserverReset(bool fast_boot_pending) {
    std::memset(&eeDeci2, 0, sizeof eeDeci2);
    // Without a pending fast boot both flags start as true, and the kernel handles the OSD reads
    // itself.
    g_osd_param_written = g_osd_param2_written = !fast_boot_pending;
    g_osd_config = 0;
    std::memset(g_osd_config2, 0, sizeof g_osd_config2);
}

void EeSyscallObserverOsdFlags(bool* param_written, bool* param2_written) {
    *param_written = g_osd_param_written;
    *param2_written = g_osd_param2_written;
}

void EeSyscallObserverSetOsdFlags(bool param_written, bool param2_written) {
    g_osd_param_written = param_written;
    g_osd_param2_written = param2_written;
}

void EeSyscallObserverSetOsdWritten() {
    g_osd_param_written = g_osd_param2_written = true;
}

void EeRequestPauseOnEntry(bool requested) {
    g_pause_on_entry = requested;
}

bool EePauseOnEntryRequested() {
    return g_pause_on_entry;
}

// Only calls 111 and 127 can return true. In the other cases the kernel still runs the call, and
// sees any register changed here.
bool EeObserveSyscall(u32 n) {
    switch (n) {
    case 2:
        set_gs_crt();
        return false;
    case kExecPs2:
        if (g_pause_on_entry) {
            BreakPointsAdd(DebugCpu::Ee, reg(GPR_a0), true, true);
            g_pause_on_entry = false;
        }
        return false;
    case 13:
        LogDevWarning("A tlb refill handler is set. New handler %x", reg(GPR_a1));
        return false;
    // The kernel then works with the replaced a1: with an eeRamSize of 0x08000000 and a2 of
    // 0x10000, it becomes 0x07FF0000.
    case 60:
        // Thread setup: with extended RAM the stack top "end of RAM" is the larger size.
        if (MemoryIsExtendedRam() && reg(GPR_a1) == 0xFFFFFFFF)
            cpuRegs.gpr[GPR_a1].UL[0] = eeRamSize - reg(GPR_a2);
        return false;
    case 74:
        g_osd_param_written = true;
        return false;
    case 75:
        if (g_osd_param_written) return false;
        VtlbRamWrite32(reg(GPR_a0), &g_osd_config);
        // Turns the read into call 74 by changing the low byte of v1, so the kernel stores the
        // configuration just placed at a0. The sign is respected: -75 is 0xFFFFFFB5, and the new
        // byte 0xB6 makes it -74.
        cpuRegs.gpr[GPR_v1].UC[0] = static_cast<s32>(reg(GPR_v1)) < 0 ? static_cast<u8>(-74) : 74;
        g_osd_param_written = true;
        return false;
    case 110:
        osd_param2_write();
        return false;
    case 111:
        return osd_param2_read();
    case 117:
        if (reg(GPR_a0)) print(reg(GPR_a0));
        return false;
    case 124:
        deci2(reg(GPR_a0), reg(GPR_a1));
        return false;
    case 127:
        // With the normal memory size the kernel gives the answer itself.
        if (!MemoryIsExtendedRam()) return false;
        cpuRegs.gpr[GPR_v0].UL[0] = eeRamSize;
        return true;
    default:
        return false;
    }
}

// Rebuilds each conversion as a small host format holding only the parts collected here. For
// "%5.2ld" and the argument 7, the l is skipped, the host gets "%5.2d" and the output is "07"
// after three blanks.
std::string EeFormatGuestPrint(u32 format, const u32 (&args)[7]) {
    const std::string f = guest_string(format, kPrintMax);
    std::string out;
    size_t next = 0;
    // Once the seven words are used up, further conversions receive 0.
    auto arg = [&]() { return next < 7 ? args[next++] : 0u; };
    for (size_t i = 0; i < f.size() && out.size() < kPrintMax; i++) {
        if (f[i] != '%') {
            out += f[i];
            continue;
        }
        // Flags, a width and a precision of at most three digits each; the length modifiers mean nothing
        // for 32-bit guest words.
        std::string spec = "%";
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0", f[j])) spec += f[j++];
        // Digits after the third are consumed but not kept, so "%12345d" has a width of 123. This
        // keeps a padded number within piece.
        for (int d = 0; j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])); j++)
            if (d++ < 3) spec += f[j];
        if (j < f.size() && f[j] == '.') {
            spec += f[j++];
            for (int d = 0; j < f.size() && std::isdigit(static_cast<unsigned char>(f[j])); j++)
                if (d++ < 3) spec += f[j];
        }
        while (j < f.size() && std::strchr("hlLqjzt", f[j])) j++;
        // A format that ends inside a conversion loses that unfinished part.
        if (j >= f.size()) break;
        const char conv = f[j];
        // Has to come before the switch, because several cases continue directly and the loop must
        // resume after the conversion letter.
        i = j;
        char piece[1100];
        switch (conv) {
        case '%':
            out += '%';
            continue;
        case 'd':
        case 'i':
            std::snprintf(piece, sizeof piece, (spec + 'd').c_str(), static_cast<s32>(arg()));
            break;
        case 'u':
        case 'x':
        case 'X':
        case 'o':
            std::snprintf(piece, sizeof piece, (spec + conv).c_str(), arg());
            break;
        case 'c':
            std::snprintf(piece, sizeof piece, (spec + 'c').c_str(), static_cast<int>(arg() & 0xFF));
            break;
        case 'p':
            std::snprintf(piece, sizeof piece, "0x%08x", arg());
            break;
        case 's':
            // The loop condition keeps out.size() below kPrintMax, so the subtraction cannot wrap.
            // A string takes at most 1000 bytes, which fits in piece.
            std::snprintf(piece, sizeof piece, (spec + 's').c_str(),
                          guest_string(arg(), std::min<size_t>(kPrintMax - out.size(), 1000)).c_str());
            break;
        case 'n': // writes nothing anywhere: the argument is only taken
            arg();
            continue;
        // Takes no argument. "%*d" lands here at the star, so it comes out unchanged.
        default: // not a conversion: as it stands
            out += '%';
            out += conv;
            continue;
        }
        // Appends up to the first zero, so a %c whose value is 0 adds no character of its own.
        out += piece;
    }
    // The loop checks the length only before each step, so the last piece can run past the limit
    // and is cut here.
    if (out.size() > kPrintMax) out.resize(kPrintMax);
    return out;
}
