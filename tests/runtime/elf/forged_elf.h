// Executables made byte by byte for the ELF loaders' checks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

// Lays out an ELF32 image in memory: a 52-byte file header, a 32-byte program header for each
// segment, then the payloads back to back in list order. No field is checked against another, so a
// memsz below its filesz or an offset beyond the file goes into the image as given.
struct ForgedSegment {
    uint32_t vaddr, filesz, memsz, flags = 5;
    uint32_t offsetOverride = 0;
};

// A MIPS executable with the given PT_LOAD segments; the payload bytes of each count up from `firstByte`.
inline std::vector<uint8_t> make_elf(const std::vector<ForgedSegment>& segments, uint32_t entry = 0x100000,
                                     uint8_t firstByte = 0x10) {
    const size_t headers = 52 + 32 * segments.size();
    size_t payload = 0;
    for (const ForgedSegment& s : segments)
        payload += s.filesz;
    std::vector<uint8_t> f(headers + payload, 0);
    auto put16 = [&](size_t o, uint16_t v) { std::memcpy(&f[o], &v, 2); };
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(&f[o], &v, 4); };
    std::memcpy(&f[0],
                "\x7F"
                "ELF",
                4);
    f[4] = f[5] = f[6] = 1;
    put16(16, 2);
    put16(18, 8);
    put32(20, 1);
    put32(24, entry);
    put32(28, segments.empty() ? 0 : 52);
    put16(40, 52);
    put16(42, 32);
    put16(44, static_cast<uint16_t>(segments.size()));
    size_t at = headers;
    for (size_t i = 0; i < segments.size(); ++i) {
        const ForgedSegment& s = segments[i];
        const size_t ph = 52 + 32 * i;
        put32(ph, 1);
        // Two segments with filesz 8 and 4 give headers of 116 bytes and offsets 116 and 124. An
        // override changes only this field; the payload still goes to `at`, and 0 means no
        // override.
        put32(ph + 4, s.offsetOverride ? s.offsetOverride : static_cast<uint32_t>(at));
        put32(ph + 8, s.vaddr);
        put32(ph + 12, s.vaddr);
        put32(ph + 16, s.filesz);
        put32(ph + 20, s.memsz);
        put32(ph + 24, s.flags);
        for (uint32_t b = 0; b < s.filesz; ++b)
            f[at + b] = static_cast<uint8_t>(firstByte + b);
        at += s.filesz;
    }
    return f;
}
