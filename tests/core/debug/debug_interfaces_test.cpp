// The EE's and the IOP's debug interfaces over the real machine: reads and writes of valid and invalid
// ranges, register names, categories and texts, the IOP's split wide writes; ElfMemoryReader against
// Debian's readelf and objdump on a console program.
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/interfaces/ElfMemoryReader.h"

#include "core/ee/dmac/Dmac.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/iop/machine/IopMachine.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/state/IopState.h"

#include "common/Error.h"
#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Checks the debug interfaces against machine state that is global: the register structs, the EE's
// and IOP's memory and the DMA controller's registers. The fixture therefore resets both
// processors before each test, and a failed reset ends the test before its body runs. The tests
// set state directly and read it through an interface, or write through the interface and look at
// the result. The ELF reader's test needs no machine and does without the fixture; its expected
// values come from external binutils programs.
class DebugInterfaces : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(EeMachineReset(false));
        ASSERT_TRUE(IopCoreReset(kIopRamSize));
    }
};

TEST_F(DebugInterfaces, EeReadsAndWritesFollowTheAddressRules) {
    R5900DebugInterface& ee = r5900DebugInterface;
    // The scratchpad where the kernel's TLB entry puts it.
    VtlbVMapBuffer(0x70000000, eeMem.Scratch, kEeScratchpadSize);
    struct Case {
        u32 address;
        bool valid;
    };
    // The rows sit on both sides of each limit. Plain addresses are refused below 0x00080000 and
    // KSEG0 ones from 0x80100000 on, so RAM from 0x80000 to 0xFFFFF can be reached through both,
    // which the write to 0x80100000 - 4 further down relies on.
    const Case cases[] = {
        {0x00000000, false}, // RAM, but the kernel's: refused
        {0x0007FFFC, false}, {0x00080000, true}, {0x00100000, true}, {0x01FFFFFC, true},
        {0x02000000, false}, // past 32 MiB
        {0x80000000, true},  {0x800FFFFC, true}, {0x80100000, false},
        {0xA0000100, true},  {0x1000E000, false}, {0x70000000, true},  {0x70003FFC, true},
        {0x70004000, false}, {0x9FC00000, true},  {0xBFC00100, true},  {0x30000000, false},
        {0x40000000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.address);
        EXPECT_EQ(ee.IsValidAddress(c.address), c.valid);
        // Starts as the opposite of the expected answer, so a Read32 that left the flag alone
        // would fail the next check.
        bool valid = !c.valid;
        const u32 value = ee.Read32(c.address, &valid);
        EXPECT_EQ(valid, c.valid);
        // A refused read gives all ones in its own width. Memory can hold that value as well, so
        // only the flag tells the two apart.
        if (!c.valid) {
            EXPECT_EQ(value, 0xFFFFFFFFu);
            EXPECT_EQ(ee.Read8(c.address), 0xFFu);
            EXPECT_EQ(ee.Read16(c.address), 0xFFFFu);
            EXPECT_EQ(ee.Read64(c.address), ~0ull);
            EXPECT_EQ(ee.Read128(c.address), (u128{~0ull, ~0ull}));
            EXPECT_FALSE(ee.Write32(c.address, 1));
        }
    }
    // The register pages below 0x1000D000 are valid addresses, but they are the devices' handler pages, which
    // a debug read never runs: the read fails all the same.
    EXPECT_TRUE(ee.IsValidAddress(0x1000C000));
    bool valid = true;
    EXPECT_EQ(ee.Read32(0x1000C000, &valid), 0xFFFFFFFFu);
    EXPECT_FALSE(valid);
    ASSERT_TRUE(ee.Write32(0x80100000 - 4, 0x11223344));
    EXPECT_EQ(ee.Read32(0x000FFFFC), 0x11223344u) << "one RAM behind both segments";
    // The low half comes first in a u128, so memory holds the bytes 01 to 10 (hex) in rising
    // order. Read64 at offset 8 returns the high half, and Read16 at offset 2 combines the bytes
    // 03 and 04 into 0x0403.
    ASSERT_TRUE(ee.Write128(0x00100000, u128{0x0807060504030201ull, 0x100F0E0D0C0B0A09ull}));
    EXPECT_EQ(ee.Read64(0x00100008), 0x100F0E0D0C0B0A09ull);
    EXPECT_EQ(ee.Read16(0x00100002), 0x0403u);
    const u8 same[4] = {1, 2, 3, 4}, other[4] = {1, 2, 3, 5};
    EXPECT_TRUE(ee.CompareBytes(0x00100000, same, 4));
    EXPECT_FALSE(ee.CompareBytes(0x00100000, other, 4));
    EXPECT_FALSE(ee.CompareBytes(0x20000000, same, 4)) << "unmapped memory is never equal";
}

TEST_F(DebugInterfaces, EeRegistersByCategory) {
    R5900DebugInterface& ee = r5900DebugInterface;
    cpuRegs.gpr[1].UD[0] = 1;
    cpuRegs.gpr[1].UD[1] = 0;
    const float f = 1.5f;
    // Copies the bit pattern, so the register holds the encoding of 1.5 and not a converted
    // integer; GetRegisterString later turns it back into "1.500000".
    std::memcpy(&fpuRegs.fpr[3], &f, 4);
    cpuRegs.pc = 0x00100000;
    struct Name {
        int category, index;
        const char* name;
    };
    // In category 0 the pc, hi and lo follow the 32 general registers at 32 to 34, which gives the
    // count of 35 below and makes index 35 invalid. In category 4, ACC follows the 32 vector
    // registers, hence 33.
    const Name names[] = {
        {0, 0, "zero"}, {0, 31, "ra"}, {0, 32, "pc"}, {0, 33, "hi"}, {0, 34, "lo"}, {1, 12, "Status"},
        {2, 7, "f07"},  {3, 31, "fcr31"}, {4, 32, "ACC"}, {4, 5, "vf05"}, {5, 16, "Status"}, {5, 31, "CMSAR1"},
        {6, 0, "PMODE"}, {6, 15, "CSR"}, {6, 18, "SIGLBLID"}, {7, 0, "Invalid"}, {0, 35, "Invalid"},
    };
    for (const Name& n : names) EXPECT_STREQ(ee.GetRegisterName(n.category, n.index), n.name);
    EXPECT_EQ(ee.GetRegisterCategoryCount(), 7);
    EXPECT_STREQ(ee.GetRegisterCategoryName(4), "VU0f");
    EXPECT_STREQ(ee.GetRegisterCategoryName(9), "Invalid");
    EXPECT_EQ(ee.GetRegisterSize(0), 128);
    EXPECT_EQ(ee.GetRegisterSize(6), 64);
    EXPECT_EQ(ee.GetRegisterCount(0), 35);
    EXPECT_EQ(ee.GetRegisterCount(4), 33);
    EXPECT_EQ(ee.GetRegisterCount(8), 0);
    EXPECT_TRUE(ee.IsFloatRegisterCategory(2));
    EXPECT_FALSE(ee.IsFloatRegisterCategory(3));
    // The string starts with the lowest 32 bits, so a register holding 1 shows the 1 in its first
    // group.
    EXPECT_EQ(ee.GetRegisterString(0, 1), "0x00000001.00000000.00000000.00000000");
    EXPECT_EQ(ee.GetRegisterString(2, 3), "1.500000");
    EXPECT_EQ(ee.GetRegisterString(5, 0), "");
    EXPECT_EQ(ee.GetRegisterString(6, 0), "");
    EXPECT_EQ(ee.GetRegister(0, 32).lo, 0x00100000u);
    ee.SetRegister(0, 34, u128{5, 6});
    EXPECT_EQ(ee.GetLO(), (u128{5, 6}));
    ee.SetRegister(4, 32, u128{7, 8});
    EXPECT_EQ(ee.GetRegister(4, 32), (u128{7, 8}));
    // A GS register goes through the memory map to the privileged block.
    ee.SetRegister(6, 14, u128{0x00123456, 0xFFFF});
    u64 bgcolor;
    std::memcpy(&bgcolor, MemoryGsPrivileged() + 0xE0, 8);
    EXPECT_EQ(bgcolor, 0x00123456u);
    EXPECT_EQ(ee.GetRegister(6, 14).lo, 0x00123456u);
    EXPECT_EQ(ee.GetCpuType(), DebugCpu::Ee);
}

TEST_F(DebugInterfaces, EeDmaChannelsDoneWhenEveryEnabledOneIsDone) {
    R5900DebugInterface& ee = r5900DebugInterface;
    // Bits 0 and 2 enable two channels. With only bit 0 set in D_STAT, channel 2 is still
    // outstanding; 0x7 covers both, and its extra bit 1 belongs to a channel that isn't enabled
    // and does no harm.
    DmacHw32(DmacReg::D_PCR) = 0x5;
    DmacHw32(DmacReg::D_STAT) = 0x1;
    EXPECT_FALSE(ee.AllDmaChannelsDone());
    DmacHw32(DmacReg::D_STAT) = 0x7;
    EXPECT_TRUE(ee.AllDmaChannelsDone());
}

TEST_F(DebugInterfaces, IopReadsWritesAndRegisters) {
    R3000DebugInterface& iop = r3000DebugInterface;
    bool valid = true;
    EXPECT_EQ(iop.Read64(0x1000, &valid), ~0ull);
    EXPECT_FALSE(valid) << "the IOP has no 64-bit reads";
    EXPECT_EQ(iop.Read128(0x1000, &valid), (u128{~0ull, ~0ull}));
    EXPECT_FALSE(valid);
    // The write is split into 32-bit words, lowest first: 0x55667788 goes to 0x1000 and 0x11223344
    // to 0x1004. It has to be checked with Read32, as the wide reads fail even on valid RAM.
    ASSERT_TRUE(iop.Write64(0x1000, 0x1122334455667788ull));
    EXPECT_EQ(iop.Read32(0x1000, &valid), 0x55667788u);
    EXPECT_TRUE(valid);
    EXPECT_EQ(iop.Read32(0x1004), 0x11223344u);
    ASSERT_TRUE(iop.Write128(0x2000, u128{0x2222222211111111ull, 0x4444444433333333ull}));
    EXPECT_EQ(iop.Read32(0x200C), 0x44444444u);
    // 0x00200000 is the first address past the 2 MiB of RAM; its last word, 0x001FFFFC, is
    // accepted below, also through KSEG0.
    for (u32 address : {0x00200000u, 0x1E000000u, 0x1FA00000u})
        EXPECT_FALSE(iop.Write32(address, 1)) << std::hex << address;
    for (u32 address : {0x001FFFFCu, 0x801FFFFCu, 0x1FC00000u, 0x1D000000u, 0x1F400000u})
        EXPECT_TRUE(iop.IsValidAddress(address)) << std::hex << address;
    EXPECT_EQ(iop.Read32(0x00200000, &valid), 0xFFFFFFFFu);
    EXPECT_FALSE(valid);
    iopRegs.gpr[4] = 0x1234;
    iopRegs.hi = 7;
    EXPECT_STREQ(iop.GetRegisterName(0, 4), "a0");
    EXPECT_STREQ(iop.GetRegisterName(0, 33), "hi");
    EXPECT_STREQ(iop.GetRegisterName(1, 0), "Invalid");
    EXPECT_EQ(iop.GetRegister(0, 4), (u128{0x1234, 0}));
    // An unknown register category gives ones in the low 32 bits only, unlike a failed Read128,
    // which fills all 128.
    EXPECT_EQ(iop.GetRegister(1, 0), (u128{0xFFFFFFFF, 0}));
    EXPECT_EQ(iop.GetRegisterString(0, 4), "0x00001234.00000000.00000000.00000000");
    EXPECT_EQ(iop.GetRegisterString(1, 4), "Invalid");
    EXPECT_EQ(iop.GetHI(), (u128{7, 0}));
    iop.SetRegister(0, 32, u128{0x3000, 0});
    EXPECT_EQ(iop.GetPC(), 0x3000u);
    EXPECT_FALSE(iop.AllDmaChannelsDone());
    EXPECT_EQ(iop.GetCpuType(), DebugCpu::Iop);
}

TEST_F(DebugInterfaces, EachCpuDisassemblesWithItsOwnTable) {
    // Each interface reads its own processor's memory, so the word has to be stored once for each.
    ASSERT_TRUE(r5900DebugInterface.Write32(0x00100000, 0x4A180001));
    ASSERT_TRUE(r3000DebugInterface.Write32(0x1000, 0x4A180001));
    EXPECT_EQ(r5900DebugInterface.Disassemble(0x00100000, false), "vaddy. vf00, vf00, vf24y");
    EXPECT_EQ(r3000DebugInterface.Disassemble(0x1000, false), "?????") << "a GTE word is no VU0 operation";
    ASSERT_TRUE(r3000DebugInterface.Write32(0x1004, 0x27BDFFF0));
    // The word encodes addiu sp, sp, -0x10. With the second argument true, a destination that
    // equals the source is printed only once.
    EXPECT_EQ(r3000DebugInterface.Disassemble(0x1004, true), "addiu\tsp, -0x10");
}

// The first PT_LOAD segment as readelf lists it, and the .text bytes objdump dumps.
struct ElfFacts {
    // These stay 0 when a tool can't be run or its output doesn't match, so a caller has to check
    // filesz and the number of text bytes before using the rest.
    u32 vaddr = 0, filesz = 0, text = 0;
    std::vector<u8> textBytes;
};

ElfFacts elf_facts(const fs::path& elf) {
    ElfFacts f;
    std::istringstream segments(qor_test::run_output("mipsel-linux-gnu-readelf -lW " + qor_test::quoted(elf)));
    // The groups are the file offset, the virtual address and the size in the file. The physical
    // address between them is matched but not captured, and the size in memory is left out because
    // the bytes beyond the file size aren't stored in the ELF.
    static const std::regex load(R"(^\s*LOAD\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+0x[0-9a-f]+\s+0x([0-9a-f]+))");
    for (std::string line; std::getline(segments, line);) {
        std::smatch m;
        if (std::regex_search(line, m, load)) {
            f.vaddr = static_cast<u32>(std::stoul(m[2], nullptr, 16));
            f.filesz = static_cast<u32>(std::stoul(m[3], nullptr, 16));
            break;
        }
    }
    std::istringstream dump(qor_test::run_output("mipsel-linux-gnu-objdump -s -j .text " + qor_test::quoted(elf)));
    // Takes only full rows of four 8-digit groups, so headings and a shorter last row are skipped.
    // Each match adds 16 bytes, and the loop stops after 16 rows, at exactly 256.
    static const std::regex row(R"(^ ([0-9a-f]+) ((?:[0-9a-f]{8} ?){4}))");
    for (std::string line; std::getline(dump, line) && f.textBytes.size() < 256;) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        // Only the first row's address is kept; the later rows are taken to follow it without a
        // gap.
        if (f.textBytes.empty()) f.text = static_cast<u32>(std::stoul(m[1], nullptr, 16));
        std::string hex = m[2];
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        // objdump -s prints bytes in memory order, so the digit pairs are stored as they come,
        // with no swapping inside a group.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            f.textBytes.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return f;
}

TEST(ElfMemoryReaderTest, ReadsWhatTheLoadableSegmentsHold) {
    const fs::path elf = fs::path(QOR_PS2AUTOTESTS_DIR) / "tests/cpu/ee/branch.elf";
    if (!fs::exists(elf)) GTEST_SKIP() << "the console test programs are absent";
    const ElfFacts facts = elf_facts(elf);
    ASSERT_NE(facts.filesz, 0u);
    // Fails for a .text with fewer than 16 full rows, so the reads below can rely on 256 known
    // bytes.
    ASSERT_EQ(facts.textBytes.size(), 256u);
    ElfObject object;
    Error error;
    ASSERT_TRUE(object.OpenFile(elf.string(), false, &error));
    ElfMemoryReader reader(object);
    std::vector<u8> bytes(facts.textBytes.size());
    ASSERT_TRUE(reader.ReadBytes(facts.text, bytes.data(), static_cast<u32>(bytes.size())));
    EXPECT_EQ(bytes, facts.textBytes);
    u32 word;
    std::memcpy(&word, facts.textBytes.data() + 4, 4);
    bool valid = false;
    EXPECT_EQ(reader.Read32(facts.text + 4, &valid), word);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(reader.CompareBytes(facts.text, facts.textBytes.data(), 16));
    // The first address past the segment's stored bytes. A word at end - 4 just fits, one at end -
    // 2 would need two bytes too many, and 16 bytes from end - 8 would run over by eight.
    const u32 end = facts.vaddr + facts.filesz;
    reader.Read32(end - 4, &valid);
    EXPECT_TRUE(valid) << "the segment's last word";
    EXPECT_EQ(reader.Read32(end - 2, &valid), 0xFFFFFFFFu);
    EXPECT_FALSE(valid) << "a range across the segment's end";
    EXPECT_FALSE(reader.ReadBytes(end - 8, bytes.data(), 16));
    // 0xFFFFFFF0 + 32 is 0x10 in 32 bits, so the computed end lies below the start and a
    // comparison of the end alone would not notice the overrun.
    EXPECT_FALSE(reader.ReadBytes(0xFFFFFFF0, bytes.data(), 32)) << "a range that wraps";
    EXPECT_EQ(reader.Read8(facts.vaddr - 1, &valid), 0xFFu);
    EXPECT_FALSE(valid);
    EXPECT_FALSE(reader.Write32(facts.text, 0));
    EXPECT_FALSE(reader.Write128(facts.text, u128{0, 0}));
    EXPECT_FALSE(reader.WriteBytes(facts.text, bytes.data(), 4));
    // Compared with objdump's byte, not with an earlier read, so a write that reported failure but
    // still changed the data would show up.
    EXPECT_EQ(reader.Read8(facts.text), facts.textBytes[0]) << "nothing was written";
}

} // namespace
