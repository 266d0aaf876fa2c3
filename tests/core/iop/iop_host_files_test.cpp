/*
 * Exercises the IOP's host file calls against a temporary folder. Most tests put a path into IOP
 * RAM and run a handler directly through call, which passes arguments and results in registers as
 * guest code would; one test runs a guest routine that reaches the handlers through an import
 * table. The registers, RAM, handle table and iopCoreConfig are shared by all tests, so each one
 * resets the core first and then creates a HostFolder, which undoes its settings when it goes out
 * of scope.
 */
#include "tests/core/iop/iop_core_fixture.h"

#include "core/iop/bios/IopHostFiles.h"
#include "core/iop/machine/IopMachine.h"

#include "common/Console.h"

#include <set>

namespace {
constexpr u32 kCode = 0x10000, kReturn = 0x1000, kBuffer = 0x20000, kPath = 0x30000;

// The destructor body runs before dir is destroyed, so the handles are dropped while the folder
// still exists.
struct HostFolder {
    qor_test::TempDir dir{"iop-host"};
    HostFolder() {
        qor_test::write_file(dir / "game.elf", "ELF");
        qor_test::write_file(dir / "data.bin", "The IOP read this from the host.");
        // The root is given as the path of the ELF, and "host:data.bin" then names a file beside
        // it.
        IopHostRootSet((dir / "game.elf").string());
        iopCoreConfig.hostFs = true;
        iopCoreConfig.bootElfPath = (dir / "game.elf").string();
    }
    ~HostFolder() {
        IopHostHandlesReset();
        IopHostRootClear();
        iopCoreConfig.hostFs = false;
        iopCoreConfig.bootElfPath.clear();
    }
};

// Arguments go in $4 to $6 and the result comes back in $2. A handler returns 1 even when the file
// operation fails; the error code is then in $2.
s32 call(int (*handler)(), u32 a0, u32 a1 = 0, u32 a2 = 0) {
    iopRegs.gpr[4] = a0;
    iopRegs.gpr[5] = a1;
    iopRegs.gpr[6] = a2;
    iopRegs.gpr[31] = kReturn;
    EXPECT_EQ(handler(), 1);
    return static_cast<s32>(iopRegs.gpr[2]);
}

// The length includes the terminating zero, so a shorter path written over a longer one leaves no
// tail behind.
void put_string(u32 address, const std::string& s) {
    IopMemWriteBytes(address, s.c_str(), static_cast<u32>(s.size() + 1));
}

// An IOP routine with an "ioman" import table: open, read 64 bytes into 0x20000, close.
constexpr const char* kReader = R"(
table:
    .word 0x41E00000, 0, 0x101
    .ascii "ioman\0\0\0"
open: j open
    addiu $0, $0, 4
close: j close
    addiu $0, $0, 5
read: j read
    addiu $0, $0, 6
    .word 0, 0
start:
    addiu $sp, $sp, -32
    sw $ra, 28($sp)
    la $4, path
    li $5, 1
    jal open
    li $6, 0
    move $16, $2
    move $4, $2
    li $5, 0x20000
    jal read
    li $6, 64
    move $17, $2
    jal close
    move $4, $16
    lw $ra, 28($sp)
    jr $ra
    addiu $sp, $sp, 32
path: .asciz "host:data.bin"
)";

TEST(IopHostFiles, AGuestRoutineReadsAHostFile) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    std::string why;
    const std::vector<u32> words = iop_test::assemble(kReader, kCode, why);
    if (words.empty()) GTEST_SKIP() << why;
    iop_test::place(kCode, words);
    // A jump to itself (opcode 2 with the word address 0x1000 >> 2 = 0x400), so the CPU stays at
    // kReturn once the routine comes back.
    IopMemWrite32(kReturn, 0x08000000 | (kReturn >> 2));
    iopRegs.gpr[29] = 0x1FFF00;
    iopRegs.gpr[31] = kReturn;
    iopRegs.cop0[IopCop0Status] = 0;
    // start lies after the 20-byte table header, three stubs of 8 bytes and two zero words: 20 +
    // 24 + 8 = 0x34.
    ASSERT_TRUE(iop_test::run_until(kCode + 0x34, kReturn));
    const std::string text = "The IOP read this from the host.";
    // The routine asks for 64 bytes but the file holds 32, so read returns the shorter count, kept
    // in $17 because close overwrites $2.
    EXPECT_EQ(iopRegs.gpr[17], text.size());
    EXPECT_EQ(IopMemReadString(kBuffer, 100), text);
    EXPECT_EQ(IopHostHandlesUsed(), 0) << "closed";
    EXPECT_TRUE(IopHostFileRecords().empty());
}

std::vector<std::string> g_log;
// The message is only a view, so it is copied into a string that outlives the call.
void keep_log(LogLevel, LogColour, std::string_view message) {
    g_log.emplace_back(message);
}

TEST(IopHostFiles, PathsOutsideTheFolderAreDenied) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    g_log.clear();
    SetHostLogCallback(LogLevel::Info, keep_log);
    put_string(kPath, "host:../x");
    EXPECT_EQ(call(open_HLE, kPath, 0), kIopEIo);
    // The callback is taken out before the checks, so g_log holds just what this open logged.
    SetHostLogCallback(LogLevel::None, nullptr);
    bool denied = false;
    for (const std::string& line : g_log) denied |= line.find("IopHLE: Denying access to path outside") == 0;
    EXPECT_TRUE(denied);
    // The prefix is lower-case "host", optional digits, then a colon.
    EXPECT_FALSE(IsHostPath("host"));
    EXPECT_FALSE(IsHostPath("HOST:x"));
    EXPECT_FALSE(IsHostPath("hostfs:x"));
    EXPECT_TRUE(IsHostPath("host12:"));
    EXPECT_TRUE(IsHostPath("host0:x"));
}

TEST(IopHostFiles, TheBootElfIsReadOnlyWithHostAccessOff) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    // HostFolder switched host access on; with it off again, bootElfPath is what still lets the
    // ELF open. Flag 1 asks for reading and 2 for writing.
    iopCoreConfig.hostFs = false;
    put_string(kPath, "host:game.elf");
    const s32 handle = call(open_HLE, kPath, 1);
    EXPECT_GE(handle, kIopHostHandleBase);
    EXPECT_EQ(call(open_HLE, kPath, 2), kIopEIo) << "never for writing";
    put_string(kPath, "host:data.bin");
    EXPECT_EQ(call(open_HLE, kPath, 1), kIopEIo);
}

TEST(IopHostFiles, The257thOpenGetsTooManyOpenFiles) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    put_string(kPath, "host:data.bin");
    std::set<s32> handles;
    // A set drops duplicates, so its size of 256 proves that no handle was given out twice. The
    // handles run from 256 to 511, the base plus the slot.
    for (int i = 0; i < kIopHostSlots; ++i) handles.insert(call(open_HLE, kPath, 1));
    EXPECT_EQ(handles.size(), 256u);
    EXPECT_EQ(*handles.begin(), 256);
    EXPECT_EQ(*handles.rbegin(), 511);
    EXPECT_EQ(call(open_HLE, kPath, 1), kIopEMFile);
}

TEST(IopHostFiles, ReadCountsStayInsideIopRam) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    put_string(kPath, "host:data.bin");
    const s32 handle = call(open_HLE, kPath, 1);
    EXPECT_EQ(call(read_HLE, static_cast<u32>(handle), kBuffer, 0x80000000), kIopEIo) << "a negative count";
    // 0x1FFFF8 + 8 = 0x200000 is the end of the 2 MiB RAM, so the huge count is cut to 8 bytes.
    EXPECT_EQ(call(read_HLE, static_cast<u32>(handle), 0x1FFFF8, 0x7FFFFFFF), 8) << "cut at the end of RAM";
    EXPECT_EQ(IopMemReadString(0x1FFFF8, 8).substr(0, 8), "The IOP ");
}

TEST(IopHostFiles, DirectoryListingAndStat) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    qor_test::write_file(folder.dir / "sub" / "inner.txt", "12345");
    put_string(kPath, "host:sub");
    const s32 dir = call(dopen_HLE, kPath);
    ASSERT_GE(dir, kIopHostHandleBase);
    // The folder has one entry: the first dread returns 1 and fills the buffer, the second returns
    // 0 for the end. The size is at offset 8 and the name at 40.
    EXPECT_EQ(call(dread_HLE, static_cast<u32>(dir), kBuffer), 1);
    EXPECT_EQ(IopMemReadString(kBuffer + 40, 256), "inner.txt");
    EXPECT_EQ(IopMemRead32(kBuffer + 8), 5u);
    // The listing marks a plain file with 0x10 in the mode, while getstat_iomanx below uses 0x2000
    // for the same thing.
    EXPECT_EQ(IopMemRead32(kBuffer) & 0xF0, 0x10u);
    EXPECT_EQ(IopMemRead32(kBuffer + 296), 0u) << "bytes never written are zero";
    EXPECT_EQ(call(dread_HLE, static_cast<u32>(dir), kBuffer), 0);
    EXPECT_EQ(call(dclose_HLE, static_cast<u32>(dir)), 0);
    put_string(kPath, "host:sub/inner.txt");
    EXPECT_EQ(call(getstat_iomanx_HLE, kPath, kBuffer), 0);
    EXPECT_EQ(IopMemRead32(kBuffer) & 0xF000, 0x2000u);
    put_string(kPath, "host:missing");
    EXPECT_EQ(call(getstat_HLE, kPath, kBuffer), kIopENoEnt);
}

TEST(IopHostFiles, SavestateReopensOpenFiles) {
    ASSERT_TRUE(IopCoreReset(kIopRamSize));
    HostFolder folder;
    qor_test::write_file(folder.dir / "gone.bin", "soon gone");
    put_string(kPath, "host:data.bin");
    const s32 handle = call(open_HLE, kPath, 1);
    put_string(kPath, "host:gone.bin");
    call(open_HLE, kPath, 1);
    // Moves the file position to 4, so that a reopened file shows whether the position was kept:
    // "The " is consumed and "IOP " comes next.
    EXPECT_EQ(call(read_HLE, static_cast<u32>(handle), kBuffer, 4), 4);
    const std::vector<u8> state = IopHostHandlesFreeze();
    // Removed between freeze and defrost, so this file cannot be reopened. Its record must stay,
    // in order, with slot -1.
    std::filesystem::remove(folder.dir / "gone.bin");
    ASSERT_TRUE(IopHostHandlesDefrost(state.data(), state.size()));
    ASSERT_EQ(IopHostFileRecords().size(), 2u);
    EXPECT_EQ(IopHostFileRecords()[1].slot, -1) << "the vanished file leaves an invalid slot";
    // The handle is built from the slot in the record instead of assuming the old number still
    // holds.
    const s32 reopened = IopHostFileRecords()[0].slot + kIopHostHandleBase;
    EXPECT_EQ(call(read_HLE, static_cast<u32>(reopened), kBuffer, 4), 4);
    EXPECT_EQ(IopMemReadString(kBuffer, 4), "IOP ") << "at the saved position";
    const std::vector<u8> again = IopHostHandlesFreeze();
    std::vector<u8> expect = state;
    EXPECT_EQ(again.size(), state.size());
    EXPECT_FALSE(IopHostHandlesDefrost(state.data(), 12)) << "a cut block is refused";
}

} // namespace
