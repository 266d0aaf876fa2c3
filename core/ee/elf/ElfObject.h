#pragma once
// One executable image read whole into memory: a PS2 ELF32 (MIPS) file or a PS1 "PS-X EXE", with its entry
// point, the segment that holds the entry, and the game CRC.

#include "common/Types.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

class Error;

struct ELF_PHR {
    u32 p_type, p_offset, p_vaddr, p_paddr, p_filesz, p_memsz, p_flags, p_align;
};
static_assert(sizeof(ELF_PHR) == 32);
struct ELF_SHR {
    u32 sh_name, sh_type, sh_flags, sh_addr, sh_offset, sh_size, sh_link, sh_info, sh_addralign, sh_entsize;
};
static_assert(sizeof(ELF_SHR) == 40);

class ElfObject {
public:
    static constexpr u32 kPtLoad = 1;

    bool OpenFile(std::string path, bool isPSXElf, Error* error);
    // Takes the image as read from elsewhere (a disc image, a test's bytes).
    bool OpenData(std::string path, std::vector<u8> bytes, bool isPSXElf, Error* error);
    static bool CheckSize(s64 size, Error* error);

    u32 GetEntryPoint() const;
    std::pair<u32, u32> GetTextRange() const;
    u32 ComputeCrc() const;
    // The game CRC of `size` bytes: the XOR of their little-endian words, a trailing partial word left out.
    // Pieces whose sizes are multiples of 4 combine by XOR, so a file can be summed as it is read.
    static u32 CrcOfWords(const u8* bytes, size_t size);
    bool IsPSXElf() const { return isPSXElf; }
    const std::string& GetFilename() const { return filename; }
    const std::vector<u8>& GetData() const { return data; }

    // The program headers whose table lies inside the file (none when it does not), and the bytes of a
    // segment's file part when they lie inside the file.
    u32 ProgramHeaderCount() const;
    std::optional<ELF_PHR> ProgramHeader(u32 index) const;
    const u8* SegmentBytes(const ELF_PHR& ph) const;
    // A section's name, when the name table and the name lie inside the file.
    std::optional<std::string> SectionName(u32 index) const;
    // Little-endian fields of the file; 0 where they do not lie inside it.
    u16 Half(u32 offset) const;
    u32 Word(u32 offset) const;
    bool InFile(u64 offset, u64 size) const { return offset <= data.size() && size <= data.size() - offset; }

private:
    void InitElfHeaders();

    std::vector<u8> data;
    const u8* proghead = nullptr;
    const u8* secthead = nullptr;
    std::string filename;
    bool isPSXElf = false;
};
