/*
 * Follows the guest pc through the BIOS loader and patches guest memory at the places it
 * recognises. EeBootHooksReset forgets the learned addresses and decides whether to watch at all.
 * EeBootCheckPc then learns the main routine at the loader's entry, and eeloadHook, run there,
 * picks the ELF name and writes it over the loader's own path. Only after that can eeloadHook2
 * append the launch arguments, since it works from the address eeloadHook stored. They share
 * eeBootHooks, where a zero address means not known yet, and reach the VM through the optional
 * callbacks in eeBootVm.
 */
#include "core/ee/interpreter/BootHooks.h"

#include "common/Console.h"
#include "core/ee/interpreter/SyscallObserver.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"

#include <cstring>

EeBootHookState eeBootHooks;
EeBootVm eeBootVm;
bool eeBootWatching = false;

namespace {
constexpr u32 kArgsHookNew = 0x822B8, kArgsHookOld = 0x82170;
constexpr u32 kOsdsysScanEnd = 0xA2000;
constexpr char kOsdsys[] = "rom0:OSDSYS";
// A loader string longer than this is no string of the loader's.
constexpr u32 kStringMax = 0x1000;

// Guest memory through the RAM-only accessors: an address that maps nothing is never touched.
bool read8(u32 address, u8* out) {
    bool valid = false;
    *out = VtlbRamRead8(address, &valid);
    return valid;
}
bool write8(u32 address, u8 value) {
    return VtlbRamWrite8(address, &value);
}
u32 read32(u32 address, bool* valid) {
    return VtlbRamRead32(address, valid);
}
bool write32(u32 address, u32 value) {
    return VtlbRamWrite32(address, &value);
}
bool is_jal(u32 address) {
    bool valid = false;
    const u32 word = read32(address, &valid);
    return valid && (word >> 26) == 3;
}

// The string's length, or -1 when it runs into unmapped memory or past the limit.
int string_length(u32 address) {
    for (u32 i = 0; i < kStringMax; i++) {
        u8 c;
        if (!read8(address + i, &c)) return -1;
        if (c == 0) return static_cast<int>(i);
    }
    return -1;
}
// An unreadable or overlong string comes back empty, because string_length's -1 keeps the loop
// from running.
std::string read_string(u32 address) {
    const int n = string_length(address);
    std::string s;
    for (int i = 0; i < n; i++) {
        u8 c = 0;
        read8(address + static_cast<u32>(i), &c);
        s += static_cast<char>(c);
    }
    return s;
}
// Writes the text with its NUL; false when some of it has no memory.
bool write_string(u32 address, const std::string& text) {
    for (size_t i = 0; i <= text.size(); i++)
        if (!write8(address + static_cast<u32>(i), i < text.size() ? static_cast<u8>(text[i]) : 0)) return false;
    return true;
}

std::string launch_arguments() {
    return eeBootVm.launch_arguments ? eeBootVm.launch_arguments() : std::string();
}
bool fast_boot_pending() {
    return eeBootVm.fast_boot_pending && eeBootVm.fast_boot_pending();
}

// The game's ELF name when a fast boot chooses it, else empty.
std::string fast_boot_name() {
    const std::string host = eeBootVm.host_elf_path ? eeBootVm.host_elf_path() : std::string();
    if (!host.empty()) return "host:" + host;
    std::string path;
    if (!eeBootVm.disc_boot) return path;
    // For a disc of another type the name stays empty, and eeloadHook then treats the boot as a
    // normal one.
    if (eeBootVm.disc_boot(path) == 2) return path;
    LogWarning("Not allowing fast boot for non-PS2 ELF %s", path.c_str());
    return std::string();
}

// Joins the loader's own arguments and the launch arguments into one string, then splits it again
// and rewrites argv and a0. This relies on the argument strings lying back to back in memory, as
// the new text goes after the last one.
void supply_module_arguments(u32 argc, u32 argv, const std::string& elf_name, const std::string& args) {
    LogInfo("eeloadHook: Supplying launch argument(s) '%s' to module '%s'...", args.c_str(), elf_name.c_str());
    u32 end = 0;
    for (u32 i = 0; i < argc; i++) {
        bool valid = false;
        const u32 arg = read32(argv + 4 * i, &valid);
        const int n = valid ? string_length(arg) : -1;
        if (n < 0) return;
        end = arg + static_cast<u32>(n);
        // Each argument's NUL becomes a space, so that all of them are one string.
        if (!write8(end, ' ')) return;
    }
    if (!write_string(end + 1, args)) return;
    bool valid = false;
    const u32 first = read32(argv, &valid);
    if (!valid) return;
    const int n = ParseArgumentString(first);
    for (int i = 0; i < n; i++) write32(argv + 4 * static_cast<u32>(i), static_cast<u32>(eeBootHooks.argumentSlots[i]));
    cpuRegs.gpr[GPR_a0].UD[0] = static_cast<u64>(n);
}

// A JAL at one of these addresses tells the loader layouts apart; with no match the hook address
// is left as it was.
void choose_args_hook() {
    if (is_jal(0x825B0) || is_jal(0x82618) || is_jal(0x82600))
        eeBootHooks.eeloadArgsHookAddress = kArgsHookNew;
    else if (is_jal(0x82470))
        eeBootHooks.eeloadArgsHookAddress = kArgsHookOld;
    else
        LogWarning("intExecute: Could not enable launch arguments for fast boot mode; unidentified BIOS version.");
}
} // namespace

void EeBootHooksReset() {
    std::memset(&eeBootHooks, 0, sizeof eeBootHooks);
    eeBootWatching = eeBootVm.elf_started && !eeBootVm.elf_started();
}

// Works in place: spaces turn into NULs and argumentSlots gets the address of each word's first
// character. For "rom0:X -a  b" the slots hold offsets 0, 7 and 11 and the result is 3, as a run
// of spaces makes no empty word. An unreadable string gives 0.
int ParseArgumentString(u32 address) {
    if (address == 0) return 0;
    // Drops the segment bits, so the slots hold addresses below 0x20000000 whichever mirror the
    // pointer used.
    const u32 at = address & 0x1FFFFFFF;
    const int length = string_length(at);
    int n = 0;
    bool starts = true;
    for (int i = 0; i < length; i++) {
        const u32 a = at + static_cast<u32>(i);
        u8 c = 0;
        read8(a, &c);
        if (c == ' ') {
            write8(a, 0);
            starts = true;
            continue;
        }
        if (!starts) continue;
        starts = false;
        if (n == kMaxBootArguments) {
            LogInfo("ParseArgumentString: Discarded additional arguments beyond the maximum of %d.", kMaxBootArguments);
            break;
        }
        eeBootHooks.argumentSlots[n++] = a;
    }
    return n;
}

void eeloadHook() {
    const u32 argc = cpuRegs.gpr[GPR_a0].UL[0], argv = cpuRegs.gpr[GPR_a1].UL[0];
    std::string elf_name;
    if (argc != 0) {
        if (argc >= 2) {
            bool valid = false;
            const u32 name = read32(argv + 4, &valid);
            if (valid) elf_name = read_string(name);
        }
        const std::string args = launch_arguments();
        if (!args.empty() && elf_name == "rom0:PS2LOGO") supply_module_arguments(argc, argv, elf_name, args);
    }
    bool chosen = false;
    // A module name in argv[1] means the loader was asked for something particular, so only a call
    // without one is redirected to the game.
    if (fast_boot_pending() && elf_name.empty()) {
        elf_name = fast_boot_name();
        chosen = !elf_name.empty();
    }
    if (chosen) {
        // The path is looked for at 8-byte steps and must match up to its NUL; the first hit is
        // replaced and remembered for eeloadHook2.
        for (u32 a = kEeloadEntry; a < kOsdsysScanEnd; a += 8) {
            if (read_string(a) != kOsdsys) continue;
            write_string(a, elf_name);
            eeBootHooks.osdsysStringAddress = a;
            break;
        }
    } else {
        // Dropping the request here also keeps EeBootCheckPc from choosing an arguments hook right
        // after this call.
        if (eeBootVm.clear_fast_boot_pending) eeBootVm.clear_fast_boot_pending();
        EeSyscallObserverSetOsdWritten();
    }
    if (eeBootVm.elf_loading) eeBootVm.elf_loading(elf_name);
    if (MemoryIsExtendedRam()) {
        for (const u32 window : {0x02000000u, 0x22000000u, 0x32000000u}) VtlbVMap(window, 0x02000000, 0x06000000);
    }
}

void eeloadHook2() {
    const std::string args = launch_arguments();
    if (args.empty()) return;
    const u32 at = eeBootHooks.osdsysStringAddress;
    if (at == 0) {
        LogWarning("eeloadHook2: Called before \"rom0:OSDSYS\" was found by eeloadHook()!");
        return;
    }
    const std::string elf = read_string(at);
    LogInfo("eeloadHook2: Supplying launch argument(s) '%s' to ELF '%s'.", args.c_str(), elf.c_str());
    const u32 end = at + static_cast<u32>(elf.size());
    if (!write8(end, ' ') || !write_string(end + 1, args)) return;
    const int n = ParseArgumentString(at);
    // The new argv array goes directly below the string: with at 0x9F000 and three arguments it
    // starts at 0x9EFF4.
    const u32 words = at - 4 * static_cast<u32>(n);
    for (int i = 0; i < n; i++) write32(words + 4 * static_cast<u32>(i), static_cast<u32>(eeBootHooks.argumentSlots[i]));
    cpuRegs.gpr[GPR_a0].SD[0] = n;
    cpuRegs.gpr[GPR_a1].UD[0] = words;
}

// Must name the same places EeBootCheckPc acts on; compiled code would run past a place missing
// here.
bool EeBootHookAt(u32 pc) {
    if (!eeBootWatching) return false;
    return pc == kEeloadEntry || (eeBootHooks.eeloadMain != 0 && pc == eeBootHooks.eeloadMain) ||
           (eeBootHooks.eeloadArgsHookAddress != 0 && pc == eeBootHooks.eeloadArgsHookAddress) ||
           (eeBootVm.elf_entry && pc == eeBootVm.elf_entry());
}

void EeBootCheckPc() {
    const u32 pc = cpuRegs.pc;
    if (pc == kEeloadEntry) {
        bool valid = false;
        const u32 word = read32(0x8209C, &valid);
        // The JAL's 26-bit target counts words: 0x0C020900 gives 0x00082400.
        if (valid && (word >> 26) == 3) eeBootHooks.eeloadMain = (word << 2) & 0x0FFFFFFC;
    } else if (eeBootHooks.eeloadMain != 0 && pc == eeBootHooks.eeloadMain) {
        eeloadHook();
        // Asked after eeloadHook, which withdraws the request when it chose no ELF.
        if (fast_boot_pending()) choose_args_hook();
    } else if (eeBootHooks.eeloadArgsHookAddress != 0 && pc == eeBootHooks.eeloadArgsHookAddress) {
        eeloadHook2();
    }
    // Stands outside the chain above, so the entry is noticed even when it coincides with a loader
    // place. Watching ends only once elf_started, asked after entry_reached, says so.
    if (eeBootVm.elf_entry && pc == eeBootVm.elf_entry()) {
        if (eeBootVm.entry_reached) eeBootVm.entry_reached();
        eeBootWatching = eeBootVm.elf_started && !eeBootVm.elf_started();
    }
}
