// The smallest ELF32 files the module reader looks at: a file header and a section table, nothing else.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace kiro::iop::testing {

// One section as a test describes it; build_module turns its position in the list into its section
// index, which is what a REL section's info refers to. Giving no bytes but a sizeOverride makes a
// header that claims data at offset 0.
struct BuiltSection {
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t address = 0;
    std::vector<uint8_t> bytes; // placed in the file after the table; offset 0 when empty
    uint32_t info = 0;
    uint32_t sizeOverride = 0; // non-zero: the header's size, whatever the bytes
};

// Writes in the host's byte order, so the little-endian file needs a little-endian host. Growing
// on demand lets put32(b, b.size(), v) append, while a smaller offset patches in place.
inline void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(b.data() + at, &v, 4);
}

inline void put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    std::memcpy(b.data() + at, &v, 2);
}

inline std::vector<uint8_t> words(std::initializer_list<uint32_t> list) {
    std::vector<uint8_t> b;
    for (const uint32_t w : list) put32(b, b.size(), w);
    return b;
}

// REL entries: (offset, type) pairs.
inline std::vector<uint8_t> relocations(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
    std::vector<uint8_t> b;
    for (const auto& [offset, type] : list) {
        put32(b, b.size(), offset);
        put32(b, b.size(), type);
    }
    return b;
}

constexpr uint32_t kTypeProgbits = 1, kTypeNobits = 8, kTypeRel = 9, kFlagAlloc = 2;

// Lays out the header, then the whole table, then the bytes in list order. With two sections the
// table ends at 52 + 2 * 40 = 132, where the first non-empty section's bytes start.
inline std::vector<uint8_t> build_module(const std::vector<BuiltSection>& sections) {
    std::vector<uint8_t> file(52, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(file.data(), ident, sizeof ident);
    const uint32_t shoff = 52;
    put32(file, 32, shoff);
    put16(file, 46, 40);
    put16(file, 48, uint16_t(sections.size()));
    // The table gets its full size before any bytes are appended, so the put32 calls below patch
    // headers and never grow the file.
    file.resize(shoff + 40 * sections.size(), 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        const BuiltSection& s = sections[i];
        const size_t h = shoff + 40 * i;
        // Must be taken before the insert, which moves the end of the file.
        const uint32_t offset = s.bytes.empty() ? 0 : uint32_t(file.size());
        file.insert(file.end(), s.bytes.begin(), s.bytes.end());
        put32(file, h + 4, s.type);
        put32(file, h + 8, s.flags);
        put32(file, h + 12, s.address);
        put32(file, h + 16, offset);
        put32(file, h + 20, s.sizeOverride ? s.sizeOverride : uint32_t(s.bytes.size()));
        put32(file, h + 28, s.info);
    }
    return file;
}

} // namespace kiro::iop::testing
