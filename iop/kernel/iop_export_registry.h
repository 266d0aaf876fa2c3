// loadcore's list of registered export tables, and the decoder of import stubs.
#pragma once

#include "iop/cpu/iop_memory.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiro::iop {

constexpr uint32_t kExportTableMagic = 0x41C00000;
constexpr uint32_t kImportTableMagic = 0x41E00000;

// The host's copy of one table. The index in exports is the export number, and address is
// physical.
struct IopLibraryEntry {
    uint32_t address = 0;
    uint16_t version = 0;
    std::string name;
    std::vector<uint32_t> exports;
};

// The other fields mean something only when found is true.
struct IopImportRef {
    std::string name;
    uint16_t exportNumber = 0;
    uint16_t version = 0;
    bool found = false;
};

class IopExportRegistry {
public:
    explicit IopExportRegistry(IopMemory& memory) : memory_(memory) {}

    bool registerLibrary(uint32_t address);
    bool releaseLibrary(uint32_t address);
    // The result points into libraries_, so it must not be kept across a release, a removal by
    // range or a reset.
    const IopLibraryEntry* findLibrary(std::string_view name, uint32_t wantedVersion) const;
    uint32_t libraryAddress(std::string_view name, uint32_t wantedVersion) const;
    // 0 when the library is not found or the number is past its last export.
    uint32_t exportAddress(std::string_view name, uint16_t exportNumber, uint32_t wantedVersion) const;
    // 0, -214 for a null address, or -213 when there is no export table there.
    int32_t setLibraryMode(uint32_t address, uint32_t mode);
    // Drops the tables whose address lies in [base, base + size); base is compared with physical
    // addresses.
    void removeLibrariesInRange(uint32_t base, uint32_t size);
    void reset() { libraries_.clear(); }

private:
    IopMemory& memory_;
    std::map<uint32_t, IopLibraryEntry> libraries_;
};

IopImportRef decodeImportStub(const IopMemory& memory, uint32_t pc);

bool iop_names_equal(std::string_view a, std::string_view b);

} // namespace kiro::iop
