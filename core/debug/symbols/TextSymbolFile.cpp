/*
 * Reads a text file line by line and files each symbol under one source in the database. The token
 * after the address decides its kind: a leading dot goes to import_data, a size other than 1 makes
 * a function, and the rest become labels. Lines that do not parse are skipped, but the first
 * database error ends the import, and nothing created before it is rolled back here.
 */
#include "core/debug/symbols/TextSymbolFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Directive {
    const char* name;
    const char* type;
    ccc::BuiltInClass builtIn;
};
constexpr Directive kDirectives[] = {
    {".byt", "u8", ccc::BuiltInClass::Unsigned8},
    {".wrd", "u16", ccc::BuiltInClass::Unsigned16},
    {".dbl", "u32", ccc::BuiltInClass::Unsigned32},
    {".asc", "char", ccc::BuiltInClass::Unqualified8},
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// A global variable for a data directive; false with error set only for a database error. Lines the
// directive does not describe are skipped.
bool import_data(ccc::SymbolDatabase& database, ccc::Handle source, const BuiltInTypeMap& builtIns,
                 const char* line, const char* token, u32 address, std::string& error) {
    const char* colon = std::strchr(token, ':');
    unsigned size = 0;
    // True means "carry on" to the caller, so a directive without a readable hex size is skipped
    // rather than reported as a failure.
    if (!colon || std::sscanf(colon + 1, "%04x", &size) != 1) return true;
    const std::string directive(token, colon);
    for (const Directive& d : kDirectives) {
        if (directive != d.name) continue;
        const u32 element = ccc::BuiltInSize(d.builtIn);
        const auto known = builtIns.find(d.type);
        ccc::TypeNode type = known != builtIns.end() ? ccc::TypeNode::MakeTypeName(known->second, element)
                                                     : ccc::TypeNode::MakeBuiltIn(d.builtIn);
        // The size counts bytes, not elements: ".wrd:0008" becomes an array of 8 / 2 = 4 u16,
        // while ".wrd:0002" equals the element size and stays a plain u16.
        if (size != element) type = ccc::TypeNode::MakeArray(std::move(type), size / element, size);
        return database.CreateGlobalVariable(line, address, std::move(type), source, ccc::kNoHandle, error) !=
               nullptr;
    }
    return true;
}

} // namespace

TextSymbolImport ImportTextSymbolFile(ccc::SymbolDatabase& database, const std::string& path, u32 base,
                                      const BuiltInTypeMap& builtIns) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "r"));
    if (!file) return {TextSymbolImport::Status::NotOpened, {}};
    const ccc::Handle source = database.GetOrCreateSource("Text Symbol File");
    std::string error;
    // At most 255 characters a line; a longer one is read in pieces, each taken as a line.
    char line[256];
    char token[256];
    while (std::fgets(line, sizeof line, file.get())) {
        if (char* nl = std::strchr(line, '\n')) *nl = 0;
        unsigned address = 0;
        if (std::sscanf(line, "%08x %255s", &address, token) != 2) continue;
        // Drops lines such as "00000000 0". The test must come before base is added, since it
        // looks at the address as the file gives it.
        if (address == 0 && std::strcmp(token, "0") == 0) continue;
        address += base;
        bool made = true;
        if (token[0] == '.') {
            made = import_data(database, source, builtIns, line, token, address, error);
        } else {
            // 1 doubles as "no size": a token without a comma, with an unreadable size or with
            // ",00000001" ends up as a label.
            unsigned size = 1;
            if (char* comma = std::strchr(token, ',')) {
                *comma = 0;
                if (std::sscanf(comma + 1, "%08x", &size) != 1) size = 1;
            }
            if (size != 1) {
                ccc::Function* f = database.CreateFunction(token, address, source, ccc::kNoHandle, error);
                if ((made = f != nullptr)) f->size = size;
            } else {
                made = database.CreateLabel(token, address, source, ccc::kNoHandle, error) != nullptr;
            }
        }
        if (!made) return {TextSymbolImport::Status::Failed, error};
    }
    return {};
}
