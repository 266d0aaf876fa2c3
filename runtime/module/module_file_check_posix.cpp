// The module is an ELF shared library here: its headers, segments and dynamic records are checked against
// the file and against each other, the way the loader will use them.
#include "runtime/module/module_file_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace {

// Both limits count records, not bytes. They bound how much is read and allocated on the word of
// the file; 64u << 20 is 67,108,864 relocations.
constexpr uint64_t kMaxDynamicEntries = 4096;
constexpr uint64_t kMaxRelocations = 64u << 20;

// Owns the file descriptor; copying is deleted because two owners would close it twice. The size
// stays 0 until check_module_file sets it, and until then reads of any bytes fail.
class OpenFile {
public:
    explicit OpenFile(const std::string& path)
        : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    int fd() const { return fd_; }
    uint64_t size = 0;

    bool read(uint64_t offset, void* out, uint64_t length) const {
        // Written as a subtraction so that no sum can wrap: with size 100, offset 90 and length
        // 20, only 10 bytes remain and the read is refused.
        if (offset > size || length > size - offset) return false;
        auto* p = static_cast<char*>(out);
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A
        // result of 0, as when the file has shrunk since its size was taken, is a failure.
        while (length > 0) {
            const ssize_t n = ::pread(fd_, p, length, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
        }
        return true;
    }
    template <typename T>
    bool read_array(uint64_t offset, uint64_t count, std::vector<T>& out) const {
        // The division keeps count * sizeof(T) from overflowing and limits the allocation to what
        // the file could hold: 240 bytes allow at most ten 24-byte records.
        if (count > size / sizeof(T)) return false;
        out.resize(count);
        return read(offset, out.data(), count * sizeof(T));
    }

private:
    int fd_;
};

std::string ends_past(const char* what, uint64_t end, uint64_t size) {
    return std::string("truncated or damaged: ") + what + " end at byte " + std::to_string(end) +
           ", the file has " + std::to_string(size) + " bytes";
}

// The loadable segments, used to translate the library's addresses. holds accepts the whole memory
// of a segment, including the zero-filled part past its file bytes; file_offset accepts only what
// the file contains.
struct Image {
    std::vector<Elf64_Phdr> loads;

    // [address, address + length) lies in the memory of one segment.
    bool holds(uint64_t address, uint64_t length) const {
        // A range has to fit in one segment. With p_vaddr 0x1000 and p_memsz 0x200, 8 bytes at
        // 0x11F8 fit exactly (0x1F8 <= 0x1F8), and 8 bytes at 0x11FC do not. The comparison
        // subtracts so that a huge address or length cannot wrap.
        for (const Elf64_Phdr& p : loads)
            if (address >= p.p_vaddr && length <= p.p_memsz && address - p.p_vaddr <= p.p_memsz - length)
                return true;
        return false;
    }
    // The file offset of [address, address + length) when one segment's file bytes hold all of it.
    bool file_offset(uint64_t address, uint64_t length, uint64_t& offset) const {
        for (const Elf64_Phdr& p : loads)
            if (address >= p.p_vaddr && length <= p.p_filesz && address - p.p_vaddr <= p.p_filesz - length) {
                // For a segment at address 0x1000 stored at file offset 0x800, address 0x1040
                // gives offset 0x840.
                offset = p.p_offset + (address - p.p_vaddr);
                return true;
            }
        return false;
    }
};

std::string damaged(const std::string& what) {
    return "damaged: " + what;
}

// One type outside this list refuses the whole module, so a toolchain that emits another form
// needs it added here.
bool known_relocation(uint32_t type) {
    switch (type) {
    case R_X86_64_NONE:
    case R_X86_64_64:
    case R_X86_64_PC32:
    case R_X86_64_GLOB_DAT:
    case R_X86_64_JUMP_SLOT:
    case R_X86_64_RELATIVE:
    case R_X86_64_DTPMOD64:
    case R_X86_64_DTPOFF64:
    case R_X86_64_TPOFF64:
    case R_X86_64_IRELATIVE:
        return true;
    default:
        return false;
    }
}

// The loader trusts the count of leading relative relocations and asserts on it.
bool check_relocations(const OpenFile& f, const Image& image, uint64_t address, uint64_t bytes,
                       uint64_t symbols, uint64_t relative_count, const char* what, std::string& reason) {
    // A missing table arrives as size 0, because absent dynamic entries read as 0, and is
    // accepted.
    if (bytes == 0) return true;
    uint64_t offset = 0;
    if (bytes % sizeof(Elf64_Rela) != 0 || bytes / sizeof(Elf64_Rela) > kMaxRelocations ||
        !image.file_offset(address, bytes, offset)) {
        reason = damaged(std::string("its ") + what + " relocations lie outside its segments");
        return false;
    }
    std::vector<Elf64_Rela> relocations;
    if (!f.read_array(offset, bytes / sizeof(Elf64_Rela), relocations)) {
        reason = damaged(std::string("its ") + what + " relocations cannot be read");
        return false;
    }
    if (relative_count > relocations.size()) {
        reason = damaged(std::string("its ") + what + " relocations are fewer than it says");
        return false;
    }
    for (uint64_t i = 0; i < relocations.size(); ++i) {
        const Elf64_Rela& r = relocations[i];
        const uint32_t type = ELF64_R_TYPE(r.r_info);
        // With a relative count of 3, records 0 to 2 have to be R_X86_64_RELATIVE, while record 3
        // onward may be any listed type.
        if (!known_relocation(type) || (i < relative_count && type != R_X86_64_RELATIVE)) {
            reason = damaged(std::string("a ") + what + " relocation has an unknown form");
            return false;
        }
        // The target is tested as 8 bytes whatever the type. A symbol count of 0 means the count
        // is unknown, so the symbol index is then not compared.
        if (!image.holds(r.r_offset, 8) || (symbols != 0 && ELF64_R_SYM(r.r_info) >= symbols)) {
            reason = damaged(std::string("a ") + what + " relocation points outside the library");
            return false;
        }
    }
    return true;
}

} // namespace

bool check_module_file(const std::string& path, ModuleLoadError& error) {
    // Preset for all the format refusals; only a failure to open or query the file replaces it
    // with errno. It stays set on success too, so callers have to go by the return value.
    error.code = ENOEXEC;
    std::string& reason = error.text;
    OpenFile f(path);
    struct stat st {};
    if (f.fd() < 0 || ::fstat(f.fd(), &st) != 0) {
        error.code = errno;
        reason = std::string("it cannot be opened: ") + std::strerror(errno);
        return false;
    }
    // Opened without waiting, so that a named pipe is refused here and not waited on.
    if (!S_ISREG(st.st_mode)) {
        reason = "it is not a regular file";
        return false;
    }
    // Has to come before the first read, which checks its range against this size.
    f.size = static_cast<uint64_t>(st.st_size);
    Elf64_Ehdr h{};
    if (!f.read(0, &h, sizeof h)) {
        reason = "truncated: it has " + std::to_string(f.size) + " bytes, too few for a library's header";
        return false;
    }
    if (h.e_ident[EI_MAG0] != ELFMAG0 || h.e_ident[EI_MAG1] != ELFMAG1 || h.e_ident[EI_MAG2] != ELFMAG2 ||
        h.e_ident[EI_MAG3] != ELFMAG3 || h.e_ident[EI_CLASS] != ELFCLASS64 ||
        h.e_ident[EI_DATA] != ELFDATA2LSB || h.e_type != ET_DYN || h.e_machine != EM_X86_64) {
        reason = "it is not an x86-64 shared library";
        return false;
    }
    if (h.e_phentsize != sizeof(Elf64_Phdr) || h.e_phnum == 0) {
        reason = damaged("its program headers are invalid");
        return false;
    }
    // Nine headers at offset 64 end at 64 + 9 * 56 = 568. The sum could wrap for a huge e_phoff,
    // which the separate test of the offset itself catches.
    const uint64_t ph_end = h.e_phoff + uint64_t{h.e_phnum} * sizeof(Elf64_Phdr);
    if (h.e_phoff > f.size || ph_end > f.size) {
        reason = ends_past("its program headers", ph_end, f.size);
        return false;
    }
    // A library without section headers is accepted; its symbol count can then come only from the
    // hash table.
    if (h.e_shnum != 0) {
        const uint64_t sh_end = h.e_shoff + uint64_t{h.e_shnum} * h.e_shentsize;
        if (h.e_shentsize != sizeof(Elf64_Shdr)) {
            reason = damaged("its section headers are invalid");
            return false;
        }
        if (h.e_shoff > f.size || sh_end > f.size) {
            reason = ends_past("its section headers", sh_end, f.size);
            return false;
        }
    }
    std::vector<Elf64_Phdr> headers;
    if (!f.read_array(h.e_phoff, h.e_phnum, headers)) {
        reason = damaged("its program headers cannot be read");
        return false;
    }
    Image image;
    const Elf64_Phdr* dynamic = nullptr;
    for (const Elf64_Phdr& p : headers) {
        if (p.p_type != PT_LOAD && p.p_type != PT_DYNAMIC) continue;
        const uint64_t end = p.p_offset + p.p_filesz;
        // The last test catches a wrapped sum: offset 0x1000 with a size of 2^64 - 0x800 ends at
        // 0x800, which lies inside the file but before the start.
        if (p.p_offset > f.size || end > f.size || end < p.p_offset) {
            reason = ends_past("its segments", end, f.size);
            return false;
        }
        if (p.p_type == PT_DYNAMIC) {
            // Points into headers, which therefore must not be changed or resized while dynamic is
            // in use.
            dynamic = &p;
        } else if (p.p_filesz > p.p_memsz) {
            reason = damaged("a segment holds more file bytes than memory");
            return false;
        } else {
            image.loads.push_back(p);
        }
    }
    if (image.loads.empty() || !dynamic || dynamic->p_filesz % sizeof(Elf64_Dyn) != 0 ||
        dynamic->p_filesz / sizeof(Elf64_Dyn) > kMaxDynamicEntries) {
        reason = damaged("it has no valid segments or dynamic section");
        return false;
    }
    std::vector<Elf64_Dyn> entries;
    if (!f.read_array(dynamic->p_offset, dynamic->p_filesz / sizeof(Elf64_Dyn), entries)) {
        reason = damaged("its dynamic section cannot be read");
        return false;
    }
    // Holds one value per tag, the last one seen. DT_NEEDED may occur many times, so the name
    // offsets are gathered separately and each of them is checked.
    std::map<int64_t, uint64_t> d;
    std::vector<uint64_t> names;
    for (const Elf64_Dyn& e : entries) {
        if (e.d_tag == DT_NULL) break;
        if (e.d_tag == DT_NEEDED || e.d_tag == DT_SONAME || e.d_tag == DT_RUNPATH || e.d_tag == DT_RPATH)
            names.push_back(e.d_un.d_val);
        d[e.d_tag] = e.d_un.d_val;
    }
    // An absent tag reads as 0, so where absence matters the code asks d.count as well.
    const auto value = [&](int64_t tag) { return d.count(tag) ? d[tag] : 0; };
    uint64_t strtab = 0;
    // String and symbol tables are required, and the string table has to be backed by file bytes.
    // The entry sizes may be absent, but when given they have to match the structures used here.
    if (!d.count(DT_STRTAB) || !d.count(DT_SYMTAB) ||
        !image.file_offset(value(DT_STRTAB), value(DT_STRSZ), strtab) ||
        (d.count(DT_SYMENT) && value(DT_SYMENT) != sizeof(Elf64_Sym)) ||
        (d.count(DT_RELAENT) && value(DT_RELAENT) != sizeof(Elf64_Rela)) ||
        (d.count(DT_PLTREL) && value(DT_PLTREL) != DT_RELA)) {
        reason = damaged("its dynamic section names no valid string or symbol table");
        return false;
    }
    for (const uint64_t name : names)
        if (name >= value(DT_STRSZ)) {
            reason = damaged("a library name lies outside its string table");
            return false;
        }
    // These entries give a start address without a length, so only their first byte is required to
    // lie in a segment.
    for (const int64_t tag :
         {DT_HASH, DT_GNU_HASH, DT_VERSYM, DT_VERNEED, DT_VERDEF, DT_INIT, DT_FINI, DT_PLTGOT})
        if (d.count(tag) && !image.holds(value(tag), 1)) {
            reason = damaged("its dynamic section points outside the library");
            return false;
        }
    // These tables come with a size in bytes, so their whole extent is tested.
    for (const auto& [array, size] :
         {std::pair{DT_INIT_ARRAY, DT_INIT_ARRAYSZ}, {DT_FINI_ARRAY, DT_FINI_ARRAYSZ}})
        if (d.count(array) && !image.holds(value(array), value(size))) {
            reason = damaged("its constructor tables point outside the library");
            return false;
        }
    // The symbol count: from the classic hash table when there is one, else from the dynamic symbol section.
    uint64_t symbols = 0;
    // The classic hash table starts with its bucket count and its chain count, and the chain count
    // equals the number of symbols. Without that table, a dynamic symbol section of 2400 bytes
    // gives 2400 / 24 = 100.
    if (uint64_t hash = 0; d.count(DT_HASH) && image.file_offset(value(DT_HASH), 8, hash)) {
        uint32_t counts[2] = {};
        if (f.read(hash, counts, sizeof counts)) symbols = counts[1];
    } else if (h.e_shnum != 0) {
        std::vector<Elf64_Shdr> sections;
        if (f.read_array(h.e_shoff, h.e_shnum, sections))
            for (const Elf64_Shdr& s : sections)
                if (s.sh_type == SHT_DYNSYM) symbols = s.sh_size / sizeof(Elf64_Sym);
    }
    if (symbols != 0) {
        uint64_t symtab = 0;
        std::vector<Elf64_Sym> table;
        // The product cannot overflow: the count is either a 32-bit word or a byte size already
        // divided by the same record size.
        if (!image.file_offset(value(DT_SYMTAB), symbols * sizeof(Elf64_Sym), symtab) ||
            !f.read_array(symtab, symbols, table)) {
            reason = damaged("its symbol table lies outside its segments");
            return false;
        }
        // The address test leaves out symbols whose value is no address in this library: undefined
        // ones are found elsewhere, absolute ones are plain numbers, and thread-local ones are
        // offsets into the thread's block. The name offset is tested for all of them.
        for (const Elf64_Sym& s : table)
            if (s.st_name >= value(DT_STRSZ) ||
                (s.st_shndx != SHN_UNDEF && s.st_shndx != SHN_ABS && ELF64_ST_TYPE(s.st_info) != STT_TLS &&
                 s.st_value != 0 && !image.holds(s.st_value, 1))) {
                reason = damaged("a symbol lies outside the library");
                return false;
            }
    }
    // Only the data table has a count of leading relative records, so the call table passes 0. The
    // second check runs only if the first succeeds, which keeps the first reason intact.
    return check_relocations(f, image, value(DT_RELA), value(DT_RELASZ), symbols, value(DT_RELACOUNT), "data",
                             reason) &&
           check_relocations(f, image, value(DT_JMPREL), value(DT_PLTRELSZ), symbols, 0, "call", reason);
}
