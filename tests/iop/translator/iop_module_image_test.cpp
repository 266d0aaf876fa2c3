// The module reader: the relocated image equals ld's own link of the same objects at the load address, and a
// damaged module is refused with one line.
#include "iop/translator/iop_module_image.h"
#include "tests/iop/translator/elf_section_builder.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace kiro::iop {
namespace {

using namespace testing;

constexpr uint32_t kBase = 0x6E000;

// The offset counts from the start of the buffer, not from the load address. memcpy allows any
// alignment; there is no bounds check.
uint32_t word(const std::vector<uint8_t>& image, uint32_t at) {
    uint32_t v;
    std::memcpy(&v, image.data() + at, 4);
    return v;
}

// Gives the message, or "accepted", so that refusals compare as strings. An exception outside
// std::runtime_error escapes and fails the test.
std::string refusal(const std::vector<uint8_t>& module, uint32_t base = kBase) {
    try {
        read_iop_module_image(module, base);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "accepted";
}

TEST(IopModuleImage, FileHeaderFieldsMustLieInTheModule) {
    std::vector<uint8_t> module = build_module({});
    ASSERT_EQ(module.size(), 52u);
    // The table offset ends at byte 36 and the section count at byte 50; the lengths fall just
    // short of, on or just past these fields' edges.
    for (const size_t length : {35u, 36u, 47u, 48u, 49u}) {
        const std::vector<uint8_t> cut(module.begin(), module.begin() + length);
        EXPECT_EQ(refusal(cut), "module is truncated") << length;
    }
    // Fifty bytes hold the last field needed. With no sections the image is still full size and
    // all zero.
    const std::vector<uint8_t> fifty(module.begin(), module.begin() + 50);
    const std::vector<uint8_t> image = read_iop_module_image(fifty, kBase);
    EXPECT_EQ(image, std::vector<uint8_t>(kIopModuleImageSize, 0));
}

// Section addresses are offsets into the image, and the base is not added to them. Sections are
// copied in table order, so the word at 0x104 ends up from the second one.
TEST(IopModuleImage, SectionsArePlacedAtTheirAddresses) {
    const std::vector<uint8_t> module = build_module({
        {kTypeProgbits, kFlagAlloc, 0x100, words({0x11111111, 0x22222222})},
        {kTypeProgbits, kFlagAlloc, 0x104, words({0x33333333})}, // a later section overwrites
        {kTypeNobits, kFlagAlloc, 0x200, words({0x44444444})},   // NOBITS copies nothing
        {kTypeProgbits, kFlagAlloc, 0x300, {}, 0, 0x1000},        // offset 0: skipped unchecked
    });
    const std::vector<uint8_t> image = read_iop_module_image(module, kBase);
    EXPECT_EQ(word(image, 0x100), 0x11111111u);
    EXPECT_EQ(word(image, 0x104), 0x33333333u);
    EXPECT_EQ(word(image, 0x200), 0u);
    EXPECT_EQ(word(image, 0x300), 0u);
}

struct RelocationCase {
    const char* what;
    std::vector<uint32_t> code;
    std::vector<std::pair<uint32_t, uint32_t>> relocations;
    std::vector<uint32_t> expected;
};

// R_MIPS_26 holds a word index: 0x100 means 0x400, plus 0x6E000 is 0x6E400, stored as 0x1B900. For
// HI16 with LO16, 0x1234 + 0x6E000 = 0x6F234; the low half 0xF234 is negative when sign-extended,
// so the high half becomes 7, not 6. A HI16 therefore waits for the next LO16, and several may
// wait for the same one.
TEST(IopModuleImage, RelocationsMoveTheWordsByTheBase) {
    const RelocationCase cases[] = {
        {"R_MIPS_32", {0x00001234}, {{0, 2}}, {0x0006F234}},
        {"R_MIPS_26", {0x0C000100}, {{0, 4}}, {0x0C01B900}},
        {"HI16 then two LO16", {0x3C020000, 0x24421234, 0x8C430010}, {{0, 5}, {4, 6}, {8, 6}},
         {0x3C020007, 0x2442F234, 0x8C43E010}},
        {"negative low half", {0x3C020001, 0x2442FFF0}, {{0, 5}, {4, 6}}, {0x3C020008, 0x2442DFF0}},
        {"two HI16 before one LO16", {0x3C020000, 0x3C030001, 0x24421234}, {{0, 5}, {4, 5}, {8, 6}},
         {0x3C020007, 0x3C030008, 0x2442F234}},
        {"HI16 without LO16 stays", {0x3C020000}, {{0, 5}}, {0x3C020000}},
        {"R_MIPS_16 as the loader does", {0x24420010}, {{0, 1}}, {0x2442E010}},
        {"R_MIPS_REL32 as the loader does", {0x00000010}, {{0, 3}}, {0x0006E010}},
        {"unknown type leaves the word", {0x12345678}, {{0, 7}}, {0x12345678}},
    };
    for (const RelocationCase& c : cases) {
        std::vector<uint8_t> code;
        for (const uint32_t w : c.code) put32(code, code.size(), w);
        std::vector<uint8_t> rel = relocations({});
        for (const auto& [offset, type] : c.relocations) {
            put32(rel, rel.size(), 0x40 + offset); // image offsets, as ld -q writes them
            put32(rel, rel.size(), type);
        }
        // The empty first section takes index 0, so the code is section 1, which the REL section's
        // info names.
        const std::vector<uint8_t> module = build_module({
            {},
            {kTypeProgbits, kFlagAlloc | 4, 0x40, code},
            {kTypeRel, 0, 0, rel, 1},
        });
        const std::vector<uint8_t> image = read_iop_module_image(module, kBase);
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(word(image, 0x40 + 4 * uint32_t(i)), c.expected[i]) << c.what << " word " << i;
    }
}

// Eight bytes make one entry. The five extra bytes are no whole entry and must be neither applied
// nor refused.
TEST(IopModuleImage, TrailingBytesOfARelocationSectionAreIgnored) {
    std::vector<uint8_t> rel = relocations({{0, 2}});
    rel.resize(rel.size() + 5, 0xEE);
    const std::vector<uint8_t> module =
        build_module({{}, {kTypeProgbits, kFlagAlloc, 0, words({1})}, {kTypeRel, 0, 0, rel, 1}});
    EXPECT_EQ(word(read_iop_module_image(module, kBase), 0), 1u + kBase);
}

// The REL section's info is 2, the section without the alloc flag. Its offset 0 is also where the
// code lies, so applying it would add 0x6E000 to the addiu word.
TEST(IopModuleImage, RelocationsOfSectionsThatAreNotLoadedAreNotApplied) {
    // Debug data linked at 0 has relocations too; applied, they would land on the code.
    const std::vector<uint8_t> module = build_module({
        {},
        {kTypeProgbits, kFlagAlloc, 0, words({0x24420010})},
        {0x7000001E, 0, 0, words({0})},
        {kTypeRel, 0, 0, relocations({{0, 2}}), 2},
    });
    EXPECT_EQ(word(read_iop_module_image(module, kBase), 0), 0x24420010u);
}

struct DamageCase {
    const char* what;
    std::vector<uint8_t> module;
    const char* message;
};

// Each module has one damaged value, and the exact message shows which check caught it. Sums that
// exceed 32 bits matter most: 0xFFFFFFFE + 4 wraps to 2 and would look like a valid place.
TEST(IopModuleImage, ADamagedModuleIsRefusedWithOneLine) {
    std::vector<uint8_t> shortTable = build_module({{kTypeProgbits, kFlagAlloc, 0, words({1, 2})}});
    // The table would need 200 * 40 = 8000 bytes, while the file has 52 + 40 + 8 = 100.
    put16(shortTable, 48, 200); // far more sections than the file holds
    std::vector<uint8_t> wideTable = build_module({});
    // With one 40-byte entry the end wraps to 0x18, which lies inside the 52-byte file, so the
    // check has to use wider arithmetic.
    put32(wideTable, 32, 0xFFFFFFF0); // a table offset that would wrap in 32 bits
    put16(wideTable, 48, 1);
    // The header claims 0x800 bytes of entries but only the first 8 are in the file.
    std::vector<uint8_t> cutRelocation = build_module(
        {{}, {kTypeProgbits, kFlagAlloc, 0, words({1})}, {kTypeRel, 0, 0, relocations({{0, 2}}), 1, 0x800}});
    // The image ends at 0x20000: a section at 0x1FFF0 with 0x20 bytes ends 0x10 past it, and a
    // word at 0x1FFFE ends 2 past it. A REL info of 2 with two sections is the first index that
    // does not exist.
    const DamageCase cases[] = {
        {"section table past the end", shortTable, "module is truncated"},
        {"table offset near 4 GiB", wideTable, "module is truncated"},
        {"section past the image", build_module({{kTypeProgbits, kFlagAlloc, 0x1FFF0, std::vector<uint8_t>(0x20)}}),
         "section outside the module"},
        {"section past the file", build_module({{kTypeProgbits, kFlagAlloc, 0, words({1}), 0, 0x100}}),
         "section outside the module"},
        {"REL target is e_shnum", build_module({{}, {kTypeRel, 0, 0, relocations({{0, 2}}), 2}}),
         "relocation section without a target"},
        {"relocation entries past the file", cutRelocation, "module is truncated"},
        {"relocation at the image's last bytes",
         build_module({{}, {kTypeProgbits, kFlagAlloc, 0x1FFFC, words({1})},
                       {kTypeRel, 0, 0, relocations({{0x1FFFE, 2}}), 1}}),
         "relocation outside the image"},
        {"relocation near 4 GiB",
         build_module({{}, {kTypeProgbits, kFlagAlloc, 0x100, words({1})},
                       {kTypeRel, 0, 0, relocations({{0xFFFFFFFE, 2}}), 1}}),
         "relocation outside the image"},
    };
    for (const DamageCase& c : cases) EXPECT_EQ(refusal(c.module), c.message) << c.what;
}

// ld's own link at the base, section by section, against the reader's image of the IRX.
struct LinkedSection {
    uint32_t address, offset, size;
};

// Lists the sections whose bytes the linked file holds and a loader would copy. NOBITS sections
// are left out, as there is nothing in the file to compare. Offsets are not checked, so the input
// must be a complete ELF32 file.
std::vector<LinkedSection> loaded_sections(const std::vector<uint8_t>& elf) {
    std::vector<LinkedSection> out;
    const uint32_t shoff = word(elf, 32);
    const uint32_t shnum = uint32_t(elf[48]) | uint32_t(elf[49]) << 8;
    for (uint32_t i = 0; i < shnum; ++i) {
        const uint32_t h = shoff + 40 * i;
        if (word(elf, h + 4) == kTypeProgbits && (word(elf, h + 8) & kFlagAlloc))
            out.push_back({word(elf, h + 12), word(elf, h + 16), word(elf, h + 20)});
    }
    return out;
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
    const std::string text = qor_test::read_file(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(IopModuleImage, EqualsTheSameObjectsLinkedByLdAtTheBase) {
    const std::filesystem::path dir = QOR_IOP_GUEST_DIR;
    // One linked file decides for the whole set; the others are not looked for before they are
    // read.
    if (!std::filesystem::exists(dir / "reloc_probe.at-6e000.elf")) GTEST_SKIP() << "no IOP guest modules built";
    struct Link {
        const char* module;
        const char* linked;
        uint32_t base;
    };
    // The two bases test different carries: 0x6E000 has a low half that is negative when
    // sign-extended, while the low half of 0x10000 is zero.
    const Link links[] = {
        {"reloc_probe.irx", "reloc_probe.at-6e000.elf", 0x6E000}, {"reloc_probe.irx", "reloc_probe.at.elf", 0x10000},
        {"kernel_codes.irx", "kernel_codes.at-6e000.elf", 0x6E000}, {"rpc_server.irx", "rpc_server.at-6e000.elf", 0x6E000},
        {"busy_loop.irx", "busy_loop.at-6e000.elf", 0x6E000},
    };
    for (const Link& link : links) {
        const std::vector<uint8_t> image = read_iop_module_image(bytes_of(dir / link.module), link.base);
        const std::vector<uint8_t> linked = bytes_of(dir / link.linked);
        const std::vector<LinkedSection> sections = loaded_sections(linked);
        // Without this check an ELF with no loaded section would pass without comparing a byte.
        ASSERT_FALSE(sections.empty()) << link.linked;
        for (const LinkedSection& s : sections) {
            // Must precede the subtraction below, which is unsigned and would wrap for an address
            // under the base.
            ASSERT_GE(s.address, link.base);
            ASSERT_LE(s.address - link.base + s.size, image.size());
            for (uint32_t b = 0; b < s.size; ++b)
                if (image[s.address - link.base + b] != linked[s.offset + b]) {
                    ADD_FAILURE() << link.module << " at " << link.base << ": first difference at 0x" << std::hex
                                  << s.address + b;
                    // Leaves the byte loop only, so each section reports at most its first
                    // difference and the remaining sections are still compared.
                    break;
                }
        }
    }
}

} // namespace
} // namespace kiro::iop
