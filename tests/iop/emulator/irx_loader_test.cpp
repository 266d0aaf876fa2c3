/*
 * Feeds the IRX loader images built in memory and modules built by the cross compiler, and checks
 * where they land, what relocation does to their bytes and how bad input is refused. The synthetic
 * images all start from one minimal ELF whose fields are patched by byte offset, and go straight
 * to load_irx_image with a bare memory. The module tests instead load through a whole emulator, so
 * that ids, imports, console output and log lines can be checked. Tests that need built modules
 * skip themselves when those are absent.
 */
#include "iop/emulator/irx_loader.h"
#include "tests/iop/iop_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace kiro::iop {
namespace {

using namespace testing;

// A file that cannot be opened gives an empty vector, not an error, so a caller has to check for
// that.
std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), {});
}

std::string guest_module(const char* name) {
    return std::string(QOR_IOP_GUEST_DIR) + "/" + name;
}

// The modules are built only where the MIPS cross compiler is installed.
#define REQUIRE_GUEST_MODULES()                                                                              \
    if (!std::filesystem::exists(guest_module("importer.irx"))) GTEST_SKIP() << "no IOP guest modules built"

// Copies in host byte order, which matches these little-endian files on a little-endian host. The
// caller keeps o + 4 within the buffer; o need not be aligned.
uint32_t u32(const std::vector<uint8_t>& b, size_t o) {
    uint32_t v;
    std::memcpy(&v, b.data() + o, 4);
    return v;
}
uint16_t u16(const std::vector<uint8_t>& b, size_t o) {
    return uint16_t(b[o] | b[o + 1] << 8);
}

// A minimal valid IRX: header, one program header for a 0x40-byte loadable segment.
std::vector<uint8_t> tiny_irx() {
    std::vector<uint8_t> image(52 + 32 + 0x40, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(image.data(), ident, sizeof ident);
    auto put16 = [&](size_t o, uint16_t v) { std::memcpy(image.data() + o, &v, 2); };
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(image.data() + o, &v, 4); };
    // ELF header by offset: e_type at 16, e_machine 8 (MIPS) at 18, entry 0, program headers at 52
    // right after the header, header size 52, and one entry of 32 bytes.
    put16(16, 0xFF80), put16(18, 8), put32(24, 0), put32(28, 52), put16(40, 52), put16(42, 32), put16(44, 1);
    // Program header: PT_LOAD, data at 84 (52 + 32), address 0, 0x40 bytes in the file and 0x1234
    // in memory. Tests patch these same offsets: 56 p_offset, 60 p_vaddr, 68 p_filesz, 72 p_memsz.
    put32(52, 1), put32(56, 84), put32(60, 0), put32(68, 0x40), put32(72, 0x1234);
    return image;
}

TEST(IrxLoader, RelocationGivesTheBytesOfLdsOwnLink) {
    REQUIRE_GUEST_MODULES();
    const std::vector<uint8_t> irx = read_file(guest_module("reloc_probe.irx"));
    const std::vector<uint8_t> linked = read_file(guest_module("reloc_probe.at.elf"));
    ASSERT_FALSE(irx.empty());
    ASSERT_FALSE(linked.empty());
    IopMemory memory;
    const IrxImagePlacement placement = load_irx_image(irx, memory, 0x10000);
    ASSERT_EQ(placement.status, kIrxLoaded);
    EXPECT_TRUE(placement.relocations_ok);
    // Absolute addresses in the two images can agree only if both are based at the same place.
    ASSERT_EQ(placement.base, 0x10000u); // the base ld linked the other file at

    const uint32_t phoff = u32(linked, 28);
    const uint16_t phnum = u16(linked, 44), phentsize = u16(linked, 42);
    bool compared = false;
    for (uint16_t i = 0; i < phnum; ++i) {
        const size_t ph = phoff + size_t(i) * phentsize;
        // Only PT_LOAD segments have bytes in RAM to compare.
        if (u32(linked, ph) != 1) continue;
        const uint32_t offset = u32(linked, ph + 4), vaddr = u32(linked, ph + 8),
                       filesz = u32(linked, ph + 16);
        ASSERT_EQ(vaddr, 0x10000u);
        std::vector<uint8_t> loaded(filesz);
        ASSERT_TRUE(memory.readBlock(vaddr, loaded.data(), filesz));
        EXPECT_EQ(0, std::memcmp(loaded.data(), linked.data() + offset, filesz));
        // Runs after the memcmp just to name the first differing address, which memcmp cannot
        // give.
        for (uint32_t b = 0; b < filesz; ++b)
            if (loaded[b] != linked[offset + b]) {
                ADD_FAILURE() << "first difference at 0x" << std::hex << vaddr + b;
                break;
            }
        compared = true;
    }
    // Without this, a linked file with no loadable segment would pass with nothing compared.
    EXPECT_TRUE(compared);
}

TEST(IrxLoader, PlacementAndArena) {
    IopMemory memory;
    std::vector<uint8_t> image = tiny_irx();
    IrxImagePlacement first = load_irx_image(image, memory, 0x10000);
    ASSERT_EQ(first.status, kIrxLoaded);
    EXPECT_EQ(first.base, 0x10000u);
    // The memory size 0x1234 is rounded up to the next 0x100, and the next module starts right
    // behind it, at 0x10000 + 0x1300.
    EXPECT_EQ(first.size, 0x1300u);
    EXPECT_EQ(first.next_cursor, 0x11300u);
    EXPECT_EQ(load_irx_image(image, memory, first.next_cursor).base, 0x11300u);

    std::memcpy(image.data() + 72, "\x00\x11\x00\x00", 4); // p_memsz 0x1100
    // 0xAF000 + 0x1100 = 0xB0100 runs past the end of the arena. A refused image takes no space,
    // so the cursor comes back as it was given.
    const IrxImagePlacement full = load_irx_image(image, memory, 0xAF000);
    EXPECT_EQ(full.status, kIrxArenaExhausted);
    EXPECT_EQ(full.next_cursor, 0xAF000u);
}

TEST(IrxLoader, ExecutablesStayAtTheirAddressesInsideRam) {
    IopMemory memory;
    std::vector<uint8_t> image = tiny_irx();
    image[16] = 2, image[17] = 0;                          // ET_EXEC
    std::memcpy(image.data() + 60, "\x00\x00\x02\x00", 4); // p_vaddr 0x20000
    IrxImagePlacement at = load_irx_image(image, memory, 0x10000);
    EXPECT_EQ(at.base, 0x20000u);
    // An image that keeps its own address takes nothing at the cursor; the one moved below is
    // placed at the cursor like a relocatable module.
    EXPECT_EQ(at.next_cursor, 0x10000u);
    std::memcpy(image.data() + 60, "\x00\x01\x00\x00", 4); // p_vaddr 0x100: moved
    EXPECT_EQ(load_irx_image(image, memory, 0x10000).base, 0x10000u);
}

// One patch to the tiny image: bytes overwrite it from offset on, and status is the answer the
// loader must give.
struct DamageCase {
    const char* what;
    size_t offset;
    std::vector<uint8_t> bytes;
    uint8_t status;
};

TEST(IrxLoader, DamagedImagesAreRefusedNotCrashed) {
    // Each patch damages one field of an otherwise valid image. The offset 0xFFFFFFF0 is chosen to
    // wrap: adding the 0x40 bytes of data in 32 bits gives 0x30, which would look as if it lay
    // inside the file.
    const DamageCase cases[] = {
        {"bad magic", 0, {0x7F, 'E', 'L', 'X'}, kIrxNotElf},
        {"64-bit class", 4, {2}, kIrxNotElf},
        {"big endian", 5, {2}, kIrxNotElf},
        {"not MIPS", 18, {3, 0}, kIrxNotElf},
        {"short header size", 40, {20, 0}, kIrxNotElf},
        {"segment data past the end", 56, {0xF0, 0xFF, 0xFF, 0xFF}, kIrxNotPlaceable},
        {"filesz above memsz", 68, {0, 0, 1, 0}, kIrxNotPlaceable},
        {"absurd memsz", 72, {0xFF, 0xFF, 0xFF, 0x7F}, kIrxArenaExhausted},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = tiny_irx();
        std::memcpy(image.data() + c.offset, c.bytes.data(), c.bytes.size());
        IopMemory memory;
        EXPECT_EQ(load_irx_image(image, memory, 0x10000).status, c.status);
    }
    IopMemory memory;
    // One byte short of the 52-byte ELF header.
    EXPECT_EQ(load_irx_image(std::vector<uint8_t>(51, 0), memory, 0x10000).status, kIrxNotElf);
}

TEST(IrxLoader, RelocationsOutsideRamOrOfUnknownTypeAreSkipped) {
    // tiny IRX plus a section table: [0] null, [1] .text (alloc), [2] .rel.text with two entries.
    std::vector<uint8_t> image = tiny_irx();
    const size_t rel = image.size();
    // Pairs of r_offset and r_info; the low byte of r_info is the type and the rest the symbol
    // index.
    const uint32_t entries[4] = {0x7FFFFFF0, 2, 0x10, 7}; // far outside RAM; type 7
    image.resize(rel + sizeof entries);
    std::memcpy(image.data() + rel, entries, sizeof entries);
    const size_t shoff = image.size();
    image.resize(shoff + 3 * 40, 0);
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(image.data() + o, &v, 4); };
    // e_shoff; the next line sets e_shentsize to 40 and e_shnum to 3, whose high bytes are already
    // zero.
    put32(32, uint32_t(shoff));
    image[46] = 40, image[48] = 3;
    // Section 1 is PROGBITS with flags 6 (alloc and exec), covering the segment's 0x40 bytes at
    // file offset 84.
    put32(shoff + 40 + 4, 1), put32(shoff + 40 + 8, 6), put32(shoff + 40 + 16, 84),
        put32(shoff + 40 + 20, 0x40);
    // Section 2 is SHT_REL; its sh_info, set to 1 below, names section 1 as the one to relocate.
    put32(shoff + 80 + 4, 9), put32(shoff + 80 + 16, uint32_t(rel)), put32(shoff + 80 + 20, 16);
    put32(shoff + 80 + 28, 1);
    IopMemory memory;
    const IrxImagePlacement placement = load_irx_image(image, memory, 0x10000);
    // Skipped entries do not fail the load: the status stays good and only relocations_ok tells of
    // them, so a caller who cares must look at both.
    EXPECT_EQ(placement.status, kIrxLoaded);
    EXPECT_FALSE(placement.relocations_ok);
}

// The tiny IRX with its first words set and one .rel.text section of {offset, info} pairs.
std::vector<uint8_t> irx_with_relocations(std::initializer_list<uint32_t> words,
                                          const std::vector<uint32_t>& entries) {
    std::vector<uint8_t> image = tiny_irx();
    auto put32 = [&](size_t o, uint32_t v) { std::memcpy(image.data() + o, &v, 4); };
    // Start of the segment's data, so word i ends up at base + 4 * i; the 0x40 bytes hold at most
    // 16 words.
    size_t at = 84;
    for (uint32_t w : words)
        put32(at, w), at += 4;
    // Appended behind the segment, the relocations and section table are file data only and are
    // not part of what PT_LOAD places in RAM.
    const size_t rel = image.size();
    image.resize(rel + 4 * entries.size());
    std::memcpy(image.data() + rel, entries.data(), 4 * entries.size());
    const size_t shoff = image.size();
    image.resize(shoff + 3 * 40, 0);
    put32(32, uint32_t(shoff));
    image[46] = 40, image[48] = 3;
    put32(shoff + 40 + 4, 1), put32(shoff + 40 + 8, 6), put32(shoff + 40 + 16, 84),
        put32(shoff + 40 + 20, 0x40);
    put32(shoff + 80 + 4, 9), put32(shoff + 80 + 16, uint32_t(rel)),
        put32(shoff + 80 + 20, uint32_t(4 * entries.size()));
    put32(shoff + 80 + 28, 1);
    return image;
}

// An HI16 cannot be finished alone, since its LO16 is sign-extended when added. Here the addend is
// 0x10000 - 0x8000 = 0x8000, plus base 0x10000 is 0x18000. The low half stays 0x8000, which counts
// as -0x8000, so the high half must be 2 and not 1.
TEST(IrxLoader, HighHalvesWaitForTheirLowHalf) {
    // Two HI16 for one symbol, then its LO16 (0x8000): both high halves get the carry.
    const std::vector<uint8_t> image = irx_with_relocations(
        {0x3C010001, 0x3C020001, 0x24218000}, {0, (1u << 8) | 5, 4, (1u << 8) | 5, 8, (1u << 8) | 6});
    IopMemory memory;
    ASSERT_EQ(load_irx_image(image, memory, 0x10000).status, kIrxLoaded); // S = base 0x10000
    EXPECT_EQ(memory.read32(0x10000), 0x3C010002u);
    EXPECT_EQ(memory.read32(0x10004), 0x3C020002u);
    EXPECT_EQ(memory.read32(0x10008), 0x24218000u);
}

// A LO16 looks only at the HI16 entries of its own symbol: 200,000 that never pair cost each LO16 nothing.
TEST(IrxLoader, UnpairedHighHalvesDoNotSlowTheLowHalves) {
    // No clock is read: if every LO16 searched all waiting HI16 entries, this would be 200,000 *
    // 200,000 = 40 billion steps and the run would visibly stall.
    constexpr uint32_t kUnpaired = 200000;
    std::vector<uint32_t> entries = {0, (1u << 8) | 5}; // symbol 1's HI16 at +0
    // These use symbols 2 to 200001 and the LO16 entries below 200002 to 400001, so none of them
    // pair with each other or with symbol 1.
    for (uint32_t i = 0; i < kUnpaired; ++i)
        entries.insert(entries.end(), {4, ((i + 2) << 8) | 5}); // at +4, each its own symbol
    for (uint32_t i = 0; i < kUnpaired; ++i)
        entries.insert(entries.end(), {8, ((kUnpaired + i + 2) << 8) | 6}); // LO16s of yet others
    entries.insert(entries.end(), {12, (1u << 8) | 6});                     // symbol 1's LO16 at +12
    const std::vector<uint8_t> image =
        irx_with_relocations({0x3C010001, 0x3C020001, 0x24210000, 0x24218000}, entries);
    IopMemory memory;
    const IrxImagePlacement placement = load_irx_image(image, memory, 0x10000);
    ASSERT_EQ(placement.status, kIrxLoaded);
    // An HI16 whose LO16 never comes is not counted as a failed relocation.
    EXPECT_TRUE(placement.relocations_ok);
    EXPECT_EQ(memory.read32(0x10000), 0x3C010002u); // paired: base and the low half's carry
    EXPECT_EQ(memory.read32(0x10004), 0x3C020001u); // never paired: left as linked
    EXPECT_EQ(memory.read32(0x1000C), 0x24218000u);
}

TEST(IrxModules, CallIntoAnotherModulesExports) {
    REQUIRE_GUEST_MODULES();
    EmulatorFixture f;
    const IrxLoadResult exporter = f.emulator->loadModuleFile(guest_module("exporter.irx"), nullptr, 0);
    ASSERT_EQ(exporter.id, 1);
    EXPECT_EQ(exporter.start, 0);
    // The exporter's entry returned 0 and it stays resident; delay_slots.irx, which returns 1 in a
    // later test, does not.
    EXPECT_TRUE(f.emulator->module(1)->resident);
    const IrxLoadResult importer = f.emulator->loadModuleFile(guest_module("importer.irx"), nullptr, 0);
    EXPECT_EQ(importer.id, 2);
    EXPECT_EQ(f.host.console(), "importer add=42 seven=7\n");
    EXPECT_FALSE(f.host.logged("unhandled import"));

    // Unloading the exporter takes its library with it: the call becomes an unhandled import.
    EXPECT_TRUE(f.emulator->unloadModule(1));
    // The id is gone after the first unload, so a second one reports failure.
    EXPECT_FALSE(f.emulator->unloadModule(1));
    // Loaded afresh so that its imports are met while no module offers testlib.
    f.emulator->loadModuleFile(guest_module("importer.irx"), nullptr, 0);
    EXPECT_TRUE(f.host.logged("[IOP] unhandled import testlib:4 version=0x101"));
}

TEST(IrxModules, LoadAndBranchDelaySlots) {
    REQUIRE_GUEST_MODULES();
    EmulatorFixture f;
    f.emulator->loadModuleFile(guest_module("delay_slots.irx"), nullptr, 0);
    // On the R3000 the instruction right after a load still reads the register's old value, here
    // 1, and the one after it sees 55. A write to the same register in that slot wins over the
    // loaded value.
    EXPECT_EQ(f.host.console(), "load-delay old=1 new=55\n"
                                "load-overwrite t0=5\n"
                                "branch t3=1011 unaligned=11000000\n");
}

TEST(IrxModules, RecordsIdsAndNames) {
    REQUIRE_GUEST_MODULES();
    EmulatorFixture f;
    // Longer than the 52-byte header, so it is the missing ELF magic that refuses it and not the
    // length.
    const std::vector<uint8_t> bad(64, 0);
    f.memory().writeBlock(0x1000, bad.data(), bad.size());
    EXPECT_EQ(f.emulator->loadModuleBuffer(0x1000, nullptr, 0).id, -1); // not an ELF: no id used
    EXPECT_EQ(f.emulator->loadModuleFile("/nonexistent.irx", nullptr, 0).id, -1);
    EXPECT_TRUE(f.host.logged("[IOP] failed to open IRX '/nonexistent.irx'"));
    const IrxLoadResult r = f.emulator->loadModuleFile(guest_module("delay_slots.irx"), nullptr, 0);
    // The two refused loads before this used up no id.
    EXPECT_EQ(r.id, 1);
    EXPECT_EQ(r.start, 1);
    EXPECT_FALSE(f.emulator->module(1)->resident);
    EXPECT_EQ(f.emulator->module(1)->name, "delay_slots.irx");
    EXPECT_TRUE(f.host.logged("[IOP] loaded IRX id=1 entry=0x10000 base=0x10000 start=1"));
    // Loading the same file again makes a second module with its own id.
    EXPECT_EQ(f.emulator->loadModuleFile(guest_module("delay_slots.irx"), nullptr, 0).id, 2);

    // The name is what follows the last slash or backslash, with its case kept; a path with
    // neither is returned whole.
    EXPECT_EQ(irx_module_name("host0:modules/SNDDRV.IRX"), "SNDDRV.IRX");
    EXPECT_EQ(irx_module_name("C:\\game\\a.irx"), "a.irx");
    EXPECT_EQ(irx_module_name("plain.irx"), "plain.irx");
}

TEST(IrxModules, DamagedFileIsRefusedWithALogLine) {
    REQUIRE_GUEST_MODULES();
    EmulatorFixture f;
    std::vector<uint8_t> image = read_file(guest_module("delay_slots.irx"));
    image[18] = 3; // e_machine: not MIPS
    const qor_test::TempDir tmp;
    const std::string path = tmp.file("damaged.irx");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the loader opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    EXPECT_EQ(f.emulator->loadModuleFile(path, nullptr, 0).id, -1);
    EXPECT_TRUE(f.host.logged("[IOP] rejected invalid/non-MIPS IRX ELF"));
    EXPECT_EQ(f.emulator->moduleCount(), 0);

    // With the machine field valid again, the second refusal can come only from the cut length.
    image[18] = 8;
    image.resize(0x100); // the segment's bytes are no longer in the file
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    EXPECT_EQ(f.emulator->loadModuleFile(path, nullptr, 0).id, -1);
    EXPECT_TRUE(f.host.logged("[IOP] IRX image does not fit its file or IOP RAM: not loaded"));
}

} // namespace
} // namespace kiro::iop

namespace kiro::iop {
namespace {

TEST(IrxModules, EntryReceivesItsArgumentsInAHeapBlock) {
    testing::EmulatorFixture f;
    std::vector<uint8_t> image = tiny_irx();
    // entry: v0 = first argument byte + argument length + (byte after the arguments == 0)
    const uint32_t code[] = {enc_i(36, reg::a1, reg::v0, 0),
                             enc_i(36, reg::a1, reg::t0, 3),
                             kNop,
                             addu(reg::v0, reg::v0, reg::a0),
                             enc_i(11, reg::t0, reg::t0, 1),
                             addu(reg::v0, reg::v0, reg::t0),
                             0x03E00008,
                             kNop};
    // Offset 84 is the start of the segment and the entry point is 0, so execution begins at the
    // first of these words; the eight take 32 of the 0x40 bytes.
    std::memcpy(image.data() + 84, code, sizeof code);
    const qor_test::TempDir tmp;
    const std::string path = tmp.file("args.irx");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
    // The zero in the middle shows that the block is copied by length and not as a C string.
    const uint8_t args[3] = {'A', 0, 'b'};
    const IrxLoadResult r = f.emulator->loadModuleFile(path, args, 3);
    // 65 for 'A', 3 for the length in a0, and 1 because the byte at a1 + 3, just past the
    // arguments, is zero: 69 in all.
    EXPECT_EQ(r.start, 'A' + 3 + 1);
    // The argument block and the entry thread's stack live only while the entry runs.
    EXPECT_TRUE(f.memory().heapBlocks().empty());
    EXPECT_EQ(f.emulator->threadCount(), 0);
    EXPECT_EQ(f.emulator->loadModuleFile(path, nullptr, 0).id, 2);
}

} // namespace
} // namespace kiro::iop
