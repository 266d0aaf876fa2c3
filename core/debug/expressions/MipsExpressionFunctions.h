#pragma once
// The expression functions of a MIPS CPU over its debug interface: registers by name ("r4", "a0", "f2",
// "pc", "hi", "lo"), the memory operand of the instruction at the pc ("target", "store", "load") and
// memory reads that fail on memory the CPU cannot read, and symbols by name from the CPU's symbol database.

#include "core/debug/expressions/ExpressionParser.h"
#include "core/debug/symbols/SymbolDatabase.h"

#include <map>
#include <string>

class DebugInterface;

// Reference indexes besides the general registers 0-31.
namespace MipsReference {
inline constexpr u64 Pc = 32, Hi = 33, Lo = 34, Target = 0x800, Store = 0x1000, Load = 0x2000, Fpr = 0x4000;
}

class MipsExpressionFunctions : public IExpressionFunctions {
public:
    // With a database the caller holds its lock; without one, symbols are looked up under the CPU's
    // guardian. With enumerateSymbols the functions and globals are taken by name now, first one of a name
    // kept.
    MipsExpressionFunctions(DebugInterface* cpu, const ccc::SymbolDatabase* database, bool enumerateSymbols);

    bool parseNamedReference(const char* text, u64& index) override;
    bool parseSymbol(const char* text, u64& value) override;
    u64 evaluateReference(u64 index) override;
    int getReferenceKind(u64 index) override;
    bool readMemoryValue(u32 address, int size, u64& value, std::string& error) override;

private:
    void enumerate(const ccc::SymbolDatabase& database);
    bool lookup(const ccc::SymbolDatabase& database, const char* name, u64& value) const;

    DebugInterface* cpu_;
    const ccc::SymbolDatabase* database_;
    std::map<std::string, ccc::Handle> functions_;
    std::map<std::string, ccc::Handle> globals_;
};

// A compiled condition evaluated for one CPU; it holds when this succeeds and the value is not zero.
bool EvaluateDebugExpression(DebugInterface* cpu, const PostfixExpression& postfix, u64& value, std::string& error);
