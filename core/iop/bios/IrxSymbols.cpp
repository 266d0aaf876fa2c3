/*
 * Mirrors the IOP's registered libraries in the symbol database, so that export addresses carry
 * readable names. Both entry points read name and version from the library entry table in IOP
 * memory and then work on the database inside one ReadWrite call. Loading keeps the highest minor
 * seen for each major version, while releasing removes an exact match only.
 */
#include "core/iop/bios/IrxSymbols.h"

#include "core/debug/symbols/SymbolGuardian.h"
#include "core/iop/bios/IrxNames.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr const char* kSource = "IRX Export Table";

struct Library {
    std::string name;
    u32 major, minor;
};
// The minor byte comes first in memory: bytes 02 01 at table + 8 are version 1.02.
Library read_library(u32 table) {
    return {IopMemReadString(table + 12, 8), IopMemRead8(table + 9), IopMemRead8(table + 8)};
}

// The index is part of the symbol, which keeps unnamed exports of a library distinct: export 9 of
// "foo" without a known name becomes "foo[09]::unkn_09".
std::string export_symbol(const std::string& library, u32 i) {
    const std::string name = IrxFunctionName(library, i);
    char text[96];
    if (!name.empty()) std::snprintf(text, sizeof text, "%s[%02u]::%s", library.c_str(), i, name.c_str());
    else std::snprintf(text, sizeof text, "%s[%02u]::unkn_%02u", library.c_str(), i, i);
    return text;
}
} // namespace

namespace R3000A::loadcore {

void LoadFuncs(u32 table) {
    if (!iopCoreConfig.generateSymbolsForIrxExports) return;
    const Library lib = read_library(table);
    LogDevColour(LogColour::Gold, "RegisterLibraryEntries: %8.8s version %x.%02x", lib.name.c_str(), lib.major, lib.minor);
    R3000SymbolGuardian().ReadWrite([&](ccc::SymbolDatabase& db) {
        const ccc::Handle source = db.GetOrCreateSource(kSource);
        std::vector<ccc::Handle> older;
        for (const ccc::Handle h : db.ModulesNamed(lib.name)) {
            const ccc::Module& m = db.Modules().at(h);
            if (!m.irx || m.major != lib.major) continue;
            // When 1.02 registers, an existing 1.02 or 1.03 ends the work here, 1.01 is replaced
            // and 2.01 stays beside it. Older modules are only collected in this loop, so this
            // return leaves the database unchanged.
            if (m.minor >= lib.minor) return;
            older.push_back(h);
        }
        for (const ccc::Handle h : older) db.DestroyModule(h);
        std::string error;
        ccc::Module* module = db.CreateModule(lib.name, source, error);
        if (!module) return;
        module->irx = true;
        module->major = lib.major;
        module->minor = lib.minor;
        const ccc::Handle m = module->handle;
        for (u32 i = 0;; ++i) {
            // The export addresses follow the 20-byte header and end with a zero word.
            const u32 address = IopMemRead32(table + 20 + 4 * i);
            if (address == 0) break;
            // A failure ends the loop but keeps the module and the functions created so far.
            if (!db.CreateFunction(export_symbol(lib.name, i), address, source, m, error)) return;
        }
    });
}

void ReleaseFuncs(u32 table) {
    const Library lib = read_library(table);
    LogDevColour(LogColour::Gold, "ReleaseLibraryEntries: %8.8s version %x.%02x", lib.name.c_str(), lib.major, lib.minor);
    R3000SymbolGuardian().ReadWrite([&](ccc::SymbolDatabase& db) {
        for (const ccc::Handle h : db.ModulesNamed(lib.name)) {
            const ccc::Module& m = db.Modules().at(h);
            // Releasing 1.01 after 1.02 has replaced it therefore leaves 1.02 in place.
            if (m.irx && m.major == lib.major && m.minor == lib.minor) db.DestroyModule(h);
        }
    });
}

} // namespace R3000A::loadcore
