// Hostile symbol files: the input as an ELF (its symbol tables imported, demangled) and as a text symbol
// file. Any host fault, a read outside the input or an import that does not end is a finding.
#include "core/debug/symbols/Demangler.h"
#include "core/debug/symbols/ElfSymbolFile.h"
#include "core/debug/symbols/SymbolDatabase.h"
#include "core/debug/symbols/TextSymbolFile.h"

#include "core/ee/elf/ElfObject.h"

#include "common/Error.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ElfObject elf;
    Error error;
    if (elf.OpenData("fuzz.elf", std::vector<u8>(data, data + size), false, &error)) {
        const ccc::ElfSymbolFile file(elf, "fuzz.elf");
        std::vector<ccc::ElfSymbolTable> tables;
        std::string message;
        ccc::SymbolDatabase db;
        if (file.SymbolTables(tables, message))
            ccc::ImportElfSymbolTables(db, file, tables, 0x1000, ccc::kImporterFlags | ccc::kDemangleParameters,
                                       LibibertyDemangler(), nullptr, message);
    }
    // The same bytes as a text symbol file, read from memory through its descriptor's path.
    const int fd = memfd_create("fuzz.sym", 0);
    if (fd < 0) return 0;
    if (write(fd, data, size) == static_cast<ssize_t>(size)) {
        ccc::SymbolDatabase db;
        std::string message;
        BuiltInTypeMap builtIns;
        const ccc::DataType* u8_type = db.CreateDataType(
            "u8", ccc::TypeNode::MakeBuiltIn(ccc::BuiltInClass::Unsigned8), db.GetOrCreateSource("Built-In"), message);
        builtIns.emplace("u8", u8_type->handle);
        ImportTextSymbolFile(db, "/proc/self/fd/" + std::to_string(fd), 0, builtIns);
    }
    close(fd);
    return 0;
}
