#pragma once
// A CPU's symbol database behind a reader-writer lock: readers (expressions, the stack walker, the
// debugger's views) share it, the importer's merge and the IOP's module registrations take it alone.

#include "core/debug/symbols/SymbolDatabase.h"

#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>

struct FunctionInfo {
    ccc::Handle handle = ccc::kNoHandle;
    std::string name;
    u32 address = ccc::kNoAddress;
    u32 size = 0;
    bool noReturn = false;
};

class SymbolGuardian {
public:
    template <typename F> decltype(auto) Read(F&& callback) const {
        std::shared_lock lock(lock_);
        return callback(std::as_const(database_));
    }
    template <typename F> decltype(auto) ReadWrite(F&& callback) {
        std::unique_lock lock(lock_);
        return callback(database_);
    }
    // The function whose range holds the address, copied out; empty when none does.
    FunctionInfo FunctionOverlappingAddress(u32 address) const;
    // Destroys every IRX module with its symbols: the IOP restarted its module system.
    void ClearIrxModules();

private:
    mutable std::shared_mutex lock_;
    ccc::SymbolDatabase database_;
};

SymbolGuardian& R5900SymbolGuardian();
SymbolGuardian& R3000SymbolGuardian();
