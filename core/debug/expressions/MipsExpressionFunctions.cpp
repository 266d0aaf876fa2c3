/*
 * Names in an expression are resolved when it is compiled, and the resulting indexes are read from
 * the live CPU at evaluation. parseNamedReference hands out numbers that evaluateReference and
 * getReferenceKind decode by the same ranges, so the three must change together. Symbols take a
 * shorter path: parseSymbol gives the address itself, found by lookup in the caller's database or
 * in the one the CPU's guardian lends.
 */
#include "core/debug/expressions/MipsExpressionFunctions.h"

#include "core/debug/disassembler/MipsMemoryAccess.h"
#include "core/debug/interfaces/DebugInterface.h"
#include "core/debug/symbols/SymbolGuardian.h"

#include "common/Host.h"

#include <cstdio>
#include <strings.h>

namespace {

bool named(const char* text, const char* name) {
    return strcasecmp(text, name) == 0;
}

} // namespace

MipsExpressionFunctions::MipsExpressionFunctions(DebugInterface* cpu, const ccc::SymbolDatabase* database,
                                                 bool enumerateSymbols)
    : cpu_(cpu), database_(database) {
    // Without enumeration both maps stay empty, and lookup goes straight to SymbolAddressByName.
    if (!enumerateSymbols) return;
    if (database_) enumerate(*database_);
    else cpu_->GetSymbolGuardian().Read([this](const ccc::SymbolDatabase& db) { enumerate(db); });
}

void MipsExpressionFunctions::enumerate(const ccc::SymbolDatabase& database) {
    // The maps keep handles, not addresses, so lookup has to find each symbol again and uses the
    // address the database holds by then.
    for (const auto& [h, f] : database.Functions()) functions_.emplace(f.name, h);
    for (const auto& [h, g] : database.GlobalVariables()) globals_.emplace(g.name, h);
}

// Functions win over globals, and the database's own search by name comes last. A handle that is
// gone or a symbol with no address does not end the search; it falls through to the next source.
// The maps compare case, unlike the register names.
bool MipsExpressionFunctions::lookup(const ccc::SymbolDatabase& database, const char* name, u64& value) const {
    if (const auto f = functions_.find(name); f != functions_.end()) {
        const auto it = database.Functions().find(f->second);
        if (it != database.Functions().end() && it->second.HasAddress()) {
            value = it->second.address;
            return true;
        }
    }
    if (const auto g = globals_.find(name); g != globals_.end()) {
        const auto it = database.GlobalVariables().find(g->second);
        if (it != database.GlobalVariables().end() && it->second.HasAddress()) {
            value = it->second.address;
            return true;
        }
    }
    if (const auto address = database.SymbolAddressByName(name)) {
        value = *address;
        return true;
    }
    return false;
}

bool MipsExpressionFunctions::parseNamedReference(const char* text, u64& index) {
    char name[8];
    for (int n = 0; n < 32; n++) {
        std::snprintf(name, sizeof(name), "r%d", n);
        // Both spellings give one index: "r4" and "A0" are 4 when the CPU names register 4 "a0".
        if (named(text, name) || named(text, cpu_->GetRegisterName(0, n))) {
            index = static_cast<u64>(n);
            return true;
        }
        std::snprintf(name, sizeof(name), "f%d", n);
        if (named(text, name)) {
            // "f2" becomes 0x4000 + 2 = 0x4002, clear of the general registers and the special
            // indexes.
            index = MipsReference::Fpr + static_cast<u64>(n);
            return true;
        }
    }
    static constexpr std::pair<const char*, u64> kNames[] = {
        {"pc", MipsReference::Pc},         {"hi", MipsReference::Hi},       {"lo", MipsReference::Lo},
        {"target", MipsReference::Target}, {"store", MipsReference::Store}, {"load", MipsReference::Load},
    };
    for (const auto& [n, i] : kNames)
        if (named(text, n)) {
            index = i;
            return true;
        }
    return false;
}

bool MipsExpressionFunctions::parseSymbol(const char* text, u64& value) {
    if (database_) return lookup(*database_, text, value);
    return cpu_->GetSymbolGuardian().Read([&](const ccc::SymbolDatabase& db) { return lookup(db, text, value); });
}

u64 MipsExpressionFunctions::evaluateReference(u64 index) {
    // Registers are 128 bits wide here, and an expression sees just the low 64.
    if (index < 32) return cpu_->GetRegister(0, static_cast<int>(index)).lo;
    if (index == MipsReference::Pc) return cpu_->GetPC();
    if (index == MipsReference::Hi) return cpu_->GetHI().lo;
    if (index == MipsReference::Lo) return cpu_->GetLO().lo;
    if (index >= MipsReference::Fpr && index < MipsReference::Fpr + 32)
        return cpu_->GetRegister(2, static_cast<int>(index - MipsReference::Fpr)).lo;
    // An index outside all the known ranges evaluates to all ones, not to an error.
    if (!(index & (MipsReference::Target | MipsReference::Store | MipsReference::Load))) return ~0ull;
    // The operand of the instruction at the pc, decoded for this CPU with this CPU's registers.
    const u32 pc = cpu_->GetPC();
    const u32 word = cpu_->Read32(pc);
    const MipsMemoryAccess access = MipsInstructionMemoryAccess(word, cpu_->GetCpuType() == DebugCpu::Iop);
    // When the instruction at the pc does not access memory, "target", "load" and "store" are all
    // 0.
    if (!access.size) return 0;
    const u32 base = static_cast<u32>(cpu_->GetRegister(0, static_cast<int>((word >> 21) & 0x1F)).lo);
    // The low 16 bits are a signed offset and the sum wraps at 32 bits. For 0x8FA4FFFC the base is
    // register 29; if that holds 0x1000, the offset of -4 gives 0xFFC.
    const u32 address = base + static_cast<u32>(static_cast<s32>(static_cast<s16>(word & 0xFFFF)));
    if (index == MipsReference::Target) return address;
    if (index == MipsReference::Load) return access.store ? 0 : address;
    if (index == MipsReference::Store) return access.store ? address : 0;
    return 0;
}

int MipsExpressionFunctions::getReferenceKind(u64 index) {
    return (index >= MipsReference::Fpr && index < MipsReference::Fpr + 32) ? 2 : 0;
}

bool MipsExpressionFunctions::readMemoryValue(u32 address, int size, u64& value, std::string& error) {
    char text[128];
    // This has to come before the alignment test, where a size of 0 would divide by zero.
    if (size != 1 && size != 2 && size != 4 && size != 8) {
        std::snprintf(text, sizeof(text), Host::TranslateCStr("ExpressionParser", "Invalid memory access size %d."),
                      size);
        error = text;
        return false;
    }
    // Four bytes at 0x1002 leave a remainder of 2 and are refused.
    if (address % static_cast<u32>(size) != 0) {
        error = Host::TranslateCStr("ExpressionParser", "Invalid memory access (unaligned).");
        return false;
    }
    bool valid = false;
    switch (size) {
    case 1: value = cpu_->Read8(address, &valid); break;
    case 2: value = cpu_->Read16(address, &valid); break;
    case 4: value = cpu_->Read32(address, &valid); break;
    default: value = cpu_->Read64(address, &valid); break;
    }
    // All ones from memory the CPU cannot read is no value.
    if (!valid) {
        std::snprintf(text, sizeof(text),
                      Host::TranslateCStr("ExpressionParser", "Invalid memory access at 0x%08X (unreadable)."), address);
        error = text;
        return false;
    }
    return true;
}

// The functions object lives for one call and copies no symbols, which keeps repeated evaluation
// cheap. The postfix names no CPU, so register references read whichever one is passed in.
bool EvaluateDebugExpression(DebugInterface* cpu, const PostfixExpression& postfix, u64& value, std::string& error) {
    MipsExpressionFunctions functions(cpu, nullptr, false);
    return EvaluatePostfix(postfix, &functions, value, error);
}
