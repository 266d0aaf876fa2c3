/*
 * Keeps the list of libraries that guest modules export and decodes the stubs through which other
 * modules import them. registerLibrary copies a table out of guest memory into libraries_, keyed
 * by physical address, and the lookups then work on that copy, so later guest writes to the table
 * do not show up in them. libraryAddress and exportAddress both go through findLibrary, which
 * settles the name and version match. decodeImportStub stands apart from the list: it turns a
 * stub's address into the name, version and number that a lookup takes.
 */
#include "iop/kernel/iop_export_registry.h"

namespace kiro::iop {
namespace {

// A table whose 1025th entry is still not zero is refused as a whole.
constexpr size_t kMaxExports = 1024;

// The name field is 8 bytes wide: a zero ends a shorter name, and a full one has no terminator.
std::string read_library_name(const IopMemory& memory, uint32_t address) {
    std::string name;
    for (uint32_t i = 0; i < 8; ++i) {
        const uint8_t c = memory.read8(address + i);
        if (c == 0) break;
        name.push_back(char(c));
    }
    return name;
}

} // namespace

// Folds ASCII letters only, without the locale; other bytes must match exactly.
bool iop_names_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IopExportRegistry::registerLibrary(uint32_t address) {
    const uint32_t p = address & kPhysicalMask;
    // The header takes 20 bytes, so 0x1FFFEC is the last address at which it still fits below
    // 0x200000.
    if (p > 0x1FFFEC || memory_.read32(p) != kExportTableMagic) return false;
    IopLibraryEntry entry;
    entry.address = p;
    entry.version = memory_.read16(p + 8);
    entry.name = read_library_name(memory_, p + 12);
    for (uint32_t at = p + 20; at <= 0x1FFFFC; at += 4) {
        const uint32_t function = memory_.read32(at);
        if (function == 0) break;
        if (entry.exports.size() == kMaxExports) return false;
        entry.exports.push_back(function);
    }
    // Registering the same address again replaces the earlier entry.
    libraries_[p] = std::move(entry);
    return true;
}

bool IopExportRegistry::releaseLibrary(uint32_t address) {
    return libraries_.erase(address & kPhysicalMask) != 0;
}

const IopLibraryEntry* IopExportRegistry::findLibrary(std::string_view name, uint32_t wanted) const {
    const IopLibraryEntry* best = nullptr;
    for (const auto& [address, entry] : libraries_) {
        if (!iop_names_equal(entry.name, name)) continue;
        // The version counts only when bits 16 to 23 of wanted are set; then the high bytes must
        // agree. Wanted 0x010203 accepts 0x0205 (difference 0x0006) and skips 0x0303 (difference
        // 0x0100). Among the matches the highest version wins.
        if ((wanted & 0xFF0000) != 0 && ((entry.version ^ wanted) & 0xFFFF) > 0xFF) continue;
        if (!best || entry.version > best->version) best = &entry;
    }
    return best;
}

uint32_t IopExportRegistry::libraryAddress(std::string_view name, uint32_t wanted) const {
    const IopLibraryEntry* entry = findLibrary(name, wanted);
    return entry ? entry->address : 0;
}

uint32_t IopExportRegistry::exportAddress(std::string_view name, uint16_t number, uint32_t wanted) const {
    const IopLibraryEntry* entry = findLibrary(name, wanted);
    return entry && number < entry->exports.size() ? entry->exports[number] : 0;
}

int32_t IopExportRegistry::setLibraryMode(uint32_t address, uint32_t mode) {
    if (address == 0) return -214;
    const uint32_t p = address & kPhysicalMask;
    if (p > 0x1FFFF4) return -213;
    if (!libraries_.count(p) && memory_.read32(p) != kExportTableMagic) return -213;
    const uint16_t old = memory_.read16(p + 10);
    // Only bits 1 and 2 change: old 0x0001 with mode 0x0007 gives 0x0007.
    memory_.write16(p + 10, uint16_t((old & ~6u) | (mode & 6u)));
    return 0;
}

void IopExportRegistry::removeLibrariesInRange(uint32_t base, uint32_t size) {
    const uint64_t end = uint64_t(base) + size;
    for (auto it = libraries_.begin(); it != libraries_.end();) {
        if (it->first >= base && it->first < end)
            it = libraries_.erase(it);
        else
            ++it;
    }
}

IopImportRef decodeImportStub(const IopMemory& memory, uint32_t pc) {
    IopImportRef ref;
    const uint32_t number = memory.read32(pc + 4);
    // A stub is "jr ra" with "addiu zero, zero, number" in its delay slot.
    if (memory.read32(pc) != 0x03E00008 || (number & 0xFFFF0000) != 0x24000000) return ref;
    const uint32_t p = pc & kPhysicalMask;
    // The table's magic lies 20 bytes before its first stub, so this bounds the search to 64 KB
    // below p and keeps start - 20 from going below zero.
    const uint32_t lower = p < 0x10000 ? 20 : p - 65516;
    for (int64_t s = p & ~3u; s >= int64_t(lower); s -= 4) {
        const uint32_t start = uint32_t(s);
        if (memory.read32(start - 20) != kImportTableMagic) continue;
        if (p < start || (p - start) % 8 != 0 || start > 0x1FFFF8) continue;
        bool reached = false;
        // Walks the table from its first stub. A pair of zero words ends it, so a table that
        // closes before p does not own this stub.
        for (uint32_t stub = start;; stub += 8) {
            if (stub == p) {
                reached = true;
                break;
            }
            if (stub > p || (memory.read32(stub) == 0 && memory.read32(stub + 4) == 0)) break;
        }
        if (!reached) continue;
        ref.name = read_library_name(memory, start - 8);
        ref.exportNumber = uint16_t(number & 0xFFFF);
        ref.version = memory.read16(start - 12);
        ref.found = true;
        return ref;
    }
    return ref;
}

} // namespace kiro::iop
