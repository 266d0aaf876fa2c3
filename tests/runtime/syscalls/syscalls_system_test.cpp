// GS, OSD, memory and boot-mode calls; ELF parts and guest paths; SIF commands.
#include "tests/runtime/kernel/kernel_test_host.h"
#include "runtime/syscalls/guest_paths.h"
#include "runtime/kernel/guest_pointer.h"
#include "runtime/base/runtime_paths.h"
#include "runtime/syscalls/sif_commands.h"

#include "tests/runtime/elf/forged_elf.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

using namespace ee_ctx;
namespace fs = std::filesystem;

namespace {

// Calls the system syscalls directly with guest arguments and checks their results, guest memory,
// GS registers and printed reports. SystemTest prepares a context with a current thread; PathTest
// adds a temporary game folder, below which guest paths and ELF parts are resolved. The remaining
// tests build their own host to cover module buffers, puts and the translation of guest addresses.
// Most cases sit right at a limit, with the last accepted value next to the first refused one
// where both matter.
struct SystemTest : ::testing::Test {
    TestKernelHost host;
    R5900Context c{};
    void SetUp() override {
        reset_power_on(c);
        // The handlers are called from the test rather than from a running guest, so the context
        // has to be made the scheduler's current thread first. The thread-local storage test later
        // finds it as thread 1.
        host.sched->ensureCurrentThread(&c, host.ram);
    }
    uint64_t gs(uint32_t a) { return host.gs[a]; }
};

TEST_F(SystemTest, GsSetCrtWithHostBackendWritesNtscInterlaceRegisters) {
    host.gsBackend = true;
    testing::internal::CaptureStdout();
    host.call(ps2_syscalls::GsSetCrt, c, {1, 2, 0});
    EXPECT_EQ(
        testing::internal::GetCapturedStdout(),
        "PS2 GsSetCrt: interlaced=1, videoMode=2, frameMode=0 (host GS: NTSC interlace video registers)\n");
    // Bit 0 of this register is the interlace flag and bit 1 the frame mode, so arguments {1, 2,
    // 0} give 1 and the later {0, 3, 1} give 2.
    EXPECT_EQ(gs(0x12000020), 1u);
    EXPECT_EQ(gs(0x12000010), 0x740814504ull);
    EXPECT_EQ(gs(0x12000060), 0xC7800601A01801ull);
    EXPECT_EQ(gs(0x12000000), 0u);
    // This capture stays open over both mode 3 calls and is only closed, its text discarded, after
    // the second one.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    host.call(ps2_syscalls::GsSetCrt, c, {0, 3, 1});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("interlaced=0 video mode=0x3 ffmode=1; keeping"),
              std::string::npos);
    testing::internal::CaptureStderr();
    host.call(ps2_syscalls::GsSetCrt, c, {0, 3, 1});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // warned once per mode
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gs(0x12000020), 2u);
    EXPECT_EQ(gs(0x12000000), 1u);
}

TEST_F(SystemTest, ImrGetAndPutSplitIntoV0AndV1) {
    testing::internal::CaptureStdout();
    // The two halves differ, so a swapped or truncated half shows. V0 returns all 64 bits and V1
    // repeats the upper half: 0x0000FF0000001234 >> 32 = 0xFF00.
    set_gpr_u64(c, kA0, 0x0000FF0000001234ull);
    host.call(ps2_syscalls::GsPutIMR, c);
    host.call(ps2_syscalls::GsGetIMR, c);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gpr_u64(c, kV0), 0x0000FF0000001234ull);
    EXPECT_EQ(gpr_u64(c, kV1), 0xFF00u);
}

TEST_F(SystemTest, OsdConfigDefaultsAndStoredFields) {
    EXPECT_EQ(host.call(ps2_syscalls::GetOsdConfigParam, c, {0x360000}), 0);
    EXPECT_EQ(host.read32(0x360000), 0x00012011u);       // fixed session epoch: time-zone offset 0
    host.write32(0x360004, (5u << 13) | (3u << 1) | 1u); // version 5, screen type 3
    EXPECT_EQ(host.call(ps2_syscalls::SetOsdConfigParam, c, {0x360004}), 0);
    host.call(ps2_syscalls::GetOsdConfigParam, c, {0x360000});
    // The version 5 and screen type 3 just stored do not come back. The fields read 1 and 0, the
    // same as in the default word: 0x12011 >> 13 is 9, whose low three bits are 1, and 0x12011 >>
    // 1 ends in two zero bits.
    EXPECT_EQ((host.read32(0x360000) >> 13) & 7, 1u);
    EXPECT_EQ((host.read32(0x360000) >> 1) & 3, 0u);
    // The fill pattern shows which bytes the call leaves alone.
    host.write32(0x360010, 0xEEEEEEEE);
    EXPECT_EQ(host.call(ps2_syscalls::GetOsdConfigParam2, c, {0x360010, 2}), 0);
    EXPECT_EQ(host.read32(0x360010) >> 16, 0xEEEEu); // two bytes only
    testing::internal::CaptureStderr();
    // The first of the two bytes still lies in RDRAM. The message names the first address outside,
    // 0x01FFFFFF + 1 = 0x2000000, and not the argument.
    EXPECT_EQ(host.call(ps2_syscalls::GetOsdConfigParam2, c, {0x01FFFFFF, 2}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PS2 GetOsdConfigParam2 error: Invalid parameter address: 0x2000000\n");
}

TEST_F(SystemTest, SetupThreadHeapAndMemoryServices) {
    // A stack address of -1 places the stack at the end of RDRAM: 0x2000000 - 0x10000 = 0x1FF0000.
    EXPECT_EQ(host.call(ps2_syscalls::SetupThread, c, {0, 0xFFFFFFFF, 0x10000}), 0x1FF0000);
    // The sum 0x100000 + 0x8001 = 0x108001 is rounded down to 0x108000. This call also sets the
    // stack base that limits the heap below, so it has to come before the heap call with size -1.
    EXPECT_EQ(host.call(ps2_syscalls::SetupThread, c, {0, 0x100000, 0x8001}), 0x108000);
    // The start is rounded up to 16 bytes and the end counts from the rounded start: 0x100010 +
    // 0x1000 = 0x101010.
    EXPECT_EQ(host.call(ps2_syscalls::heapAreaSetup, c, {0x100001, 0x1000}), 0x100010);
    EXPECT_EQ(host.heapStart, 0x100010u);
    EXPECT_EQ(host.heapEndValue, 0x101010u);
    host.call(ps2_syscalls::heapAreaSetup, c, {0x80000, 0xFFFFFFFF});
    EXPECT_EQ(host.heapEndValue, 0x100000u); // the thread's stack from SetupThread
    // The first word lacks the top bit of the value searched for and the second matches it
    // exactly. The answer 0x370008 shows that the search ignores that segment bit and also copes
    // with the unaligned start 0x370001.
    host.write32(0x370008, 0x00100000);
    host.write32(0x370010, 0x80100000);
    EXPECT_EQ(host.call(ps2_syscalls::wordSearch, c, {0x370001, 0x370020, 0x80100000}), 0x370008);
    // An empty range finds nothing and answers 0.
    EXPECT_EQ(host.call(ps2_syscalls::wordSearch, c, {0x370010, 0x370010, 5}), 0);
    host.write32(0x380000, 0xCAFEF00D);
    EXPECT_EQ(host.call(ps2_syscalls::Copy, c, {0x380010, 0x380000, 4}), 0);
    EXPECT_EQ(host.read32(0x380010), 0xCAFEF00Du);
    EXPECT_EQ(host.call(ps2_syscalls::Copy, c, {0x01FFFFFC, 0x380000, 8}), 0); // would leave RDRAM: refused
    // The first four bytes would have fitted, but a refused copy writes nothing at all, even
    // though the call still answers 0.
    EXPECT_EQ(host.read32(0x01FFFFFC), 0u);
    // The entry table has one word per number, so number 0x3C is read from 0x11F80 + 0xF0 =
    // 0x12070.
    host.write32(0x11F80 + 4 * 0x3C, 0x123400);
    EXPECT_EQ(host.call(ps2_syscalls::GetEntryAddress, c, {0x3C}), 0x123400);
    host.call(ps2_syscalls::InitTLB, c);
    EXPECT_EQ(cop0(c, Random), 47u);
}

TEST_F(SystemTest, ThreadLocalStorageSlotsWrapAfter256) {
    std::vector<uint32_t> slots;
    for (int i = 0; i < 257; ++i) {
        // Clearing the address makes the same thread ask for a new slot each time. Slots are 256
        // bytes apart, and the 257th request gets the first slot again.
        host.sched->findThread(1)->tlsAddress = 0;
        slots.push_back(static_cast<uint32_t>(host.call(ps2_syscalls::GetThreadTLS, c)));
    }
    EXPECT_EQ(slots[1] - slots[0], 256u);
    EXPECT_EQ(slots[256], slots[0]);
}

TEST_F(SystemTest, QueryBootModeRecords) {
    EXPECT_EQ(host.call(ps2_syscalls::QueryBootMode, c, {3}), 0xF0010);
    // Bits 16 to 23 repeat the requested record number, here 3. A number without a record answers
    // 0, as the request for 2 shows.
    EXPECT_EQ(host.read32(0xF0010), 0x01030000u);
    EXPECT_EQ(host.call(ps2_syscalls::QueryBootMode, c, {1}), 0xF0000);
    EXPECT_EQ(host.call(ps2_syscalls::QueryBootMode, c, {2}), 0);
}

TEST_F(SystemTest, SifRegistersResetAndCommandsReachTheirHandler) {
    // The registers are put back to their start values first, so that the values expected below do
    // not depend on earlier writes.
    sif_reset_registers_locked();
    EXPECT_EQ(host.call(ps2_syscalls::sceSifGetReg, c, {4}), 0x20000);
    EXPECT_EQ(host.call(ps2_syscalls::sceSifSetReg, c, {9, 5}), 0);
    // Setting a register answers its previous value, here the 5 stored by the line before.
    EXPECT_EQ(host.call(ps2_syscalls::sceSifSetReg, c, {9, 6}), 5);
    EXPECT_EQ(host.call(ps2_syscalls::sceSifDmaStat, c), -1);

    // 112 bytes is the largest packet accepted; 15 and 113 are tried below as the nearest sizes
    // that are refused.
    uint8_t packet[112] = {1, 2, 3};
    EXPECT_FALSE(
        ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 16)); // no handler
    host.call(ps2_syscalls::sceSifAddCmdHandler, c, {0x80000010, 0x9990, 1});
    EXPECT_FALSE(
        ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 16)); // not a function
    uint32_t seen = 0, data = 0;
    // The handler receives the guest address of the packet copy and the value given at
    // registration. Recording both lets the checks after the run tell which registration was used.
    host.fn(0x5000, [&](R5900Context& h) {
        seen = arg_u32(h, 0);
        data = arg_u32(h, 1);
        set_pc(h, 0);
    });
    host.call(ps2_syscalls::sceSifAddCmdHandler, c, {0x80000010, 0x5000, 1});
    host.call(ps2_syscalls::sceSifAddCmdHandler, c, {0x80000010, 0x5000, 2}); // the later one wins
    EXPECT_FALSE(ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 15));
    EXPECT_FALSE(ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 113));
    // The packet has to be copied to guest memory because its handler runs later. Without heap
    // space for the copy the command is refused and not queued.
    host.heapFails = true;
    EXPECT_FALSE(ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 16));
    host.heapFails = false;
    // Main queues the command and spins until its handler has run.
    host.fn(0x1000, [&](R5900Context& m) {
        set_pc(m, 0x1004);
        EXPECT_TRUE(ps2_stubs::dispatchSifCommand(host.ram, host.runtime(), 0x80000010, packet, 112));
        // Dispatching only queues the handler; it has not run yet when the call returns.
        EXPECT_EQ(host.sched->queuedCallbacks(), 1u);
    });
    host.fn(0x1004, [&](R5900Context&) {
        // This step leaves the program counter alone, so the scheduler enters it again until the
        // handler has recorded a packet address, which is never 0.
        if (seen) host.sched->requestStop();
    });
    host.start(0x1000);
    EXPECT_EQ(data, 2u);
    EXPECT_EQ(host.ram[seen], 1);
    EXPECT_EQ(host.freed, std::vector<uint32_t>{seen}); // the packet copy goes back after the handler
}

// The folder of the boot ELF becomes the base for guest paths. guest_path_to_host takes the guest
// path alone, so the paths must be applied before it is called, which SetUp does for every test.
struct PathTest : ::testing::Test {
    // The directory is declared before root, because members are initialised in order and root is
    // read from it.
    qor_test::TempDir tmp;
    fs::path root = tmp.path();
    void SetUp() override {
        fs::create_directories(root / "game" / "DATA");
        RuntimePaths p;
        p.elfPath = (root / "game" / "BOOT.ELF");
        runtime_apply_string6(p);
    }
    // Normalising gives the expected text the same separators and no dot parts, since the
    // comparison is by string.
    std::string under(const char* rel) { return (root / "game" / rel).lexically_normal().string(); }
};

TEST_F(PathTest, DevicePathsMapBelowTheirFoldersAndCannotClimbOut) {
    struct Case {
        const char* guest;
        std::string host;
    };
    // An empty result means refused. A path may use \"..\" as long as it stays below the base, so
    // host:/DATA/../B becomes B, while one step above the base is refused. Of the files named here
    // none is created, so the mapping cannot depend on their existence.
    const Case cases[] = {
        {"host0:DATA/A.BIN", under("DATA/A.BIN")},
        {"cdrom0:\\DATA\\A.BIN;1", under("DATA/A.BIN;1")},
        {"DATA/X", under("DATA/X")},
        {"host:/DATA/../B", under("B")},
        {"mc0:SAVE/x", under("mc0/SAVE/x")},
        {"host0:../outside", ""},
        {"cdrom0:DATA/../../../etc/passwd", ""},
        {"host0:/../../etc/passwd", ""},
        {"C:/Windows/win.ini", ""},
        {"rom0:OSDSYS", ""},
        {"net:thing", ""},
        {"", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(guest_path_to_host(k.guest), k.host) << k.guest;
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A minimal MIPS executable: one PT_LOAD segment at `vaddr` with `fileBytes` bytes and `memsz`.
void write_elf(const fs::path& path, uint32_t vaddr, uint32_t fileBytes, uint32_t memsz, uint32_t entry) {
    // The last argument is the value of the first payload byte, and the bytes count up from it.
    write_file(path, make_elf({{vaddr, fileBytes, memsz}}, entry, 0xA0));
}

TEST_F(PathTest, SifLoadElfPartLoadsSegmentsAndReportsEntryAndGp) {
    TestKernelHost host;
    R5900Context c{};
    reset_power_on(c);
    // The caller's gp and sp are not in the ELF file; the loader copies them from the registers
    // into the words after the entry point.
    set_gpr_u64(c, kGp, 0x4567);
    set_gpr_u64(c, kSp, 0x1F0000);
    write_elf(root / "game" / "PART.ELF", 0x400000, 0x100, 0x1000, 0x400010);
    // Filling with 0xFF makes the zero fill visible: only the first 0x100 of the 0x1000 bytes come
    // from the file.
    std::memset(host.ram + 0x400000, 0xFF, 0x1000);
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x390000), "host0:PART.ELF");
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x390100), ".text");
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.call(ps2_syscalls::SifLoadElfPart, c, {0x390000, 0x390100, 0x391000}), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SifLoadElfPart] section filter \".text\" requested; loading PT_LOAD segments only."),
              std::string::npos);
    EXPECT_NE(out.find("[SifLoadElfPart] loaded \"host0:PART.ELF\" epc=0x400010 gp=0x4567"),
              std::string::npos);
    EXPECT_EQ(host.ram[0x400000], 0xA0);
    // The last byte from the file: 0xA0 + 0xFF = 0x19F, which keeps 0x9F as a byte.
    EXPECT_EQ(host.ram[0x4000FF], static_cast<uint8_t>(0xA0 + 0xFF));
    EXPECT_EQ(host.ram[0x400100], 0); // zero-filled to memsz
    EXPECT_EQ(host.ram[0x400FFF], 0);
    EXPECT_EQ(host.read32(0x391000), 0x400010u);
    EXPECT_EQ(host.read32(0x391004), 0x4567u);
    EXPECT_EQ(host.read32(0x391008), 0x1F0000u);

    // This segment ends exactly at the end of RDRAM, 0x1FFF000 + 0x1000 = 0x2000000, and loads.
    // The next file asks for one byte more and is refused.
    write_elf(root / "game" / "END.ELF", 0x1FFF000, 0x10, 0x1000, 0);
    write_elf(root / "game" / "PAST.ELF", 0x1FFF000, 0x10, 0x1001, 0);
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x390000), "host0:END.ELF");
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadElf, c, {0x390000, 0}), 0);
    testing::internal::GetCapturedStdout();
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x390000), "host0:PAST.ELF");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadElf, c, {0x390000, 0}), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("reason=ELF RDRAM segment out of range"),
              std::string::npos);
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x390000), "host0:../PART.ELF");
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadElf, c, {0x390000, 0}),
              -1); // outside the base: no file at all
}

// ELF parts go through the boot loader's segment checks; a fault in any segment leaves guest memory as it
// was.
TEST_F(PathTest, SifLoadElfPartRefusesForgedFilesBeforeWritingAnything) {
    auto shortEntries = make_elf({{0x400000, 16, 16}});
    // Offset 42 of an ELF32 header holds the size of a program header entry. 16 is less than the
    // 32 bytes such an entry needs.
    shortEntries[42] = 16;
    auto tableOut = make_elf({{0x400000, 16, 16}});
    // The 52-byte ELF header and one 32-byte entry need 84 bytes, so a file of 60 cannot hold the
    // table.
    tableOut.resize(60);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // The files with two segments have a sound first one and the fault in the second. A loader
    // that copied each segment as soon as it was checked would already have written the first. For
    // the overlap, the first segment covers 0x400000 to 0x4000FF in memory although the file gives
    // only 16 bytes, and the second starts at 0x4000F0.
    const Case cases[] = {
        {"ENTRIES.ELF", shortEntries, "failed to read ELF program headers"},
        {"TABLE.ELF", tableOut, "failed to read ELF program headers"},
        {"CUT.ELF", make_elf({{0x400000, 16, 16}, {0x500000, 16, 16, 5, 0x10000}}),
         "failed to read ELF segment payload"},
        {"MEMSZ.ELF", make_elf({{0x400000, 16, 16}, {0x500000, 16, 8}}), "ELF segment filesz > memsz"},
        {"OVERLAP.ELF", make_elf({{0x400000, 16, 0x100}, {0x4000F0, 16, 16}}),
         "ELF segment overlaps an earlier segment"},
        {"SPR.ELF", make_elf({{0x400000, 16, 16}, {0x70000000, 0, 0x4001}}),
         "ELF scratchpad segment out of range"},
        {"RAM.ELF", make_elf({{0x400000, 16, 16}, {0x1FFF000, 0, 0x1001}}), "ELF RDRAM segment out of range"},
    };
    TestKernelHost host;
    R5900Context c{};
    reset_power_on(c);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        write_file(root / "game" / k.name, k.bytes);
        // The pattern is renewed for each file and covers the whole first segment, so any early
        // write or zero fill at its start would show.
        std::memset(host.ram + 0x400000, 0xEE, 0x200);
        std::snprintf(reinterpret_cast<char*>(host.ram + 0x390000), 64, "host0:%s", k.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadElf, c, {0x390000, 0}), -1);
        const std::string err = testing::internal::GetCapturedStderr();
        // The closing newline makes the reason match to the end of its line and not just as a
        // prefix.
        EXPECT_NE(err.find(std::string("reason=") + k.reason + "\n"), std::string::npos) << err;
        EXPECT_EQ(host.ram[0x400000], 0xEE);
        EXPECT_EQ(host.ram[0x4001FF], 0xEE);
    }
}

TEST(ModuleBuffer, ArgumentLengthAbove64KiBIsRefusedBeforeLoading) {
    TestKernelHost host;
    R5900Context c{};
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadModuleBuffer, c, {0x400000, 0x10001, 0x300000}), -1);
    // The host saw no load, so the length was refused before the module was handed over.
    EXPECT_TRUE(host.iopLoads.empty());
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadModuleBuffer, c, {0, 0, 0}), -1);
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x300000), "arg");
    host.nextModuleId = 7;
    testing::internal::CaptureStdout();
    // The length counts the terminating zero, so four bytes arrive for \"arg\". The result is the
    // id chosen by the host.
    EXPECT_EQ(host.call(ps2_syscalls::sceSifLoadModuleBuffer, c, {0x400000, 4, 0x300000}), 7);
    EXPECT_NE(testing::internal::GetCapturedStdout().find(
                  "[SIF module] load-buffer-emulated id=7 ref=1 path=\"iopbuf:fnv64:"),
              std::string::npos);
    ASSERT_EQ(host.iopLoads.size(), 1u);
    EXPECT_EQ(host.iopLoads[0].second, (std::vector<uint8_t>{'a', 'r', 'g', 0}));
}

TEST(Puts, WritesTheStringAndANewline) {
    TestKernelHost host;
    R5900Context c{};
    std::strcpy(reinterpret_cast<char*>(host.ram + 0x300000), "hello");
    // An empty string is still accepted and prints just its newline.
    host.ram[0x300010] = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(host.call(ps2_syscalls::puts, c, {0x300000}), 0);
    EXPECT_EQ(host.call(ps2_syscalls::puts, c, {0x300010}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "hello\n\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.call(ps2_syscalls::puts, c, {0x0A000000}), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "puts error: Invalid address provided: 0xa000000\n");
}

} // namespace

namespace {
TEST(GuestPointer, BlocksResolveOnlyInsideTheirMemory) {
    TestKernelHost host;
    struct Case {
        uint32_t address, size;
        bool aligned;
        int64_t offset; // -1: refused; otherwise the RDRAM offset, or 0x10000000 + scratchpad offset
    };
    // The limits are tested on both sides: 0x01FFFFD0 + 48 ends exactly at 0x2000000, and four
    // bytes more are refused. In the last row the 32-bit sum 0x00100000 + 0xFFFFFFFF wraps to
    // 0x000FFFFF, which looks valid, so the size must be checked without such a sum.
    const Case cases[] = {
        {0x00100000, 48, true, 0x100000},
        {0x01FFFFD0, 48, true, 0x1FFFFD0},
        {0x01FFFFD4, 48, true, -1},       // passes the end of RDRAM
        {0x80100000, 4, true, 0x100000},  // kseg0
        {0xA1FFFFFC, 4, true, 0x1FFFFFC}, // kseg1
        {0xA1FFFFFD, 4, false, -1},
        {0x20100000, 4, true, 0x100000}, // uncached mirror
        {0x40100000, 4, true, -1},       // no mirror there
        {0xC0100000, 4, true, -1},
        {0x70000000, 0x4000, true, 0x10000000},
        {0x70003FFC, 8, true, -1},              // passes the end of the scratchpad
        {0xF0003000, 0x1000, true, 0x10003000}, // scratchpad with bit 31
        {0x00100002, 4, true, -1},              // unaligned where alignment is asked
        {0x00100002, 4, false, 0x100002},
        {0, 4, false, -1},
        {0x00100000, 0xFFFFFFFF, false, -1}, // sizes past the whole memory
    };
    for (const Case& k : cases) {
        const uint8_t* p = resolve_guest_block(host, host.ram, k.address, k.size, k.aligned);
        int64_t got = -1;
        // The scratchpad is a separate array, so the pointer's range tells which memory it is in.
        // The added 0x10000000 lies above every RDRAM offset and keeps the two kinds of result
        // apart.
        if (p && p >= host.spr && p < host.spr + sizeof host.spr)
            got = 0x10000000 + (p - host.spr);
        else if (p)
            got = p - host.ram;
        EXPECT_EQ(got, k.offset) << std::hex << k.address << " size " << k.size;
    }
}
} // namespace
