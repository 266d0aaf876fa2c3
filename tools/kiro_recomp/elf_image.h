// The boot executable as the recompiler reads it: loadable segments, sections and symbols of a
// 32-bit little-endian MIPS ELF. Every size and offset of the file is checked before use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kiro {

struct ElfSegment {
    uint32_t vaddr = 0;
    uint32_t file_size = 0;
    uint32_t mem_size = 0;
    uint32_t flags = 0;         // PF_X = 1, PF_W = 2, PF_R = 4
    std::vector<uint8_t> bytes; // file_size bytes
};

struct ElfSection {
    std::string name;
    uint32_t type = 0;
    uint32_t flags = 0; // SHF_WRITE = 1, SHF_ALLOC = 2, SHF_EXECINSTR = 4
    uint32_t addr = 0;
    uint32_t size = 0;
};

struct ElfSymbol {
    std::string name;
    uint32_t value = 0;
    uint32_t size = 0;
    uint8_t type = 0;   // STT_FUNC = 2
    bool local = false; // STB_LOCAL: the name is the object file's own (a static function)
};

class ElfImage {
public:
    // Reads the file; false with one line naming the problem in error.
    bool load_file(const std::string& path, std::string& error);
    bool load_bytes(const std::vector<uint8_t>& data, std::string& error);

    uint32_t entry() const { return entry_; }
    uint32_t flags() const { return flags_; }
    const std::vector<ElfSegment>& segments() const { return segments_; }
    const std::vector<ElfSection>& sections() const { return sections_; }
    const std::vector<ElfSymbol>& symbols() const { return symbols_; }
    // SHA-256 of the whole file read by load_file (64 lower-case hex digits); empty after load_bytes.
    const std::string& file_sha256() const { return sha256_; }

    // The loaded word at a guest address, when a segment's file bytes hold all of it.
    bool read_word(uint32_t address, uint32_t& word) const;

private:
    uint32_t entry_ = 0;
    uint32_t flags_ = 0;
    std::vector<ElfSegment> segments_;
    std::vector<ElfSection> sections_;
    std::vector<ElfSymbol> symbols_;
    std::string sha256_;
};

} // namespace kiro
