/*
 * Holds an ELF or PS-X EXE image in memory and answers questions about its segments, section
 * names, entry point and checksum. Opening by path reads the whole file and hands the bytes to the
 * same step that accepts them directly, which replaces the held image and then locates the header
 * tables. The table pointers refer into that image, so they last only until the next open; they
 * are null for PS-X images and for tables that do not fit in the file. Header fields that fail the
 * range check read as zero.
 */
#include "core/ee/elf/ElfObject.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"

#include <cstdio>
#include <cstring>

namespace {
constexpr s64 kMaxElfSize = 0x10000000;
constexpr u32 kElfHeaderSize = 52;
constexpr u32 kPsxHeaderSize = 2048;
constexpr char kPsxMagic[] = "PS-X EXE";

// Header fields by their file offsets.
constexpr u32 kEntry = 24, kPhOff = 28, kShOff = 32, kPhEntSize = 42, kPhNum = 44, kShEntSize = 46, kShNum = 48,
              kShStrNdx = 50;
} // namespace

// A size of -1 stands for a missing file. The lower bound is strict: 52 bytes, a bare header, are
// refused and 53 pass it.
bool ElfObject::CheckSize(s64 size, Error* error) {
    if (size == -1) {
        Error::SetString(error, "ELF file does not exist!");
        return false;
    }
    if (size <= kElfHeaderSize) {
        Error::SetString(error, "Unexpected end of ELF file.");
        return false;
    }
    if (size >= kMaxElfSize) {
        Error::SetString(error, "Illegal ELF file size over 2GB!");
        return false;
    }
    return true;
}

bool ElfObject::OpenFile(std::string path, bool psx, Error* error) {
    std::FILE* fp = std::fopen(path.c_str(), "rb");
    if (!fp) {
        Error::SetString(error, "Failed to read ELF from '" + path + "'");
        return false;
    }
    s64 size = -1;
    if (std::fseek(fp, 0, SEEK_END) == 0) size = std::ftell(fp);
    std::rewind(fp);
    // Catches a failed seek as well as a failed tell, and must come before the cast to size_t,
    // which would turn -1 into a huge length.
    if (size < 0) {
        std::fclose(fp);
        Error::SetString(error, "Failed to read ELF from '" + path + "'");
        return false;
    }
    if (!psx && !CheckSize(size, error)) {
        std::fclose(fp);
        return false;
    }
    std::vector<u8> bytes(static_cast<size_t>(size));
    const bool read = std::fread(bytes.data(), 1, bytes.size(), fp) == bytes.size();
    std::fclose(fp);
    if (!read) {
        Error::SetString(error, "Failed to read ELF from '" + path + "'");
        return false;
    }
    return OpenData(std::move(path), std::move(bytes), psx, error);
}

bool ElfObject::OpenData(std::string path, std::vector<u8> bytes, bool psx, Error* error) {
    // For bytes handed in directly this is the first size check. It runs before any member
    // changes, so a refused image leaves the object as it was.
    if (!psx && !CheckSize(static_cast<s64>(bytes.size()), error)) return false;
    data = std::move(bytes);
    filename = std::move(path);
    isPSXElf = psx;
    // The old pointers refer to the replaced buffer, and InitElfHeaders does not touch them when a
    // table is absent or bad, so they must be cleared first.
    proghead = secthead = nullptr;
    InitElfHeaders();
    return true;
}

u16 ElfObject::Half(u32 offset) const {
    u16 v = 0;
    if (InFile(offset, 2)) std::memcpy(&v, data.data() + offset, 2);
    return v;
}

u32 ElfObject::Word(u32 offset) const {
    u32 v = 0;
    if (InFile(offset, 4)) std::memcpy(&v, data.data() + offset, 4);
    return v;
}

void ElfObject::InitElfHeaders() {
    if (isPSXElf) return;
    LogDev("Initializing Elf: %zu bytes", data.size());
    const u32 phnum = Half(kPhNum), shnum = Half(kShNum);
    const u32 phoff = Word(kPhOff), shoff = Word(kShOff);
    // The whole table must lie in the file, not only its first entry.
    if (phnum != 0) {
        if (!InFile(phoff, u64{phnum} * sizeof(ELF_PHR)))
            LogError("(ELF) Program header offset %u is larger than file size %zu", phoff, data.size());
        else
            proghead = data.data() + phoff;
    }
    if (shnum != 0) {
        if (!InFile(shoff, u64{shnum} * sizeof(ELF_SHR)))
            LogError("(ELF) Section header offset %u is larger than file size %zu", shoff, data.size());
        else
            secthead = data.data() + shoff;
    }
    // Odd entry sizes are only logged; the lookups step by the struct sizes whatever the file
    // declares.
    if (shnum != 0 && Half(kShEntSize) != sizeof(ELF_SHR)) LogError("(ELF) Size of section headers is not standard");
    if (phnum != 0 && Half(kPhEntSize) != sizeof(ELF_PHR)) LogError("(ELF) Size of program headers is not standard");
}

u32 ElfObject::ProgramHeaderCount() const {
    return proghead ? Half(kPhNum) : 0;
}

std::optional<ELF_PHR> ElfObject::ProgramHeader(u32 index) const {
    if (index >= ProgramHeaderCount()) return std::nullopt;
    ELF_PHR ph;
    std::memcpy(&ph, proghead + index * sizeof(ELF_PHR), sizeof ph);
    return ph;
}

// Covers the bytes stored in the file, not all of p_memsz. The pointer refers into data and must
// not be kept across another open.
const u8* ElfObject::SegmentBytes(const ELF_PHR& ph) const {
    return InFile(ph.p_offset, ph.p_filesz) ? data.data() + ph.p_offset : nullptr;
}

std::optional<std::string> ElfObject::SectionName(u32 index) const {
    const u32 shnum = secthead ? Half(kShNum) : 0;
    u32 strndx = Half(kShStrNdx);
    if (strndx == 0xFFFF) strndx = 0;
    if (index >= shnum || strndx >= shnum) return std::nullopt;
    ELF_SHR names, section;
    std::memcpy(&names, secthead + strndx * sizeof(ELF_SHR), sizeof names);
    std::memcpy(&section, secthead + index * sizeof(ELF_SHR), sizeof section);
    const u64 at = u64{names.sh_offset} + section.sh_name;
    if (at >= data.size()) return std::nullopt;
    const u8* start = data.data() + at;
    // The search is bounded by the file's end, so a name without a terminator gives no result
    // instead of a read past the buffer.
    const void* end = std::memchr(start, 0, data.size() - at);
    if (!end) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(start), static_cast<const u8*>(end) - start);
}

u32 ElfObject::GetEntryPoint() const {
    if (!isPSXElf) return Word(kEntry);
    // 0xFFFFFFFF marks an image shorter than its 2048-byte header or without the magic, whose
    // terminator is not compared.
    if (data.size() < kPsxHeaderSize || std::memcmp(data.data(), kPsxMagic, 8) != 0) return 0xFFFFFFFF;
    const u32 text_size = Word(28);
    if (data.size() < u64{text_size} + kPsxHeaderSize)
        LogWarning("Incorrect file size in PS-EXE header: %u bytes should not be greater than %u bytes", text_size,
                   static_cast<u32>(data.size() - kPsxHeaderSize));
    return Word(16);
}

// Takes the first segment that contains the entry point, end excluded: vaddr 0x100000 with memsz
// 0x2000 covers 0x100008 but not 0x102000. A result of {0, 0} means no match or a PS-X image.
std::pair<u32, u32> ElfObject::GetTextRange() const {
    if (isPSXElf) return {0, 0};
    const u32 entry = GetEntryPoint();
    for (u32 i = 0; i < ProgramHeaderCount(); i++) {
        const ELF_PHR ph = *ProgramHeader(i);
        if (ph.p_vaddr <= entry && entry < u64{ph.p_vaddr} + ph.p_memsz) return {ph.p_vaddr, ph.p_memsz};
    }
    return {0, 0};
}

u32 ElfObject::ComputeCrc() const { return CrcOfWords(data.data(), data.size()); }

// The result is the XOR of the whole 32-bit words, so 1, 2 and 4 give 7. Of 70 bytes, one 64-byte
// round and one more word count, and the last two bytes are left out.
u32 ElfObject::CrcOfWords(const u8* bytes, size_t size) {
    // 64 bytes a round in four independent 16-byte lanes; the two halves of a 64-bit XOR are the XORs of the
    // even and odd words.
    typedef u64 Lane __attribute__((vector_size(16)));
    Lane a{}, b{}, c{}, d{};
    size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        Lane w0, w1, w2, w3;
        std::memcpy(&w0, bytes + i, 16);
        std::memcpy(&w1, bytes + i + 16, 16);
        std::memcpy(&w2, bytes + i + 32, 16);
        std::memcpy(&w3, bytes + i + 48, 16);
        a ^= w0;
        b ^= w1;
        c ^= w2;
        d ^= w3;
    }
    // XOR gives the same result in any order, so folding the lanes down to 32 bits matches going
    // through the words one by one.
    const Lane all = a ^ b ^ c ^ d;
    const u64 wide = all[0] ^ all[1];
    u32 crc = static_cast<u32>(wide) ^ static_cast<u32>(wide >> 32);
    for (; i + 4 <= size; i += 4) {
        u32 w;
        std::memcpy(&w, bytes + i, 4);
        crc ^= w;
    }
    return crc;
}
