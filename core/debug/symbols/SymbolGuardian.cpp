/*
 * Looks up and bulk-removes symbols through the guardian's locking callbacks, and keeps the two
 * guardians as function-local statics, each built on its first use.
 */
#include "core/debug/symbols/SymbolGuardian.h"

#include <vector>

FunctionInfo SymbolGuardian::FunctionOverlappingAddress(u32 address) const {
    return Read([address](const ccc::SymbolDatabase& db) {
        FunctionInfo info;
        if (const ccc::Function* f = db.FunctionOverlapping(address))
            info = {f->handle, f->name, f->address, f->size, f->noReturn};
        return info;
    });
}

void SymbolGuardian::ClearIrxModules() {
    ReadWrite([](ccc::SymbolDatabase& db) {
        // Handles are collected first, because destroying modules inside the loop would change the
        // very list it walks.
        std::vector<ccc::Handle> irx;
        for (const auto& [h, m] : db.Modules())
            if (m.irx) irx.push_back(h);
        for (const ccc::Handle h : irx) db.DestroyModule(h);
    });
}

SymbolGuardian& R5900SymbolGuardian() {
    static SymbolGuardian guardian;
    return guardian;
}

SymbolGuardian& R3000SymbolGuardian() {
    static SymbolGuardian guardian;
    return guardian;
}
