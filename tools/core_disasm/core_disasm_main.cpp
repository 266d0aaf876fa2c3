// qor-core-disasm FILE.elf|FILE.irx [--iop]: every word of the file's code sections (of its executable
// segments when it has no section table), one line each: address, word, text. --iop reads it as the IOP's.

#include "core/debug/disassembler/HexDigits.h"
#include "core/debug/disassembler/R5900Disassembler.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// `address` is where the code runs, `offset` and `size` say where it lies in the file. code()
// returns only ranges that lie within the file.
struct Code {
    std::string name;
    uint32_t address, offset, size;
};

class ElfFile {
public:
    explicit ElfFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // The size is compared with what remains after the offset, so a huge offset and size cannot
    // wrap around in a sum.
    bool in_file(uint64_t offset, uint64_t size) const {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    // A read outside the file gives 0, which the callers treat as an absent field. The bytes are
    // copied as they are, so the host must be little-endian like the file.
    uint32_t u32_at(uint64_t offset) const {
        uint32_t v = 0;
        if (in_file(offset, 4)) std::memcpy(&v, bytes_.data() + offset, 4);
        return v;
    }
    uint16_t u16_at(uint64_t offset) const {
        uint16_t v = 0;
        if (in_file(offset, 2)) std::memcpy(&v, bytes_.data() + offset, 2);
        return v;
    }
    bool is_elf32_le() const {
        // 0x34 is the size of the 32-bit ELF header. The magic is split in two strings because
        // "\x7fE" would be read as one longer hex escape. Byte 4 is the class, 1 for 32-bit, and
        // byte 5 the byte order, 1 for little-endian.
        return in_file(0, 0x34) && std::memcmp(bytes_.data(), "\x7f" "ELF", 4) == 0 && bytes_[4] == 1 &&
               bytes_[5] == 1;
    }

    // Sections of program code (PROGBITS with the execute flag), else executable PT_LOAD segments.
    std::vector<Code> code() const {
        std::vector<Code> out;
        const uint32_t shoff = u32_at(0x20);
        const uint16_t shentsize = u16_at(0x2E), shnum = u16_at(0x30), shstrndx = u16_at(0x32);
        // An entry of at least 40 bytes holds all section header fields, and the whole table must
        // lie in the file before it is walked.
        if (shoff != 0 && shentsize >= 40 && in_file(shoff, uint64_t(shentsize) * shnum)) {
            // Offset 16 of the name table's own header is its place in the file; 0 stands for no
            // names.
            const uint64_t strtab = shstrndx < shnum ? u32_at(shoff + uint64_t(shstrndx) * shentsize + 16) : 0;
            for (uint32_t i = 0; i < shnum; i++) {
                const uint64_t h = shoff + uint64_t(i) * shentsize;
                // Type 1 is PROGBITS and flag 4 marks executable code. The fields taken below are
                // the address at 12, the file offset at 16 and the size at 20.
                if (u32_at(h + 4) != 1 || !(u32_at(h + 8) & 4)) continue;
                Code c{section_name(strtab, u32_at(h)), u32_at(h + 12), u32_at(h + 16), u32_at(h + 20)};
                if (in_file(c.offset, c.size)) out.push_back(c);
            }
            // A section table without any usable code section falls through to the segments, as a
            // missing table does.
            if (!out.empty()) return out;
        }
        const uint32_t phoff = u32_at(0x1C);
        const uint16_t phentsize = u16_at(0x2A), phnum = u16_at(0x2C);
        if (phoff == 0 || phentsize < 32 || !in_file(phoff, uint64_t(phentsize) * phnum)) return out;
        for (uint32_t i = 0; i < phnum; i++) {
            const uint64_t h = phoff + uint64_t(i) * phentsize;
            // Type 1 is PT_LOAD and flag 1 is execute permission.
            if (u32_at(h) != 1 || !(u32_at(h + 24) & 1)) continue;
            // The size is the one in the file (offset 16), not the one in memory, so a zero-filled
            // tail is not listed.
            Code c{"segment " + std::to_string(i), u32_at(h + 8), u32_at(h + 4), u32_at(h + 16)};
            if (in_file(c.offset, c.size)) out.push_back(c);
        }
        return out;
    }

    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::string section_name(uint64_t strtab, uint32_t name) const {
        std::string s;
        // A name ends at its zero byte, at the end of the file or after 64 characters, so a
        // damaged table cannot give an endless name.
        for (uint64_t at = strtab + name; strtab != 0 && at < bytes_.size() && bytes_[at] && s.size() < 64; at++)
            s += static_cast<char>(bytes_[at]);
        return s;
    }

    std::vector<uint8_t> bytes_;
};

// "address:\tword\t" in one append.
void append_head(std::string& out, uint32_t address, uint32_t word) {
    // 8 digits, a colon, a tab, 8 digits and a tab make 19 characters; there is no terminating
    // zero, so append gets the length.
    char head[19];
    HexDigits8(head, address, false);
    HexDigits8(head + 10, word, false);
    head[8] = ':', head[9] = '\t', head[18] = '\t';
    out.append(head, sizeof(head));
}

// No value means the file could not be opened or read. An empty file gives an empty vector, which
// main then reports as no ELF file.
std::optional<std::vector<uint8_t>> read_file(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return std::nullopt;
    std::vector<uint8_t> bytes;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    // The error state has to be read before fclose, after which the stream is gone.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) return std::nullopt;
    return bytes;
}

} // namespace

int main(int argc, char** argv) {
    const char* path = nullptr;
    bool iop = false, extra = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--iop") == 0) iop = true;
        else if (!path) path = argv[i];
        else extra = true;
    }
    // Any argument other than --iop counts as a path, so a misspelt option beside a file name ends
    // here.
    if (!path || extra) {
        std::fprintf(stderr, "usage: qor-core-disasm FILE.elf|FILE.irx [--iop]\n");
        return 2;
    }
    auto bytes = read_file(path);
    if (!bytes) {
        std::fprintf(stderr, "qor-core-disasm: cannot read %s\n", path);
        return 1;
    }
    const ElfFile elf(std::move(*bytes));
    if (!elf.is_elf32_le()) {
        std::fprintf(stderr, "qor-core-disasm: %s is no little-endian 32-bit ELF file\n", path);
        return 1;
    }
    std::string out;
    out.reserve(1 << 16);
    for (const Code& code : elf.code()) {
        out += "; " + code.name + "\n";
        // Only whole words are listed: a size of 10 gives the words at 0 and 4 and leaves out the
        // last two bytes.
        for (uint32_t at = 0; at + 4 <= code.size; at += 4) {
            uint32_t word;
            // code() has checked the range against the file, so this read stays inside it; memcpy
            // also allows an unaligned offset.
            std::memcpy(&word, elf.bytes().data() + code.offset + at, 4);
            const uint32_t address = code.address + at;
            append_head(out, address, word);
            if (iop) R3000Disassemble(out, word, address, false);
            else R5900Disassemble(out, word, address, false);
            out += '\n';
            // Text is written in blocks of about 64 KiB, which keeps memory small for large files
            // without a write for each line.
            if (out.size() > (1 << 16)) {
                std::fwrite(out.data(), 1, out.size(), stdout);
                out.clear();
            }
        }
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // Flushing here lets a write error that appears only now, such as a full disk, reach the exit
    // status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
