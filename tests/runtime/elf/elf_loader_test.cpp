// loadELF on a real runtime: header and segment checks with their messages, placement, image records.
#include "runtime/iop_link/runtime_iop_bridge.h"
#include "runtime/elf/elf_file.h"
#include "runtime/core/elf_loader.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/core/ps2_runtime.h"
#include "runtime/base/runtime_paths.h"

#include "tests/runtime/elf/forged_elf.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Loads the module once for all tests. A fatal failure in an environment's SetUp keeps GoogleTest
// from running the tests, so none of them works without a module.
class ModuleEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(load_game_module(KERNEL_TEST_MODULE, error)) << error;
    }
};
const auto* const g_env = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

struct ElfLoaderTest : ::testing::Test {
    // Declared before dir, which is initialized from it, and before the runtime, so the directory
    // outlives both.
    qor_test::TempDir tmp;
    fs::path dir = tmp.path();
    std::unique_ptr<PS2Runtime> runtime;
    void SetUp() override {
        fs::create_directories(dir);
        runtime = std::make_unique<PS2Runtime>();
        // Has to come before initialize(), which refuses to run without it. The host functions are
        // bound afterwards, once the runtime is up.
        runtime->setHostOwnsWindow(true);
        ASSERT_TRUE(runtime->initialize());
        bind_host_function_table(runtime.get());
    }
    void TearDown() override {
        // Ends the runtime while its files' directory still exists.
        runtime.reset();
    }
    std::string write(const char* name, const std::vector<uint8_t>& bytes) {
        const fs::path p = dir / name;
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p.string();
    }
    // Loads and returns {result, stdout, stderr}.
    std::tuple<bool, std::string, std::string> load(const std::string& path) {
        // GoogleTest allows one capture per stream at a time. Both are therefore ended before
        // returning, or the next load could not begin its own.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const bool ok = loadELF(runtime.get(), path);
        std::string out = testing::internal::GetCapturedStdout();
        return {ok, out, testing::internal::GetCapturedStderr()};
    }
};

TEST_F(ElfLoaderTest, RefusesBadFilesWithTheirMessages) {
    // The base for the damaged copies, each changed in one place so that one check can be tied to
    // one message. A segment is given as address, file size, memory size, flags and file offset.
    auto good = make_elf({{0x100000, 16, 16}});
    auto truncatedHeader = good;
    // An ELF32 header takes 52 bytes; this is one short.
    truncatedHeader.resize(51);
    auto badMagic = good;
    badMagic[1] = 'X';
    auto bigEndian = good;
    // Byte 5 is the data encoding, where 2 means big-endian.
    bigEndian[5] = 2;
    auto notExec = good;
    // The low byte of the file type: 3 is a shared object, 2 an executable.
    notExec[16] = 3;
    auto shortEntries = good;
    // The low byte of the program-header entry size, which is 32 in ELF32.
    shortEntries[42] = 16;
    auto tableOut = good;
    // Room for the 52-byte header, but not for a 32-byte program header after it.
    tableOut.resize(60);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;
    };
    // The bounds rows go one byte too far: 0x4001 against a 0x4000 scratchpad, and 0x1FFF000 +
    // 0x1001 = 0x2000001 against RDRAM's end at 0x2000000. In the overlap row the first segment
    // reaches 0x100100 and the second starts at 0x1000F0.
    const std::vector<Case> cases = {
        {"short.elf", truncatedHeader, "ELF file is too small: "},
        {"magic.elf", badMagic, "Invalid ELF magic number\n"},
        {"be.elf", bigEndian, "Unsupported ELF format (expected 32-bit little-endian).\n"},
        {"type.elf", notExec, "Not a MIPS executable ELF file\n"},
        {"entries.elf", shortEntries, "Unsupported ELF program-header entry size: 16\n"},
        {"table.elf", tableOut, "ELF program-header table is out of range.\n"},
        {"none.elf", make_elf({}), "ELF contains no loadable PT_LOAD segments.\n"},
        {"cut.elf", make_elf({{0x100000, 16, 16, 5, 0x10000}}), "ELF segment 0 exceeds file bounds.\n"},
        {"memsz.elf", make_elf({{0x100000, 16, 8}}), "ELF segment 0 has filesz > memsz.\n"},
        {"spr.elf", make_elf({{0x70000000, 0, 0x4001}}),
         "ELF segment 0 exceeds scratchpad bounds (vaddr=0x70000000 memsz=0x4001).\n"},
        {"ram.elf", make_elf({{0x1FFF000, 0, 0x1001}}),
         "ELF segment 0 exceeds RDRAM bounds (vaddr=0x1fff000 memsz=0x1001).\n"},
        {"overlap.elf", make_elf({{0x100000, 16, 0x100}, {0x1000F0, 16, 16}}),
         "ELF segment 1 overlaps an earlier segment.\n"},
    };
    for (const Case& k : cases) {
        auto [ok, out, err] = load(write(k.name, k.bytes));
        EXPECT_FALSE(ok) << k.name;
        // Searched for and not compared whole, because the first message goes on after the part
        // given in the table.
        EXPECT_NE(err.find(k.message), std::string::npos) << k.name << ": " << err;
    }
    auto [ok, out, err] = load((dir / "missing.elf").string());
    EXPECT_FALSE(ok);
    EXPECT_EQ(err, "Failed to open ELF file: " + (dir / "missing.elf").string() + "\n");
    // None of the refused files may leave an image record behind.
    EXPECT_TRUE(runtime->gameImages().empty());
}

// The first segment is valid in each file and the second is not. All segments must be checked
// before any is copied; checking and copying one by one would already have overwritten the first
// one's memory.
TEST_F(ElfLoaderTest, ALaterBadSegmentLeavesGuestMemoryAsItWas) {
    const std::vector<std::vector<uint8_t>> files = {
        make_elf({{0x100000, 16, 0x100}, {0x1000F0, 16, 16}}),             // overlap
        make_elf({{0x100000, 16, 0x100}, {0x1FFF000, 0, 0x1001}}),         // past RDRAM
        make_elf({{0x100000, 16, 0x100}, {0x200000, 16, 16, 5, 0x10000}}), // past the file
    };
    for (size_t i = 0; i < files.size(); ++i) {
        // Marks the first segment's whole memory size. Its first and last bytes are read below, so
        // neither the copy nor the zero fill may have begun.
        std::memset(runtime->memory().rdram() + 0x100000, 0xEE, 0x100);
        auto [ok, out, err] = load(write(("later" + std::to_string(i) + ".elf").c_str(), files[i]));
        EXPECT_FALSE(ok) << i;
        EXPECT_EQ(out.find("Loading segment"), std::string::npos) << i;
        EXPECT_EQ(runtime->memory().rdram()[0x100000], 0xEE) << i;
        EXPECT_EQ(runtime->memory().rdram()[0x1000FF], 0xEE) << i;
    }
}

TEST_F(ElfLoaderTest, PlacesSegmentsZeroFillsAndRecordsTheImage) {
    // Twice the size of the segment placed here, so both the zero fill and its end can be seen:
    // 0x1800FF must turn 0 and 0x180100 must stay 0xEE.
    std::memset(runtime->memory().rdram() + 0x180000, 0xEE, 0x200);
    // Flags 5 are read and execute, 6 read and write. The four segments are code, pure zero fill,
    // scratchpad data and one with no memory at all; the last argument is the entry point.
    const auto elf = make_elf({{0x100000, 0x20, 0x20, 5},
                               {0x180000, 0, 0x100, 6},
                               {0x70000000, 4, 0x4000, 6},
                               {0x00200000, 0, 0, 6}},
                              0x100008);
    auto [ok, out, err] = load(write("GOOD.ELF", elf));
    ASSERT_TRUE(ok) << err;
    EXPECT_NE(out.find("Loading segment: 0x100000 - 0x100020 (filesz: 0x20, memsz: 0x20)\n"),
              std::string::npos);
    EXPECT_NE(out.find("Loading segment: 0x180000 - 0x180100 (filesz: 0x0, memsz: 0x100)\n"),
              std::string::npos);
    EXPECT_NE(out.find("Registered code region: 100000 - 100020\n"), std::string::npos) << out;
    // The end comes from the highest segment in RDRAM, 0x180000 + 0x100. The scratchpad segment at
    // 0x70000000 does not count.
    EXPECT_NE(
        out.find(
            "[kiroRuntime] game image ends at 0x180100; the runtime's own guest memory is below 0x100000\n"),
        std::string::npos);
    EXPECT_NE(out.find("ELF file loaded successfully. Entry point: 0x100008\n"), std::string::npos);
    EXPECT_EQ(out.find("0x200000"), std::string::npos); // memsz 0: skipped without a line
    // The forged data can be told by its position: byte 1 of a segment reads 0x11, byte 3 reads
    // 0x13.
    EXPECT_EQ(runtime->memory().rdram()[0x100001], 0x11);
    EXPECT_EQ(runtime->memory().rdram()[0x1800FF], 0);
    EXPECT_EQ(runtime->memory().rdram()[0x180100], 0xEE);
    EXPECT_EQ(runtime->memory().scratchpad()[3], 0x13);
    EXPECT_EQ(runtime->context().pc, 0x100008u);
    ASSERT_EQ(runtime->gameImages().size(), 1u);
    EXPECT_EQ(runtime->gameImages()[0].name, "GOOD.ELF");
    EXPECT_EQ(runtime->gameImages()[0].base, 0x100000u);
    // Loading also sets the runtime's paths from the executable's directory, with the memory card
    // root below it.
    EXPECT_EQ(runtime_paths().elfDirectory, dir);
    EXPECT_EQ(runtime_paths().memoryCardRoot, (dir / "mc0"));
}

TEST_F(ElfLoaderTest, RomProfileIsChosenForTheExecutable) {
    const std::string path = write("GOOD.ELF", make_elf({{0x100000, 0x20, 0x20, 5}}, 0x100008));
    // The name is in lower case, yet this profile competes for GOOD.ELF as well: names match
    // without regard to case. Neither profile names an entry point, so there is nothing to prefer
    // one by and the load fails.
    kiro::iop::register_rom_profile({"a", "g", "good.elf", 0, 0, {{"ROMVER", {'A'}}}});
    kiro::iop::register_rom_profile({"b", "g", "GOOD.ELF", 0, 0, {{"ROMVER", {'B'}}}});
    auto [ok, out, err] = load(path);
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("[ROM0] failed to configure profile: ambiguous ROM profiles 'g:a' and 'g:b'\n"),
              std::string::npos)
        << err;
    // The profile is settled before the segments are copied, so a failure there leaves guest
    // memory untouched.
    EXPECT_EQ(runtime->memory().rdram()[0x100001], 0) << "no segment is loaded";
    // This one also gives the entry point 0x100008, which matches the file's and makes it win over
    // the two that match by name alone.
    kiro::iop::register_rom_profile({"c", "g", "GOOD.ELF", 0x100008, 0, {{"ROMVER", {'C'}}}});
    std::tie(ok, out, err) = load(path);
    // Cleared before the assertion, which could leave the test early, so the profiles cannot reach
    // later tests. The ROM file is read after this, so the runtime's configured ROM has to work
    // without the registry.
    kiro::iop::clear_rom_profiles();
    ASSERT_TRUE(ok) << err;
    std::vector<uint8_t> version;
    ASSERT_TRUE(kiro::iop::rom_file_read(runtime->iop().rom(), "rom0:ROMVER", version));
    EXPECT_EQ(version, std::vector<uint8_t>{'C'}) << "the profile that also names the entry point";
}

TEST_F(ElfLoaderTest, Crc32OfTheWholeFile) {
    uint32_t crc = 0;
    const std::string nine = write("NINE.BIN", {'1', '2', '3', '4', '5', '6', '7', '8', '9'});
    ASSERT_TRUE(elf_crc32(nine, crc));
    EXPECT_EQ(crc, 0xCBF43926u); // the CRC-32 check value
    // Past one read buffer, so the running value is carried across reads.
    std::vector<uint8_t> zeros(40000, 0);
    ASSERT_TRUE(elf_crc32(write("ZEROS.BIN", zeros), crc));
    EXPECT_EQ(crc, 0xE6A94479u);
    // An empty file is a success with the value 0, unlike a missing file, which fails.
    ASSERT_TRUE(elf_crc32(write("EMPTY.BIN", {}), crc));
    EXPECT_EQ(crc, 0u);
    EXPECT_FALSE(elf_crc32((dir / "MISSING.BIN").string(), crc));
}

TEST_F(ElfLoaderTest, ImageEndIsCappedAtRdram) {
    // 0x1F00000 + 0x100000 is exactly 0x2000000. The end is exclusive, so the segment is accepted
    // and the image ends where RDRAM does.
    auto [ok, out, err] = load(write("BIG.ELF", make_elf({{0x1F00000, 0, 0x100000}})));
    ASSERT_TRUE(ok) << err;
    EXPECT_NE(out.find("game image ends at 0x2000000;"), std::string::npos) << out;
}

TEST_F(ElfLoaderTest, SecondStartExecutionIsRefusedUntilJoined) {
    auto [ok, out, err] = load(write("RUN.ELF", make_elf({{0x100000, 16, 16}})));
    ASSERT_TRUE(ok);
    // Swallows the game thread's output. The captures end after stop(), when the thread can no
    // longer write.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_TRUE(runtime->startExecution());
    // Refused because the first execution has not been joined, whether or not its thread is still
    // running.
    EXPECT_FALSE(runtime->startExecution());
    runtime->requestStop();
    // Waits for the thread to finish without joining it, which is the state the next check needs.
    while (runtime->isGameThreadRunning())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(runtime->startExecution()); // finished but not joined
    runtime->stop();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace
