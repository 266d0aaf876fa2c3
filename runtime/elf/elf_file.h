// The 32-bit little-endian ELF records the loaders read, and the CRC-32 of a whole file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

struct Elf32Header {
    uint8_t ident[16];
    uint16_t type, machine;
    uint32_t version, entry, phoff, shoff, flags;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
static_assert(sizeof(Elf32Header) == 52);

struct Elf32ProgramHeader {
    uint32_t type, offset, vaddr, paddr, filesz, memsz, flags, align;
};
static_assert(sizeof(Elf32ProgramHeader) == 32);

struct Elf32SectionHeader {
    uint32_t name, type, flags, addr, offset, size, link, info, addralign, entsize;
};
static_assert(sizeof(Elf32SectionHeader) == 40);

inline constexpr uint32_t kPtLoad = 1;
inline constexpr uint32_t kPtMipsRegInfo = 0x70000000;
inline constexpr uint32_t kShtMipsRegInfo = 0x70000006;

inline bool elf_magic_ok(const Elf32Header& h) {
    return std::memcmp(h.ident,
                       "\x7F"
                       "ELF",
                       4) == 0;
}

// CRC-32 (reflected, polynomial 0xEDB88320) of the whole file; false when it cannot be read.
bool elf_crc32(const std::string& path, uint32_t& crc);
