#pragma once
// The symbol tables of an ELF file (its SHT_SYMTAB sections) imported into a symbol database: functions,
// data objects and labels, named as the demangler gives them, under a module named after the file.

#include "core/debug/symbols/Demangler.h"
#include "core/debug/symbols/SymbolDatabase.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

class ElfObject;

namespace ccc {

// Importer flags: bit 0 keeps the parameters in demangled names. The other bits of the set the importer is
// always given ask for nothing the ELF importer does differently.
inline constexpr u32 kDemangleParameters = 0x1;
inline constexpr u32 kImporterFlags = 0x2180;

// One symbol-table section with its string table, both inside the file.
struct ElfSymbolTable {
    u32 offset = 0, count = 0;
    u32 stringsOffset = 0, stringsSize = 0;
};

class ElfSymbolFile {
public:
    ElfSymbolFile(const ElfObject& elf, std::string name) : elf_(elf), name_(std::move(name)) {}

    const ElfObject& Elf() const { return elf_; }
    const std::string& Name() const { return name_; }
    // Every symbol table of the file; false with the reason when a table or its strings lie outside it.
    bool SymbolTables(std::vector<ElfSymbolTable>& tables, std::string& error) const;

private:
    const ElfObject& elf_;
    std::string name_;
};

// Imports the tables under a module of the file's name in the source "ELF Symbol Table"; addresses move by
// the base address when there is one. Stops early, successfully, when interrupt is set. False with the
// reason for a symbol whose name runs past its string table.
bool ImportElfSymbolTables(SymbolDatabase& database, const ElfSymbolFile& file,
                           const std::vector<ElfSymbolTable>& tables, std::optional<u32> base, u32 flags,
                           DemangleFunction demangler, const std::atomic<bool>* interrupt, std::string& error);

} // namespace ccc
