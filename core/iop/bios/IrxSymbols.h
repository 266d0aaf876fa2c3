#pragma once
// The IOP's symbol database as the module registrations fill it: every registered library a module of
// named functions at its export addresses. A stand-in for the debugger's database until the debugger is
// here; its readers take copies under the lock.

#include "common/Types.h"

#include <string>
#include <vector>

struct IopSymbolFunction {
    std::string name;
    u32 address;
};

struct IopSymbolModule {
    std::string name;
    std::string source;
    bool irx;
    u32 major, minor;
    std::vector<IopSymbolFunction> functions;
};

// A copy of every module recorded now.
std::vector<IopSymbolModule> IopSymbolModules();
// Forgets every IRX module: the IOP restarted its module system.
void IopClearIrxModules();

namespace R3000A::loadcore {
// The library entry table at `table` registered: its exports become functions of a module of its name
// (unless the same major version is there with a minor at least as high).
void LoadFuncs(u32 table);
// The library released: the modules of exactly its name and version go.
void ReleaseFuncs(u32 table);
} // namespace R3000A::loadcore
