/*
 * Parses an ELF file's bytes into segments, sections and symbols, and refuses with one line of
 * text what it cannot accept. load_file reads the file, hands the bytes to load_bytes and then
 * hashes them. load_bytes goes from the header to the program headers, the sections and the symbol
 * tables, and stops at the first check that fails. Segment bytes are copied, so read_word works
 * after the input is gone. An image is usable only after a load returned true.
 */
#include "tools/kiro_recomp/elf_image.h"

#include "common/Sha256Digest.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kiro {

namespace {

constexpr uint32_t kGuestMemoryEnd = 0x02000000; // 32 MiB of RDRAM, where programs load
constexpr uint32_t kMaxSections = 4096;
constexpr uint32_t kMaxSegments = 256;
constexpr uint32_t kMaxSymbols = 1u << 20;
constexpr uint16_t kMachineMips = 8;
constexpr uint16_t kTypeExecutable = 2;
constexpr uint16_t kTypeIopModule = 0xFF80;
constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtNobits = 8;

// Bounds-checked little-endian reads over the file.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& data) : data_(data) {}
    // Subtracting from the file size after the first test cannot wrap, where offset + size could.
    // The reads below check nothing, so has must cover their bytes first.
    bool has(uint64_t offset, uint64_t size) const {
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    uint32_t u8(uint64_t o) const { return data_[o]; }
    uint32_t u16(uint64_t o) const { return data_[o] | (data_[o + 1] << 8); }
    uint32_t u32(uint64_t o) const {
        return data_[o] | (data_[o + 1] << 8) | (data_[o + 2] << 16) |
               (static_cast<uint32_t>(data_[o + 3]) << 24);
    }
    std::string cstring(uint64_t table, uint64_t table_size, uint64_t index) const {
        std::string s;
        // A name also ends at its table's end or the file's, so an unterminated last name is cut
        // there and an index past the table gives an empty string.
        for (uint64_t i = index; i < table_size && has(table + i, 1) && data_[table + i] != 0; ++i)
            s.push_back(static_cast<char>(data_[table + i]));
        return s;
    }
    const std::vector<uint8_t>& data() const { return data_; }

private:
    const std::vector<uint8_t>& data_;
};

std::string hex(uint32_t v) {
    char buf[16];
    snprintf(buf, sizeof buf, "0x%08x", v);
    return buf;
}

} // namespace

bool ElfImage::load_file(const std::string& path, std::string& error) {
    // The error_code overloads report failure without throwing; a path that cannot be examined
    // goes on to the open below.
    std::error_code ec;
    // A named pipe would block the open and a folder would read as nothing.
    if (std::filesystem::exists(path, ec) && !std::filesystem::is_regular_file(path, ec)) {
        error = "the input ELF " + path + " is not a regular file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open the input ELF " + path;
        return false;
    }
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read the input ELF " + path;
        return false;
    }
    if (!load_bytes(data, error)) {
        error = path + ": " + error;
        return false;
    }
    // The hash comes after load_bytes because that call resets the whole object, sha256_ included.
    sha256_ = Sha256Digest::Hex(data.data(), data.size());
    if (sha256_.empty()) {
        error = "cannot compute the SHA-256 of " + path;
        return false;
    }
    return true;
}

bool ElfImage::load_bytes(const std::vector<uint8_t>& data, std::string& error) {
    *this = ElfImage();
    const Reader r(data);
    // The 52 bytes of a 32-bit ELF header are checked once here, which covers the fixed-offset
    // header reads below.
    if (!r.has(0, 52) || data[0] != 0x7F || data[1] != 'E' || data[2] != 'L' || data[3] != 'F') {
        error = "not an ELF file";
        return false;
    }
    if (data[4] != 1 || data[5] != 1) {
        error = "not a 32-bit little-endian ELF";
        return false;
    }
    if (r.u16(18) != kMachineMips) {
        error = "not a MIPS ELF (machine " + std::to_string(r.u16(18)) + ")";
        return false;
    }
    // The IOP's relocatable modules are MIPS ELF too, but they are not the EE's program.
    if (r.u16(16) == kTypeIopModule || r.u16(16) == kTypeIopModule + 1) {
        error = "an IOP module (IRX), not an EE program";
        return false;
    }
    if (r.u16(16) != kTypeExecutable) {
        error = "not an executable ELF (type " + std::to_string(r.u16(16)) + ")";
        return false;
    }
    entry_ = r.u32(24);
    flags_ = r.u32(36);
    const uint32_t phoff = r.u32(28), shoff = r.u32(32);
    const uint32_t phentsize = r.u16(42), phnum = r.u16(44);
    const uint32_t shentsize = r.u16(46), shnum = r.u16(48), shstrndx = r.u16(50);

    if (phnum == 0) {
        error = "the ELF has no program headers";
        return false;
    }
    // An entry needs at least 32 bytes, but larger ones are accepted and stepped over by
    // phentsize; the product is taken in 64 bits so it cannot wrap.
    if (phnum > kMaxSegments || phentsize < 32 || !r.has(phoff, uint64_t(phentsize) * phnum)) {
        error = "the program header table lies outside the file";
        return false;
    }
    for (uint32_t i = 0; i < phnum; ++i) {
        const uint64_t o = phoff + uint64_t(i) * phentsize;
        if (r.u32(o) != kPtLoad) continue;
        ElfSegment seg;
        const uint32_t offset = r.u32(o + 4);
        seg.vaddr = r.u32(o + 8);
        seg.file_size = r.u32(o + 16);
        seg.mem_size = r.u32(o + 20);
        seg.flags = r.u32(o + 24);
        if (seg.mem_size == 0) continue;
        if (seg.file_size > seg.mem_size) {
            error = "segment " + std::to_string(i) + " has a file size above its memory size";
            return false;
        }
        // Only the range test uses the masked address: 0x80100000 is tested as 0x00100000, while
        // seg.vaddr keeps the address the file gives.
        const uint32_t phys = seg.vaddr & 0x1FFFFFFF; // the kernel segments mirror RDRAM
        if (uint64_t(phys) + seg.mem_size > kGuestMemoryEnd) {
            error = "segment " + std::to_string(i) + " at " + hex(seg.vaddr) + " (" +
                    std::to_string(seg.mem_size) + " bytes) lies outside guest memory";
            return false;
        }
        if (!r.has(offset, seg.file_size)) {
            error = "segment " + std::to_string(i) + " lies outside the file (truncated ELF?)";
            return false;
        }
        // Only the file's part is stored; the memory from file_size up to mem_size has no bytes
        // here.
        seg.bytes.assign(data.begin() + offset, data.begin() + offset + seg.file_size);
        segments_.push_back(std::move(seg));
    }
    if (segments_.empty()) {
        error = "the ELF has no loadable segment";
        return false;
    }

    if (shnum == 0 || shoff == 0) return true; // programs without sections work from the segments
    if (shnum > kMaxSections || shentsize < 40 || !r.has(shoff, uint64_t(shentsize) * shnum)) {
        error = "the section header table is invalid or lies outside the file";
        return false;
    }
    if (shstrndx >= shnum) {
        error = "the section name table index is invalid";
        return false;
    }
    auto sh = [&](uint32_t i, uint32_t field) { return r.u32(shoff + uint64_t(i) * shentsize + field); };
    const uint32_t names_off = sh(shstrndx, 16), names_size = sh(shstrndx, 20);
    if (!r.has(names_off, names_size)) {
        error = "the section name table lies outside the file";
        return false;
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        ElfSection s;
        s.name = r.cstring(names_off, names_size, sh(i, 0));
        s.type = sh(i, 4);
        s.flags = sh(i, 8);
        s.addr = sh(i, 12);
        s.size = sh(i, 20);
        // NOBITS sections occupy no file bytes, so their offset and size are not held against the
        // file.
        if (s.type != kShtNobits && s.type != 0 && !r.has(sh(i, 16), s.size)) {
            error = "section " + std::to_string(i) + " (" + s.name + ") lies outside the file";
            return false;
        }
        // The null section is kept too, so positions in sections_ equal the file's section
        // indexes.
        sections_.push_back(std::move(s));
    }
    for (uint32_t i = 0; i < shnum; ++i) {
        if (sh(i, 4) != kShtSymtab) continue;
        const uint32_t off = sh(i, 16), size = sh(i, 20), link = sh(i, 24), entsize = sh(i, 36);
        // entsize is tested first, which also keeps the division from dividing by zero. The
        // table's own bytes were range-checked in the section loop above.
        if (entsize < 16 || link >= shnum || size / entsize > kMaxSymbols) {
            error = "the symbol table is invalid";
            return false;
        }
        const uint32_t str_off = sh(link, 16), str_size = sh(link, 20);
        if (!r.has(str_off, str_size)) {
            error = "the symbol string table lies outside the file";
            return false;
        }
        for (uint32_t k = 0; k < size / entsize; ++k) {
            const uint64_t o = off + uint64_t(k) * entsize;
            ElfSymbol sym;
            sym.name = r.cstring(str_off, str_size, r.u32(o));
            sym.value = r.u32(o + 4);
            sym.size = r.u32(o + 8);
            // The info byte holds the type in its low four bits and the binding above: 0x12 is a
            // function (2) with global binding (1), so local is false.
            sym.type = r.u8(o + 12) & 0xF;
            sym.local = (r.u8(o + 12) >> 4) == 0;
            // Nameless symbols are dropped, so positions in symbols_ need not match the file's.
            if (!sym.name.empty()) symbols_.push_back(std::move(sym));
        }
    }
    return true;
}

bool ElfImage::read_word(uint32_t address, uint32_t& word) const {
    for (const ElfSegment& seg : segments_) {
        // The ends are computed in 64 bits so an address near the top cannot wrap. With vaddr
        // 0x100000 and file_size 16, 0x10000C is readable and 0x10000D is not. The address is
        // compared with vaddr as it stands; mirrors are not folded together.
        if (address >= seg.vaddr && uint64_t(address) + 4 <= uint64_t(seg.vaddr) + seg.file_size) {
            const uint8_t* p = seg.bytes.data() + (address - seg.vaddr);
            word = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
            return true;
        }
    }
    return false;
}

} // namespace kiro
