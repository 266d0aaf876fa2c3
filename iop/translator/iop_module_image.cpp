/*
 * Builds a fixed-size memory image from an ELF module held in a byte vector. The section table is
 * read first, then section contents are copied to their addresses in a zeroed image, and last the
 * relocation sections patch the copied words for the load base. Damaged input ends in an exception
 * through refuse.
 */
#include "iop/translator/iop_module_image.h"

#include <cstring>
#include <stdexcept>

namespace kiro::iop {
namespace {

constexpr uint32_t kProgbits = 1, kRel = 9;
constexpr uint32_t kShfAlloc = 2;
constexpr uint32_t kSectionHeaderBytes = 32;

[[noreturn]] void refuse(const char* message) {
    throw std::runtime_error(message);
}

// Every read of the file is checked here, in 64 bits so that no offset wraps.
struct ModuleBytes {
    const std::vector<uint8_t>& bytes;
    // Callers pass sums of 32-bit fields as 64-bit values, so the addition here cannot wrap.
    bool holds(uint64_t at, uint64_t length) const { return at + length <= bytes.size(); }
    uint32_t u32(uint64_t at) const {
        if (!holds(at, 4)) refuse("module is truncated");
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    }
    uint32_t u16(uint64_t at) const {
        if (!holds(at, 2)) refuse("module is truncated");
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8;
    }
};

uint32_t image_word(const std::vector<uint8_t>& image, uint32_t at) {
    // There is no bounds check here; the caller must have tested the offset, as relocate_section
    // does before it uses or stores one.
    uint32_t v;
    std::memcpy(&v, image.data() + at, 4);
    return v;
}

void set_image_word(std::vector<uint8_t>& image, uint32_t at, uint32_t value) {
    std::memcpy(image.data() + at, &value, 4);
}

// An IRX's relocation offsets are image offsets, as the host's loader reads them (ld -q writes them so).
void relocate_section(const ModuleBytes& file, const IopSection& rel, uint32_t base, std::vector<uint8_t>& image) {
    // Offsets of HI16 words wait here until a LO16 supplies the low half that decides their carry.
    std::vector<uint32_t> pendingHigh;
    // An entry is two words, offset and info, and a partial entry at the end is ignored. The
    // addend is whatever the image word already holds.
    for (uint64_t j = 0; j < rel.size / 8; ++j) {
        const uint64_t at = uint64_t(rel.offset) + 8 * j;
        const uint32_t rOffset = file.u32(at);
        const uint32_t rInfo = file.u32(at + 4);
        const uint32_t p = rOffset;
        if (uint64_t(p) + 4 > kIopModuleImageSize) refuse("relocation outside the image");
        uint32_t w = image_word(image, p);
        switch (rInfo & 0xFF) {
        case 1: // R_MIPS_16, as the host's loader applies it
            w = (w & 0xFFFF0000u) | ((w + base) & 0xFFFF);
            break;
        case 2: // R_MIPS_32
        case 3: // R_MIPS_REL32, as the host's loader applies it
            w += base;
            break;
        case 4: // R_MIPS_26
            // The field counts words, so base is divided by 4: base 0x10000 turns field 0x40 into
            // 0x4040, address 0x10100. The opcode in the top six bits is kept.
            w = ((w + (base >> 2)) & 0x03FFFFFFu) | (w & 0xFC000000u);
            break;
        case 5: // R_MIPS_HI16: completed by the next LO16
            pendingHigh.push_back(p);
            continue;
        case 6: { // R_MIPS_LO16
            const uint32_t f = base + uint32_t(int32_t(int16_t(w & 0xFFFF)));
            // The CPU sign-extends the low half when it adds it, so a low half of 0x8000 or more
            // needs one more in the high half. With base 0x18000, high 1 and low 0x9000, f is
            // 0x11000, high becomes 2 and low 0x1000, which is 0x9000 + 0x18000.
            const uint32_t high = (f >> 16) + ((f & 0x8000) ? 1 : 0);
            // Several HI16 words may share this LO16; a further LO16 after them finds the list
            // empty and patches only itself.
            for (const uint32_t h : pendingHigh) {
                const uint32_t hw = image_word(image, h);
                set_image_word(image, h, (hw & 0xFFFF0000u) | (((hw & 0xFFFF) + high) & 0xFFFF));
            }
            pendingHigh.clear();
            w = (w & 0xFFFF0000u) | (f & 0xFFFF);
            break;
        }
        default:
            // Other types, the empty type 0 among them, leave the word as it is.
            continue;
        }
        set_image_word(image, p, w);
    }
}

} // namespace

std::vector<IopSection> read_iop_module_sections(const std::vector<uint8_t>& module) {
    const ModuleBytes file{module};
    // These are the fixed places in a 32-bit ELF header of the section table's offset, entry size
    // and entry count.
    const uint32_t shoff = file.u32(32);
    const uint32_t shentsize = file.u16(46);
    const uint32_t shnum = file.u16(48);

    std::vector<IopSection> sections(shnum);
    for (uint32_t i = 0; i < shnum; ++i) {
        // The stride is the file's own entry size, while the fields read are those of the standard
        // 32-byte header.
        const uint64_t at = uint64_t(shoff) + uint64_t(shentsize) * i;
        if (!file.holds(at, kSectionHeaderBytes)) refuse("module is truncated");
        IopSection& s = sections[i];
        s.type = file.u32(at + 4);
        s.flags = file.u32(at + 8);
        s.address = file.u32(at + 12);
        s.offset = file.u32(at + 16);
        s.size = file.u32(at + 20);
        s.info = file.u32(at + 28);
    }
    return sections;
}

std::vector<uint8_t> read_iop_module_image(const std::vector<uint8_t>& module, uint32_t base) {
    const ModuleBytes file{module};
    const std::vector<IopSection> sections = read_iop_module_sections(module);

    // Bytes that no section fills stay zero, as zero-initialised data needs.
    std::vector<uint8_t> image(kIopModuleImageSize, 0);
    for (const IopSection& s : sections) {
        if (s.type != kProgbits || s.size == 0 || s.offset == 0) continue;
        // The sum is taken in 64 bits, so a huge address or size cannot wrap into range and reach
        // the copy.
        if (uint64_t(s.address) + s.size > kIopModuleImageSize || !file.holds(s.offset, s.size))
            refuse("section outside the module");
        std::memcpy(image.data() + s.address, module.data() + s.offset, s.size);
    }
    // This needs a second pass: relocations change bytes already in the image, and a later copy
    // would undo them.
    for (const IopSection& s : sections) {
        if (s.type != kRel) continue;
        // For a relocation section, info is the index of the section it patches, so it is checked
        // before it is used.
        if (s.info >= sections.size()) refuse("relocation section without a target");
        const IopSection& target = sections[s.info];
        // Relocations of sections that are not loaded (debug data) would land on the code.
        if (!(target.flags & kShfAlloc)) continue;
        relocate_section(file, s, base, image);
    }
    return image;
}

} // namespace kiro::iop
