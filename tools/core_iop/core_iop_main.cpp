// qor-core-iop MODULE.irx [--cpu interp] [--ram 2|8]: places one IOP module in the core IOP's RAM, answers
// its stdio and sysclib imports here, runs its entry to its return and prints what it printed.
#include "core/debug/trace/TraceSources.h"
#include "core/ee/memory/EeMemory.h"
#include "core/iop/bios/IrxNames.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"
#include "iop/cpu/iop_memory.h"
#include "iop/emulator/irx_loader.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {
constexpr const char* kUsage =
    "usage: qor-core-iop MODULE.irx [--cpu interp|rec] [--ram 2|8] [--max-cycles N]\n"
    "Runs one IOP module's entry on the core IOP until it returns and prints its output.\n"
    "Exit code: 0 returned, 1 not loaded, 2 bad command line, 3 stopped before the return.\n";
// Cursor handed to the loader, above the return word at 0x1000 and well below the stack, so the
// three stay apart for modules of ordinary size.
constexpr u32 kLoadCursor = 0x10000;
// The entry returns to a word that jumps to itself.
constexpr u32 kReturnAddress = 0x1000;
// 0x100 bytes below the end of 2 MB, so the stack fits both RAM sizes and the argument slots
// written at and above sp stay inside RAM.
constexpr u32 kStackTop = 0x1FFF00;
constexpr u32 kA0 = 4, kA1 = 5, kA2 = 6, kSp = 29, kRa = 31;
constexpr u32 kJrRa = 0x03E00008;

// Encodes a MIPS J: opcode 2 in the top six bits, the word address in the low 26. j_to(0x1000)
// gives 0x08000400. The target's top four bits come from the program counter, so a jump reaches
// only its own 256 MB region.
u32 j_to(u32 address) {
    return 0x08000000 | ((address >> 2) & 0x03FFFFFF);
}

// Unlinked import stubs return at once; a jump to itself makes the interpreter look their export up.
void link_stubs(u32 base, u32 size) {
    for (u32 a = base; a + 8 <= base + size; a += 4) {
        if (IopMemRead32(a) != kIrxImportMagic) continue;
        // Stubs follow the 20-byte table header, two words each: jr ra, then an instruction whose
        // low half carries the export index. The first pair of another shape ends the table.
        for (u32 stub = a + 20; stub + 8 <= base + size; stub += 8) {
            if (IopMemRead32(stub) != kJrRa || (IopMemRead32(stub + 4) >> 16) != 0x2400) break;
            // Only the first word changes; the second must survive because it still holds the
            // index.
            IopMemWrite32(stub, j_to(stub));
        }
    }
}

// The guest's printf: C conversions with their flags, width and precision, 32-bit arguments in the slots
// at sp + 4n (a0-a3 stored there first).
std::string format_printf(u32 format, u32 sp) {
    const std::string f = IopMemReadString(format, 0x10000);
    std::string out;
    // Slot 0 is the format itself, so "%d %s" reads sp + 4 and then sp + 8.
    u32 slot = 1;
    auto next = [&] { return IopMemRead32(sp + 4 * slot++); };
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            out.push_back(f[i]);
            continue;
        }
        std::string spec = "%";
        size_t j = i + 1;
        while (j < f.size() && std::strchr("-+ #0123456789.*hlzjt", f[j])) {
            // A star is replaced by its value because snprintf gets just one argument: "%*d" with
            // 5 and 42 becomes "%5d" and uses two slots. Length letters are dropped since each
            // slot is 32 bits, while the host's long may be wider.
            if (f[j] == '*') spec += std::to_string(static_cast<s32>(next()));
            else if (!std::strchr("hlzjt", f[j])) spec.push_back(f[j]);
            ++j;
        }
        // A format that ends inside a conversion prints nothing for it.
        if (j >= f.size()) break;
        const char c = f[j];
        i = j;
        char buffer[512];
        buffer[0] = 0;
        // A guest pointer is a 32-bit number, not a host pointer, so %p is printed as hex.
        spec.push_back(c == 'p' ? 'x' : c);
        switch (c) {
        case 'd': case 'i': std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<s32>(next())); break;
        case 'u': case 'x': case 'X': case 'o': case 'p': std::snprintf(buffer, sizeof buffer, spec.c_str(), next()); break;
        case 'c': std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<int>(next() & 0xFF)); break;
        case 's': {
            const std::string text = IopMemReadString(next(), 0x10000);
            // Plain strings skip the buffer and come out whole; one with a width or precision is
            // cut at 511 characters.
            if (spec == "%s") {
                out += text;
                continue;
            }
            std::snprintf(buffer, sizeof buffer, spec.c_str(), text.c_str());
            break;
        }
        case '%': out.push_back('%'); continue;
        // An unknown conversion prints nothing and takes no slot of its own.
        default: continue;
        }
        out += buffer;
    }
    return out;
}

// Ends an import that was answered here, with v0 as the guest's result; harness_import returns a
// plain 0 for the others.
int answer(u32 v0) {
    return IrxReturn(v0);
}

// Register arguments only, so n runs from 0 to 3 (a0 to a3).
u32 arg(int n) {
    return iopRegs.gpr[kA0 + n];
}

int harness_import(std::string_view library, u32 index) {
    if (library == "stdio" && index == 4) { // printf
        const u32 sp = iopRegs.gpr[kSp];
        // The MIPS calling convention has the caller leave 16 bytes at sp for a0-a3. Filling them
        // joins the register arguments to those already on the stack, so format_printf can walk
        // one array.
        for (u32 i = 0; i < 4; ++i) IopMemWrite32(sp + 4 * i, arg(i));
        const std::string text = format_printf(arg(0), sp);
        std::fwrite(text.data(), 1, text.size(), stdout);
        return answer(static_cast<u32>(text.size()));
    }
    if (library != "sysclib") return 0;
    switch (index) {
    case 12: // memcpy
    case 13: // memmove
    {
        // The whole source is read before the first write, so overlapping ranges copy correctly,
        // as memmove requires.
        std::vector<u8> bytes(arg(2));
        for (u32 i = 0; i < arg(2); ++i) bytes[i] = IopMemRead8(arg(1) + i);
        for (u32 i = 0; i < arg(2); ++i) IopMemWrite8(arg(0) + i, bytes[i]);
        return answer(arg(0));
    }
    case 14: // memset
        for (u32 i = 0; i < arg(2); ++i) IopMemWrite8(arg(0) + i, static_cast<u8>(arg(1)));
        return answer(arg(0));
    case 17: // bzero
        for (u32 i = 0; i < arg(1); ++i) IopMemWrite8(arg(0) + i, 0);
        return answer(0);
    case 27: // strlen
        return answer(static_cast<u32>(IopMemReadString(arg(0), 0x100000).size()));
    default: return 0;
    }
}

// Writes to the same stdout as the printf answer, which keeps the module's two kinds of output in
// order.
void print_line(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
}
} // namespace

int main(int argc, char** argv) {
    std::string path;
    // Thirty seconds of a 36.864 MHz clock: 1,105,920,000 cycles.
    u64 limit = 36'864'000ull * 30;
    bool extended = false;
    bool recompiler = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--cpu" && i + 1 < argc) {
            const std::string cpu = argv[++i];
            if (cpu != "interp" && cpu != "rec") {
                std::fprintf(stderr, "qor-core-iop: no such IOP CPU: %s\n", cpu.c_str());
                return 2;
            }
            recompiler = cpu == "rec";
        } else if (a == "--ram" && i + 1 < argc) {
            const std::string ram = argv[++i];
            if (ram != "2" && ram != "8") {
                std::fputs(kUsage, stderr);
                return 2;
            }
            extended = ram == "8";
        } else if (a == "--max-cycles" && i + 1 < argc) {
            limit = std::strtoull(argv[++i], nullptr, 10);
        } else if (!a.empty() && a[0] != '-' && path.empty()) {
            path = a;
        } else {
            // Also reached by an option with no value after it, such as a final --ram, and by a
            // second module path.
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (path.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream file(path, std::ios::binary);
    // The parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The iterators read the stream's buffer and leave its state alone, so this catches a failed
    // open; an empty file goes on to the loader as an empty image.
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "qor-core-iop: cannot read %s\n", path.c_str());
        return 1;
    }
    // The host IOP's loader places and relocates the module; its bytes are then copied over.
    kiro::iop::IopMemory placed;
    const kiro::iop::IrxImagePlacement where = kiro::iop::load_irx_image(image, placed, kLoadCursor);
    if (where.status != kiro::iop::kIrxLoaded || !where.relocations_ok) {
        std::fprintf(stderr, "qor-core-iop: %s could not be placed\n", path.c_str());
        return 1;
    }
    // Has to come before the IopMemWrite calls below, since it reserves the memory they write to.
    if (!IopCoreReset(extended ? kIopRamSizeExtended : kIopRamSize)) {
        std::fputs("qor-core-iop: cannot reserve the emulated memory\n", stderr);
        return 1;
    }
    if (recompiler) {
        iopCpu = &IopRecompilerCpu;
        iopCpu->Reset();
    }
    std::vector<u8> bytes(where.size);
    placed.readBlock(where.base, bytes.data(), bytes.size());
    IopMemWriteBytes(where.base, bytes.data(), static_cast<u32>(bytes.size()));
    // Patches the copy in the core's RAM, so it must follow the copying.
    link_stubs(where.base, where.size);
    IopMemWrite32(kReturnAddress, j_to(kReturnAddress));
    irxImportFallback = harness_import;
    Consoles().iopConsole.SetEnabled(true);
    IopConsoleLog::SetListener(print_line);

    // Sets up the registers as a call would leave them: the module's own gp in register 28, a
    // fresh stack, and ra on the self-jump, where the loop below notices the return.
    iopRegs.pc = where.entry;
    iopRegs.gpr[28] = where.gp;
    iopRegs.gpr[kSp] = kStackTop;
    iopRegs.gpr[kRa] = kReturnAddress;
    // Zero keeps interrupts disabled and the processor in kernel mode.
    iopRegs.cop0[IopCop0Status] = 0;
    while (iopRegs.pc != kReturnAddress && iopRegs.cycle < limit) iopCpu->ExecuteBlock(8 * 0x10000);
    // Puts the module's output ahead of the message on stderr.
    std::fflush(stdout);
    // Tests the address, not the cycles: the limit is checked between ExecuteBlock calls, so a
    // module that returns during the last one still counts as returned.
    if (iopRegs.pc != kReturnAddress) {
        std::fprintf(stderr, "qor-core-iop: %s did not return within %llu cycles\n", path.c_str(),
                     static_cast<unsigned long long>(limit));
        return 3;
    }
    return 0;
}
