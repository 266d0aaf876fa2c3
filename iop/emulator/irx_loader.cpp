/*
 * Reads ELF modules from a host file or guest memory and places them in IOP RAM. The readers only
 * gather bytes; load_irx_image then parses the tables, checks that they and the contents lie
 * within the image, picks a base, copies segments or sections, relocates the words in RAM and
 * works out the entry and gp. No state is kept between calls: the arena cursor comes in as an
 * argument and the advanced one goes back in the result.
 */
#include "iop/emulator/irx_loader.h"

#include "iop/cpu/checked_range.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kiro::iop {
namespace {

constexpr uint32_t kPtLoad = 1;
constexpr uint32_t kPtIopModule = 0x70000080;
constexpr uint32_t kPtMipsRegInfo = 0x70000000;
constexpr uint32_t kShtSymtab = 2;
constexpr uint32_t kShtRela = 4;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShtRel = 9;
constexpr uint32_t kShtMipsRegInfo = 0x70000006;
constexpr uint32_t kShfAlloc = 2;
constexpr size_t kElfHeaderSize = 52;

// Little-endian fields of an untrusted image; reads outside it give 0.
struct ImageView {
    const uint8_t* data;
    uint64_t size;

    bool contains(uint64_t offset, uint64_t length) const { return range_within(offset, length, size); }
    uint32_t u32(uint64_t offset) const {
        if (!contains(offset, 4)) return 0;
        // Built byte by byte, so the offset needs no alignment and the host's byte order does not
        // matter.
        return uint32_t(data[offset]) | uint32_t(data[offset + 1]) << 8 | uint32_t(data[offset + 2]) << 16 |
               uint32_t(data[offset + 3]) << 24;
    }
    uint16_t u16(uint64_t offset) const {
        if (!contains(offset, 2)) return 0;
        return uint16_t(data[offset] | data[offset + 1] << 8);
    }
};

struct ElfHeader {
    uint16_t type, machine;
    uint32_t entry, phoff, shoff;
    uint16_t ehsize, phentsize, phnum, shentsize, shnum;
};

// Accepts 32-bit little-endian ELF for machine 8, MIPS, and leaves the file type to
// load_irx_image. The size test must come first, because the comparison reads the data directly.
// The magic is split into two literals because the E would otherwise be read as part of the hex
// escape.
bool parse_header(const ImageView& v, ElfHeader& h) {
    if (v.size < kElfHeaderSize) return false;
    if (std::memcmp(v.data,
                    "\x7F"
                    "ELF",
                    4) != 0 ||
        v.data[4] != 1 || v.data[5] != 1)
        return false;
    h.type = v.u16(16);
    h.machine = v.u16(18);
    h.entry = v.u32(24);
    h.phoff = v.u32(28);
    h.shoff = v.u32(32);
    h.ehsize = v.u16(40);
    h.phentsize = v.u16(42);
    h.phnum = v.u16(44);
    h.shentsize = v.u16(46);
    h.shnum = v.u16(48);
    return h.ehsize >= kElfHeaderSize && h.machine == 8;
}

struct Segment {
    uint32_t type, offset, vaddr, filesz, memsz;
};

struct Section {
    uint32_t type, flags, addr, offset, size, link, info, addralign, entsize;
    uint32_t linked; // address the section counts as linked at, for relocations
};

struct ParsedElf {
    ElfHeader header;
    std::vector<Segment> segments;
    std::vector<Section> sections;
};

// A table that does not fit the image, or whose entries are too small, is left empty;
// whole_in_file then sees that the count differs from the header's. Entries may be larger than the
// fields read here, since the step is the header's own entry size.
ParsedElf parse_tables(const ImageView& v, const ElfHeader& h) {
    ParsedElf elf{h, {}, {}};
    if (h.phnum && h.phentsize >= 32 && v.contains(h.phoff, uint64_t(h.phnum) * h.phentsize)) {
        for (uint32_t i = 0; i < h.phnum; ++i) {
            const uint64_t o = h.phoff + uint64_t(i) * h.phentsize;
            elf.segments.push_back({v.u32(o), v.u32(o + 4), v.u32(o + 8), v.u32(o + 16), v.u32(o + 20)});
        }
    }
    if (h.shnum && h.shentsize >= 40 && v.contains(h.shoff, uint64_t(h.shnum) * h.shentsize)) {
        for (uint32_t i = 0; i < h.shnum; ++i) {
            const uint64_t o = h.shoff + uint64_t(i) * h.shentsize;
            Section s{v.u32(o + 4),  v.u32(o + 8),  v.u32(o + 12), v.u32(o + 16), v.u32(o + 20),
                      v.u32(o + 24), v.u32(o + 28), v.u32(o + 32), v.u32(o + 36), 0};
            // Starts as the section's own address; load_irx_image replaces it for sections without
            // an address once it has found them a place.
            s.linked = s.addr;
            elf.sections.push_back(s);
        }
    }
    return elf;
}

// A file cut short loses its section table or the relocations and symbols at its end; loaded anyway, the
// code would run unrelocated. Every table the header names and every section with contents must be in it.
bool whole_in_file(const ImageView& v, const ElfHeader& h, const ParsedElf& elf) {
    if (h.phnum && elf.segments.size() != h.phnum) return false;
    if (h.shnum && elf.sections.size() != h.shnum) return false;
    for (const Segment& s : elf.segments)
        if (s.filesz && !v.contains(s.offset, s.filesz)) return false;
    // Starts at 1 because entry 0 of an ELF section table is the reserved null section. NOBITS
    // sections have no bytes in the file, so their offsets are not checked.
    for (size_t i = 1; i < elf.sections.size(); ++i) {
        const Section& s = elf.sections[i];
        if (s.type != kShtNobits && s.type != 0 && s.size && !v.contains(s.offset, s.size)) return false;
    }
    return true;
}

bool is_loadable(const Segment& s) {
    return s.type == kPtLoad && s.memsz != 0;
}
bool is_allocated(const Section& s) {
    return (s.flags & kShfAlloc) && s.size != 0;
}

// Works for any alignment but 0, not only powers of two: 0x1234 rounded to 256 gives 0x1300.
uint64_t round_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// A HI16 word whose new value depends on a LO16 still to come: its address in RAM and the symbol
// value to add.
struct WaitingHigh {
    uint32_t p;
    uint32_t s;
};

// Applies every relocation section; false when some entry was of an unknown type or outside RAM.
bool relocate(const ImageView& v, ParsedElf& elf, IopMemory& memory, uint32_t base, uint32_t delta) {
    // Matches the two file types 0xFF80 and 0xFF81, whose entries are all moved by the base alone.
    const bool irx = (elf.header.type & ~1u) == 0xFF80;
    bool ok = true;
    // HI16 entries waiting for a LO16 of their symbol, in entry order; keyed by symbol so that a LO16 only
    // looks at its own.
    std::unordered_map<uint32_t, std::vector<WaitingHigh>> waiting;
    for (const Section& rs : elf.sections) {
        if (rs.type != kShtRel && rs.type != kShtRela) continue;
        if (rs.info >= elf.sections.size()) continue;
        const Section& target = elf.sections[rs.info];
        // Relocations of sections that are not loaded (debug data) would land in the loaded image.
        if (!(target.flags & kShfAlloc)) continue;
        const bool withAddend = rs.type == kShtRela;
        // The lower bound of 8 or 12 bytes keeps an entry size of 0 from looping forever.
        const uint32_t entrySize = std::max<uint32_t>(rs.entsize, withAddend ? 12 : 8);
        if (!v.contains(rs.offset, rs.size)) continue;
        const Section* symtab = nullptr;
        uint64_t symbolCount = 0;
        if (rs.link < elf.sections.size()) {
            const Section& st = elf.sections[rs.link];
            if (st.type == kShtSymtab && st.entsize >= 16 && v.contains(st.offset, st.size)) {
                symtab = &st;
                symbolCount = st.size / st.entsize;
            }
        }
        const uint64_t targetAddress = uint64_t(target.linked) + delta;
        for (uint64_t e = 0; e + entrySize <= rs.size; e += entrySize) {
            const uint64_t at = rs.offset + e;
            const uint32_t offset = v.u32(at), rinfo = v.u32(at + 4);
            const uint32_t symbol = rinfo >> 8, type = rinfo & 0xFF;
            // An IRX holds link-time addresses relative to 0 in its words: every entry moves by the base,
            // whatever symbol it names, as the IOP's own loader does.
            uint32_t S = irx ? base : 0;
            // In other ELF files the symbol's value is used, moved by delta only if it belongs to
            // a section; index 0 means undefined. Without a usable symbol table S stays 0.
            if (!irx && symtab && symbol < symbolCount) {
                const uint64_t so = symtab->offset + uint64_t(symbol) * symtab->entsize;
                S = v.u32(so + 4) + (v.u16(so + 14) != 0 ? delta : 0);
            }
            // Kept in 64 bits so that a huge offset cannot wrap back into RAM: 0xFFFFFFF0 plus
            // base 0x10000 stays above the limit, where 32 bits would give 0xFFF0. The limit is
            // the last word of 2 MiB.
            const uint64_t P = uint64_t(offset) + (irx ? base : targetAddress);
            if (P > 0x1FFFFC || type > 6) {
                ok = false;
                continue;
            }
            const uint32_t p = uint32_t(P);
            const uint32_t W = memory.read32(p);
            const uint32_t A = withAddend ? v.u32(at + 8) : W;
            uint32_t out = W;
            switch (type) {
            case 0:
                continue;
            case 1:
                out = (W & 0xFFFF0000u) | ((S + A) & 0xFFFF);
                break;
            case 2:
            case 3:
                out = S + A;
                break;
            case 4:
                // The low 26 bits of a jump hold a word address, so the base is added divided by
                // 4: field 0x40 with base 0x10000 becomes 0x4040, which is address 0x10100. The
                // opcode bits are kept.
                out = (W & 0xFC000000u) | ((W + S / 4) & 0x03FFFFFF);
                break;
            case 5:
                // The upper half cannot be settled until the signed lower half is known, so the
                // word stays as it is for now.
                waiting[symbol].push_back({p, S});
                continue;
            case 6: {
                const int32_t low = int16_t(W & 0xFFFF);
                if (const auto found = waiting.find(symbol); found != waiting.end()) {
                    for (const WaitingHigh& high : found->second) {
                        const uint32_t hw = memory.read32(high.p);
                        // Adding 0x8000 makes up for the sign extension of the lower half. With
                        // halves 0x0001 and 0x9000 and base 0x10000, the sum is 0x10000 - 0x7000 +
                        // 0x8000 + 0x10000 = 0x21000, so the upper half becomes 2, and 0x20000 -
                        // 0x7000 is the moved address 0x19000.
                        const uint32_t value = ((hw & 0xFFFF) << 16) + uint32_t(low) + 0x8000u + high.s;
                        memory.write32(high.p, (hw & 0xFFFF0000u) | (value >> 16));
                    }
                    // Each waiting word must be patched only once. Further LO16 entries for the
                    // same symbol then change only their own words.
                    found->second.clear();
                }
                out = (W & 0xFFFF0000u) | ((S + (W & 0xFFFF)) & 0xFFFF);
                break;
            }
            }
            memory.write32(p, out);
        }
    }
    return ok;
}

// The extent of an ELF image in guest memory, read through `read`.
template <typename Read>
bool read_guest_elf(Read&& read, uint32_t address, std::vector<uint8_t>& bytes) {
    // Guest memory gives no file size, so the image is read in steps: the header shows how far the
    // tables reach, the tables show how far the contents reach, and the whole is then read again
    // at that length. Each length is checked against kMaxIrxImageSize before memory is set aside
    // for it.
    uint8_t header[kElfHeaderSize];
    if (!read(address, header, sizeof header)) return false;
    ElfHeader h;
    if (!parse_header(ImageView{header, sizeof header}, h)) return false;
    uint64_t extent = std::max<uint64_t>({kElfHeaderSize, uint64_t(h.phoff) + uint64_t(h.phnum) * h.phentsize,
                                          uint64_t(h.shoff) + uint64_t(h.shnum) * h.shentsize});
    if (extent > kMaxIrxImageSize) return false;
    bytes.assign(extent, 0);
    if (!read(address, bytes.data(), extent)) return false;
    const ImageView v{bytes.data(), bytes.size()};
    if (h.shentsize >= 40) {
        for (uint32_t i = 0; i < h.shnum; ++i) {
            const uint64_t o = h.shoff + uint64_t(i) * h.shentsize;
            // NOBITS sections take up no bytes in the image and would only inflate the extent.
            if (v.u32(o + 4) != kShtNobits)
                extent = std::max<uint64_t>(extent, uint64_t(v.u32(o + 16)) + v.u32(o + 20));
        }
    }
    if (h.phentsize >= 32) {
        for (uint32_t i = 0; i < h.phnum; ++i) {
            const uint64_t o = h.phoff + uint64_t(i) * h.phentsize;
            extent = std::max<uint64_t>(extent, uint64_t(v.u32(o + 4)) + v.u32(o + 16));
        }
    }
    if (extent > kMaxIrxImageSize) return false;
    bytes.assign(extent, 0);
    return read(address, bytes.data(), extent);
}

} // namespace

bool read_host_module_file(IopHost& host, std::string_view guestPath, std::vector<uint8_t>& bytes) {
    // Only the host's translation names a host file: the raw guest path could name any file at all.
    const std::string hostPath = host.hostPathForGuest(guestPath);
    if (hostPath.empty()) return false;
    const uint64_t handle = host.openHostFile(hostPath);
    if (handle == 0) return false;
    uint64_t size = 0, count = 0;
    // An empty or oversized file is refused before the buffer is sized, and a short read counts as
    // failure. The handle is closed on each of these paths.
    bool ok = host.hostFileSize(handle, size) && size >= 1 && size <= kMaxIrxImageSize;
    if (ok) {
        bytes.assign(size, 0);
        ok = host.readHostFile(handle, 0, bytes.data(), size, count) && count == size;
    }
    host.closeHostFile(handle);
    return ok;
}

bool read_iop_elf_image(const IopMemory& memory, uint32_t address, std::vector<uint8_t>& bytes) {
    return read_guest_elf([&](uint32_t a, void* d, uint64_t n) { return memory.readBlock(a, d, n); }, address,
                          bytes);
}

bool read_ee_elf_image(IopHost& host, uint32_t address, std::vector<uint8_t>& bytes) {
    return read_guest_elf([&](uint32_t a, void* d, uint64_t n) { return host.readGuest(a, d, n); }, address,
                          bytes);
}

// The status is set to loaded only at the very end. A return on the way that sets no status leaves
// the default, and loadImage refuses it; RAM may by then hold part of the image.
IrxImagePlacement load_irx_image(const std::vector<uint8_t>& image, IopMemory& memory, uint32_t cursor) {
    IrxImagePlacement result;
    result.next_cursor = cursor;
    const ImageView v{image.data(), image.size()};
    ElfHeader h;
    if (image.size() <= 51 || image.size() > kMaxIrxImageSize || !parse_header(v, h)) {
        result.status = kIrxNotElf;
        return result;
    }
    ParsedElf elf = parse_tables(v, h);
    if (!whole_in_file(v, h, elf)) return result;
    // Sections are placed only when no segment is loadable; the two are never mixed.
    const bool haveSegments = std::any_of(elf.segments.begin(), elf.segments.end(), is_loadable);

    uint64_t low = 0, high = 0;
    bool any = false;
    auto extend = [&](uint64_t from, uint64_t size) {
        low = any ? std::min(low, from) : from;
        high = any ? std::max(high, from + size) : from + size;
        any = true;
    };
    if (haveSegments) {
        for (const Segment& s : elf.segments)
            if (is_loadable(s)) extend(s.vaddr, s.memsz);
    } else {
        for (const Section& s : elf.sections)
            if (is_allocated(s)) extend(s.addr, s.size);
    }
    if (!any) low = high = 0;
    // The span from the lowest to the highest address, in steps of 256 bytes; an image with
    // nothing to load still gets 4096.
    const uint64_t size = high > low ? uint64_t(round_up(high - low, 256)) : 4096;

    uint32_t base, delta;
    // An executable linked at 0 or above 0xFFFF that ends within RAM stays at its own address and
    // takes no arena space. The rest go to the arena.
    if (h.type == 2 && high <= kIopRamSize && (low == 0 || low > 0xFFFF)) {
        base = uint32_t(low);
        delta = 0;
    } else {
        const uint64_t newBase = round_up(cursor, 256);
        if (newBase + size > kModuleArenaLast) {
            result.status = kIrxArenaExhausted;
            return result;
        }
        base = uint32_t(newBase);
        // The difference may wrap, and adding it in 32 bits still comes out right: low 0x30000 and
        // newBase 0x20000 give 0xFFFF0000, which moves 0x30010 to 0x20010.
        delta = uint32_t(newBase - low);
        result.next_cursor = uint32_t(newBase + size);
    }
    result.base = base;
    result.size = uint32_t(size);

    if (haveSegments) {
        for (const Segment& s : elf.segments) {
            if (!is_loadable(s)) continue;
            const uint64_t d = uint64_t(uint32_t(s.vaddr + delta));
            if (s.filesz > s.memsz || !v.contains(s.offset, s.filesz) || d > 0x1FFFFF ||
                !range_within(d, s.memsz, kIopRamSize))
                return result;
            // The part of a segment beyond its file bytes is cleared, because RAM may still hold
            // old data there and the module expects zeroes.
            if (!memory.writeBlock(uint32_t(d), image.data() + s.offset, s.filesz) ||
                !memory.clearBlock(uint32_t(d + s.filesz), s.memsz - s.filesz))
                return result;
        }
    } else {
        uint64_t place = base;
        for (Section& s : elf.sections) {
            if (!is_allocated(s)) continue;
            uint64_t at;
            if (s.addr != 0) {
                at = uint32_t(s.addr + delta);
            } else {
                // Sections without an address are laid one after another from the base, aligned to
                // at least 4. The linked address is worked back from the place, so that relocate
                // arrives at the same spot when it adds delta: place 0x20100 with delta 0x20000
                // gives 0x100.
                at = round_up(place, std::max<uint32_t>(s.addralign, 4));
                s.linked = uint32_t(at - delta);
                place = at + s.size;
            }
            if (!range_within(at, s.size, kIopRamSize)) return result;
            if (s.type == kShtNobits) {
                if (!memory.clearBlock(uint32_t(at), s.size)) return result;
            } else if (!v.contains(s.offset, s.size) ||
                       !memory.writeBlock(uint32_t(at), image.data() + s.offset, s.size)) {
                return result;
            }
        }
    }

    // Runs after everything is copied, since it patches the words in RAM and the halves of an
    // address may lie apart. A failure here only clears relocations_ok.
    if (!elf.sections.empty()) result.relocations_ok = relocate(v, elf, memory, base, delta);

    result.entry = h.entry + delta;
    result.gp = 0;
    // A gp of 0 means that none was given, so it is not moved; otherwise it would turn into delta
    // and the searches below would be skipped.
    auto moved = [delta](uint32_t value) { return value ? value + delta : 0; };
    for (const Segment& s : elf.segments) {
        // The module segment's entry replaces the one from the ELF header. At least 12 bytes are
        // needed, because the words at 4 and 8 are read.
        if (s.type == kPtIopModule && s.filesz > 11 && v.contains(s.offset, s.filesz)) {
            result.entry = v.u32(s.offset + 4) + delta;
            result.gp = moved(v.u32(s.offset + 8));
            break;
        }
    }
    // Without a gp so far, the register information is tried, first as a segment and then as a
    // section. Its gp is the last word of a 24-byte record, hence the size test and offset 20.
    if (result.gp == 0) {
        for (const Segment& s : elf.segments) {
            if (s.type == kPtMipsRegInfo && s.filesz > 23 && v.contains(s.offset, s.filesz)) {
                result.gp = moved(v.u32(s.offset + 20));
                break;
            }
        }
    }
    if (result.gp == 0) {
        for (const Section& s : elf.sections) {
            if (s.type == kShtMipsRegInfo && s.size > 23 && v.contains(s.offset, s.size)) {
                result.gp = moved(v.u32(s.offset + 20));
                break;
            }
        }
    }
    result.status = kIrxLoaded;
    return result;
}

} // namespace kiro::iop
