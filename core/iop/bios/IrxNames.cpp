/*
 * Decides what happens when IOP code calls an import stub, and supplies export names to the symbol
 * code. IrxImportExec takes the address of an import table, reads the library name from it, logs
 * two calls of interest and runs the handler IrxImportHLE picks, or the fallback if there is none.
 * A handler's 1 means the call was answered and pc holds the return address; 0 leaves it to the
 * library's own code. The two loadcore handlers only observe: they pass the table to the symbol
 * code, and a registration also notes kernel list addresses in iopDebugRecord.
 */
#include "core/iop/bios/IrxNames.h"

#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/bios/IopKprintf.h"
#include "core/iop/bios/IrxSymbols.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <initializer_list>

// Consulted only when IrxImportHLE yields no handler; a handler that declines with 0 does not lead
// here.
int (*irxImportFallback)(std::string_view library, u32 index) = nullptr;

namespace {
struct ExportName {
    u32 index;
    const char* name;
};
struct LibraryNames {
    const char* library;
    std::initializer_list<ExportName> exports;
};
const LibraryNames kExportNames[] = {
#include "core/iop/bios/IrxExportNames.inc"
};

constexpr u32 kMarkerSearchBytes = 8192;
constexpr u32 kA0 = 4, kA1 = 5, kA2 = 6, kV0 = 2, kRa = 31;

// The result may point into `buffer`, which must then outlive its use. Numbers 0-25 and 32-45 have
// names; the others get hex digits, as 46 gives "INT_2E", which fits the 8 bytes with its
// terminator.
const char* interrupt_name(u32 n, char (&buffer)[8]) {
    static constexpr const char* kLow[] = {
        "INT_VBLANK", "INT_GM", "INT_CDROM", "INT_DMA", "INT_RTC0", "INT_RTC1", "INT_RTC2", "INT_SIO0", "INT_SIO1",
        "INT_SPU", "INT_PIO", "INT_EVBLANK", "INT_DVD", "INT_PCMCIA", "INT_RTC3", "INT_RTC4", "INT_RTC5", "INT_SIO2",
        "INT_HTR0", "INT_HTR1", "INT_HTR2", "INT_HTR3", "INT_USB", "INT_EXTR", "INT_FWRE", "INT_FDMA"};
    static constexpr const char* kDma[] = {"INT_dmaMDECi", "INT_dmaMDECo", "INT_dmaGPU", "INT_dmaCD",
                                           "INT_dmaSPU", "INT_dmaPIO", "INT_dmaOTC", "INT_dmaBERR",
                                           "INT_dmaSPU2", "INT_dma8", "INT_dmaSIF0", "INT_dmaSIF1",
                                           "INT_dmaSIO2i", "INT_dmaSIO2o"};
    if (n < std::size(kLow)) return kLow[n];
    if (n >= 32 && n < 32 + std::size(kDma)) return kDma[n - 32];
    std::snprintf(buffer, sizeof buffer, "INT_%02X", n);
    return buffer;
}

u32 read_word(u32 address) {
    return IopMemRead32(address);
}

// Looks for a two-word pattern at the 20 word addresses from s down to s - 76. With s = 0x1000 and
// a hit at 0xFF8, base is 0x1010 and the list address 0x1020; without a hit base stays at s - 32
// and the list address is 0xFF0.
void record_module_list() {
    const u32 s = read_word(0x3F0);
    u32 base = s - 32;
    for (u32 i = 0; i < 20; ++i) {
        const u32 p = s - 4 * i;
        if (read_word(p) == 0x49497350 && read_word(p + 4) == 0x64616F6C) {
            if (p != 0) base = p + 24;
            break;
        }
    }
    iopDebugRecord.iopModuleList = base + 16;
}
} // namespace

int IrxReturn(u32 v0) {
    iopRegs.gpr[kV0] = v0;
    iopRegs.pc = iopRegs.gpr[kRa];
    return 1;
}

u32 IrxImportTableAddress(u32 markerAddress) {
    // The table's header is 20 bytes long, ending with the 8-byte name at +12, and a marker is the
    // second word of its stub, so the nearest marker lies 24 bytes past the magic word.
    for (u32 distance = 24; distance < kMarkerSearchBytes; distance += 4) {
        const u32 address = markerAddress - distance;
        if (read_word(address) == kIrxImportMagic) return address;
    }
    return 0;
}

IrxHandler IrxImportHLE(std::string_view library, u32 index) {
    const bool ioman = library == "ioman";
    if (ioman || library == "iomanx") {
        switch (index) {
        case 4: return open_HLE;
        case 5: return close_HLE;
        case 6: return read_HLE;
        case 7: return write_HLE;
        case 8: return lseek_HLE;
        case 10: return remove_HLE;
        case 11: return mkdir_HLE;
        case 12: return rmdir_HLE;
        case 13: return dopen_HLE;
        case 14: return dclose_HLE;
        // ioman and iomanx lay out directory entries (300 or 324 bytes) and stat records (40 or
        // 64) differently, so these two exports need a handler per library.
        case 15: return ioman ? dread_HLE : dread_iomanx_HLE;
        case 16: return ioman ? getstat_HLE : getstat_iomanx_HLE;
        default: return nullptr;
        }
    }
    if (library == "sysmem" && index == 14) return Kprintf_HLE;
    if (library == "loadcore" && index == 6) return RegisterLibraryEntries_HLE;
    if (library == "loadcore" && index == 7) return ReleaseLibraryEntries_HLE;
    return nullptr;
}

int IrxImportExec(u32 table, u32 index) {
    if (table == 0) return 0;
    // A name of the full 8 characters has no terminator in the table, hence the limit.
    const std::string library = IopMemReadString(table + 12, 8);
    IrxHandler handler = IrxImportHLE(library, index);
    if (library == "sifcmd" && index == 17)
        LogDevColour(LogColour::Gold, "sifcmd sceSifRegisterRpc: rpc_id %x", iopRegs.gpr[kA1]);
    if (library == "intrman" && index == 4) {
        const u32 n = iopRegs.gpr[kA0];
        if (n > 63) {
            LogDevColour(LogColour::Gold, "RegisterIntrHandler: intr UNKNOWN (%d), handler %x", static_cast<int>(n),
                         iopRegs.gpr[kA2]);
        } else {
            char buffer[8];
            LogDevColour(LogColour::Gold, "RegisterIntrHandler: intr %s, handler %x", interrupt_name(n, buffer),
                         iopRegs.gpr[kA2]);
        }
    }
    if (handler) return handler();
    return irxImportFallback ? irxImportFallback(library, index) : 0;
}

std::string IrxFunctionName(std::string_view library, u32 index) {
    for (const LibraryNames& names : kExportNames) {
        if (library != names.library) continue;
        for (const ExportName& e : names.exports)
            if (e.index == index) return e.name;
        break;
    }
    // Reached for unknown libraries and for known ones whose list lacks the index, so a listed
    // name wins over these two defaults.
    if (index == 0) return "start";
    if (index == 2) return "shutdown";
    return {};
}

int RegisterLibraryEntries_HLE() {
    const u32 table = iopRegs.gpr[kA0];
    R3000A::loadcore::LoadFuncs(table);
    if (IopMemReadString(table + 12, 8) == "thbase") {
        const u32 version = read_word(table + 8);
        // Exports start at table + 20, so this is export 3. The low halves of its first two words
        // are joined into an address: 0x3C020001 and 0x24421000 give 0x11000, and the list is
        // noted at 0x1142C, or at 0x11430 from version 0x102 on.
        const u32 f = read_word(table + 32);
        const u32 w1 = read_word(f), w2 = read_word(f + 4);
        iopDebugRecord.iopThreadList = (w1 << 16) + (w2 & 0xFFFF) + 0x42C + (version >= 0x102 ? 4 : 0);
    }
    record_module_list();
    // v0 and pc are untouched, so loadcore's own code goes on to do the registration.
    return 0;
}

int ReleaseLibraryEntries_HLE() {
    R3000A::loadcore::ReleaseFuncs(iopRegs.gpr[kA0]);
    return 0;
}
