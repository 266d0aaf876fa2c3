#pragma once
// Plain-text symbol files: one "%08x name" line per symbol. "name,%08x" gives a function its size; a name
// starting with "." is a data directive ".byt", ".wrd", ".dbl" or ".asc" with ":%04x" giving the size in
// bytes of a global variable.

#include "core/debug/symbols/SymbolDatabase.h"

#include <map>
#include <string>

// The data types made for the built-in type names, by name.
using BuiltInTypeMap = std::map<std::string, ccc::Handle>;

struct TextSymbolImport {
    enum class Status { Imported, Failed, NotOpened };
    Status status = Status::Imported;
    std::string error;
};

TextSymbolImport ImportTextSymbolFile(ccc::SymbolDatabase& database, const std::string& path, u32 base,
                                      const BuiltInTypeMap& builtIns);
