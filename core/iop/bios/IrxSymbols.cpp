#include "core/iop/bios/IrxSymbols.h"

#include "core/iop/bios/IrxNames.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Console.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace {
constexpr const char* kSource = "IRX Export Table";

// The database and the lock that serialises the IOP's updates against the debugger's readers.
struct Database {
    std::mutex lock;
    std::vector<IopSymbolModule> modules;
};
Database& database() {
    static Database d;
    return d;
}

struct Library {
    std::string name;
    u32 major, minor;
};
Library read_library(u32 table) {
    return {IopMemReadString(table + 12, 8), IopMemRead8(table + 9), IopMemRead8(table + 8)};
}

std::string export_symbol(const std::string& library, u32 i) {
    const std::string name = IrxFunctionName(library, i);
    char text[96];
    if (!name.empty()) std::snprintf(text, sizeof text, "%s[%02u]::%s", library.c_str(), i, name.c_str());
    else std::snprintf(text, sizeof text, "%s[%02u]::unkn_%02u", library.c_str(), i, i);
    return text;
}
} // namespace

std::vector<IopSymbolModule> IopSymbolModules() {
    std::lock_guard guard(database().lock);
    return database().modules;
}

void IopClearIrxModules() {
    std::lock_guard guard(database().lock);
    auto& m = database().modules;
    m.erase(std::remove_if(m.begin(), m.end(), [](const IopSymbolModule& x) { return x.irx; }), m.end());
}

namespace R3000A::loadcore {

void LoadFuncs(u32 table) {
    if (!iopCoreConfig.generateSymbolsForIrxExports) return;
    const Library lib = read_library(table);
    LogDevColour(LogColour::Gold, "RegisterLibraryEntries: %8.8s version %x.%02x", lib.name.c_str(), lib.major, lib.minor);
    IopSymbolModule module{lib.name, kSource, true, lib.major, lib.minor, {}};
    // Exports up to the table's terminating zero, read before the lock is taken.
    for (u32 i = 0;; ++i) {
        const u32 address = IopMemRead32(table + 20 + 4 * i);
        if (address == 0) break;
        module.functions.push_back({export_symbol(lib.name, i), address});
    }
    std::lock_guard guard(database().lock);
    auto& m = database().modules;
    const auto same = [&](const IopSymbolModule& x) { return x.irx && x.name == lib.name && x.major == lib.major; };
    for (const IopSymbolModule& x : m)
        if (same(x) && x.minor >= lib.minor) return;
    m.erase(std::remove_if(m.begin(), m.end(), same), m.end());
    m.push_back(std::move(module));
}

void ReleaseFuncs(u32 table) {
    const Library lib = read_library(table);
    LogDevColour(LogColour::Gold, "ReleaseLibraryEntries: %8.8s version %x.%02x", lib.name.c_str(), lib.major, lib.minor);
    std::lock_guard guard(database().lock);
    auto& m = database().modules;
    m.erase(std::remove_if(m.begin(), m.end(),
                           [&](const IopSymbolModule& x) {
                               return x.irx && x.name == lib.name && x.major == lib.major && x.minor == lib.minor;
                           }),
            m.end());
}

} // namespace R3000A::loadcore
