// Booting the assembled machine: a cross-built ELF run from a BIOS of the test's own on the EE interpreter,
// frame by frame, and shut down; failed boots with their messages and the teardown of what they opened,
// call by call, and the CDVD lock and NVRAM that booting takes and shutting down gives back.
#include "core/DEV9/ata/ATA.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/iop/bios/BiosTools.h"
#include "core/iop/memory/IopMemory.h"
#include "core/iop/recompiler/IopRecompiler.h"
#include "core/iop/state/IopState.h"
#include "core/VMBoot/VMBoot.h"
#include "core/VMBoot/VMBootNeighbours.h"
#include "core/VMBoot/VMMachine.h"
#include "core/GameDatabase/GameDatabase.h"
#include "core/x86/recompiler/Recompiler.h"
#include "common/INISettingsInterface.h"
#include "GS/GSCapture/GSCapture.h"
#include "GS/GSDump/GSDumpWriter.h"
#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/Renderers/HW/GSTextureCache/GSTextureReplacements.h"
#include "core/GSPrivRegs/GSPrivRegs.h"
#include "core/MTGS/MTGS.h"
#include "core/Recording/InputRecording.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/SIO/Pad/PadSlots.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/SIO/Ports/Sio2.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMEnforcement.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"
#include "core/cdvd/CdvdCommon.h"
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/vu_glue/VuExec.h"
#include "tests/core/SIO/card_folder.h"
#include "tests/core/core_test_machine.h"
#include "tests/setup/disc_fixtures.h"
#include "tests/GS/gs_test_support.h"
#include "tests/support/command.h"
#include "tests/support/gs_state_blob.h"
#include "tests/support/temp_dir.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/HostSettings.h"
#include "tests/core/core_test_settings.h"
#include "tests/common/test_support.h"
#include "common/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace {

// Both CPUs fetch their first instruction from 0xBFC00000, the uncached view of the boot ROM. The
// loader also reads its payload through this address, so no cache has to be set up first.
constexpr u32 kRomBase = 0xBFC00000, kRomSize = 0x400000;
// The guest program writes kMarkValue at this RAM address once it runs, and the word after it
// grows while it goes on running. The tests read both to see that guest code was executed.
constexpr u32 kMark = 0x00080000, kMarkValue = 0x51B00700;

// MIPS words for the loader.
u32 lui(u32 rt, u32 imm) { return 0x3C000000 | rt << 16 | (imm & 0xFFFF); }
// The mask lets load_address pass the whole 32-bit value and keep its low half. Since ori does not
// sign-extend, the upper half loaded by lui needs no correction, as it would with addiu when bit
// 15 is set.
u32 ori(u32 rt, u32 rs, u32 imm) { return 0x34000000 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
u32 lw(u32 rt, u32 rs) { return 0x8C000000 | rs << 21 | rt << 16; }
u32 sw(u32 rt, u32 rs) { return 0xAC000000 | rs << 21 | rt << 16; }
u32 addiu(u32 rt, u32 rs, u32 imm) { return 0x24000000 | rs << 21 | rt << 16 | (imm & 0xFFFF); }
// Branch offsets count instructions from the one after the branch. A negative offset wraps in the
// cast and keeps its low 16 bits, so -5 becomes 0xFFFB.
u32 bne(u32 rs, u32 rt, s32 off) { return 0x14000000 | rs << 21 | rt << 16 | (static_cast<u32>(off) & 0xFFFF); }
u32 beq(u32 rs, u32 rt, s32 off) { return 0x10000000 | rs << 21 | rt << 16 | (static_cast<u32>(off) & 0xFFFF); }
u32 jr(u32 rs) { return rs << 21 | 0x08; }
constexpr u32 kNop = 0, kT0 = 8, kT1 = 9, kT2 = 10, kT3 = 11, kT4 = 12;

void load_address(std::vector<u32>& code, u32 reg, u32 value) {
    code.push_back(lui(reg, value >> 16));
    code.push_back(ori(reg, reg, value));
}

// A 4 MiB ROM whose reset code copies the ELF's segments (held after it) into RAM and jumps to the entry
// point on the EE, and parks the IOP; then the file directory (RESET, ROMDIR, ROMVER) that marks a BIOS.
std::vector<u8> build_bios(const ElfObject& elf, const char* romver = "0160AC20020207\n") {
    std::vector<u32> code;
    // PRId below 0x2E00 is the IOP.
    code.push_back(0x40087800);                 // mfc0 t0, PRId
    // t1 becomes 1 on the IOP and 0 on the EE. Both CPUs run this same reset code, and the branch
    // behind this test sends the IOP to its parking loop.
    code.push_back(0x2C000000 | kT0 << 21 | kT1 << 16 | 0x2E00); // sltiu t1, t0, 0x2E00
    const size_t park_branch = code.size();
    // This word holds the place of the branch to the parking loop. Its distance is not known until
    // the copy blocks have been emitted, so it is filled in near the end; the nop after it is the
    // delay slot.
    code.push_back(0);
    code.push_back(kNop);
    struct Segment {
        u32 vaddr;
        std::vector<u8> bytes;
    };
    std::vector<Segment> segments;
    for (u32 i = 0; i < elf.ProgramHeaderCount(); i++) {
        const ELF_PHR ph = *elf.ProgramHeader(i);
        // An empty segment has to be skipped here: the copy loop stores a word before it compares,
        // so with nothing to copy the target would step past its end address and the loop would
        // not stop there.
        if (ph.p_type != ElfObject::kPtLoad || ph.p_filesz == 0) continue;
        const u8* bytes = elf.SegmentBytes(ph);
        Segment s{ph.p_vaddr, std::vector<u8>(bytes, bytes + ph.p_filesz)};
        // The loop moves whole words and stops when the target equals the end address, so the size
        // is rounded up to a multiple of 4. A segment of 5 bytes becomes 8.
        s.bytes.resize((s.bytes.size() + 3) & ~size_t(3));
        segments.push_back(std::move(s));
    }
    // Each copy block is 14 words; the payload follows the code.
    const u32 code_words = static_cast<u32>(code.size() + segments.size() * 14 + 7 + 2);
    // The payload begins at the next multiple of 16 after the code. With one segment the code is 4
    // + 14 + 7 + 2 = 27 words or 108 bytes, so the payload starts at byte 112.
    u32 payload = (code_words * 4 + 15) & ~15u;
    std::vector<u32> offsets;
    for (const Segment& s : segments) {
        offsets.push_back(payload);
        payload += static_cast<u32>(s.bytes.size());
    }
    for (size_t i = 0; i < segments.size(); i++) {
        // Each block loads the ROM source into t0, the RAM target into t1 and the target's end
        // into t2, which takes six words; the loop and its nops are the other eight.
        load_address(code, kT0, kRomBase + offsets[i]);
        load_address(code, kT1, segments[i].vaddr);
        load_address(code, kT2, segments[i].vaddr + static_cast<u32>(segments[i].bytes.size()));
        code.push_back(lw(kT3, kT0));
        code.push_back(addiu(kT0, kT0, 4));
        code.push_back(sw(kT3, kT1));
        code.push_back(addiu(kT1, kT1, 4));
        // Counted from the delay slot, -5 lands on the lw four words before the branch, so the
        // three address loads are not repeated.
        code.push_back(bne(kT1, kT2, -5));
        code.push_back(kNop);
        code.push_back(kNop);
        code.push_back(kNop);
    }
    load_address(code, kT4, elf.GetEntryPoint());
    // The stack pointer is set to 31 MiB, one MiB below the top of the EE's 32 MiB of RAM, because
    // the guest program is entered without a kernel that would give it a stack.
    load_address(code, 29, 0x01F00000); // sp
    code.push_back(jr(kT4));
    code.push_back(kNop);
    code.push_back(kNop);
    const size_t park = code.size();
    // An offset of -1 branches to the branch itself, so the IOP stays here for good.
    code.push_back(beq(0, 0, -1));
    code.push_back(kNop);
    // The distance is counted from the word after the branch. With one segment the branch is word
    // 2 and the loop word 25, which gives an offset of 22.
    code[park_branch] = bne(kT1, 0, static_cast<s32>(park - park_branch - 1));
    // The payload offsets were fixed from the estimated word count. Code longer than that would be
    // overwritten by the first segment's bytes.
    EXPECT_LE(code.size(), code_words);

    std::vector<u8> rom(kRomSize, 0);
    std::memcpy(rom.data(), code.data(), code.size() * 4);
    for (size_t i = 0; i < segments.size(); i++)
        std::memcpy(rom.data() + offsets[i], segments[i].bytes.data(), segments[i].bytes.size());
    // The RESET file covers the code and the payload. In a BIOS directory a file's place is the
    // sum of the sizes before it, each rounded up to 16, so the directory itself has to start
    // exactly at this offset.
    const u32 reset_size = (payload + 15) & ~15u;
    struct Entry {
        char name[10];
        u16 ext;
        u32 size;
    };
    // Four entries of 16 bytes make the 64 bytes given as ROMDIR's own size, which puts ROMVER's
    // text 64 bytes after the directory. The entry with an empty name ends the list.
    const Entry dir[4] = {{"RESET", 0, reset_size}, {"ROMDIR", 0, 64}, {"ROMVER", 0, 16}, {"", 0, 0}};
    std::memcpy(rom.data() + reset_size, dir, sizeof dir);
    std::memcpy(rom.data() + reset_size + 64, romver, std::strlen(romver));
    return rom;
}

u32 ram_word(u32 address) {
    u32 v = 0;
    VtlbDebugReadBytes(address, &v, 4);
    return v;
}

// Each test boots a real machine whose folders lie in a temporary directory. The neighbouring
// parts record their calls in VMNeighbours::Calls, from which the tests read the order of opening
// and closing. A test writes its BIOS with install_bios before booting, unless it plays a GS dump
// or wants the boot to fail.
class VMBoot : public ::testing::Test {
protected:
    void SetUp() override {
        // The interpreters, and the GS thread on the software renderer's code.
        core_test::base_settings().Clear();
        // The choices go both into the settings layer and into EmuConfig, so reading the settings
        // again during a boot arrives at the same values as the ones set directly.
        core_test::base_settings().SetBoolValue("VizIroz/CPU/Recompiler", "EnableEE", false);
        core_test::base_settings().SetBoolValue("VizIroz/CPU/Recompiler", "EnableIOP", false);
        core_test::base_settings().SetIntValue("VizIroz/GS", "Renderer", 13);
        // The sound processor's output goes nowhere: no device is asked for.
        core_test::base_settings().SetStringValue("SPU2/Output", "Backend", "Null");
        EmuConfig = ZamrixConfig();
        EmuConfig.SPU2.Backend = 0;
        EmuConfig.Cpu.Recompiler.EnableEE = false;
        EmuConfig.Cpu.Recompiler.EnableIOP = false;
        EmuConfig.GS.Renderer = 13;
        EmuFolders::Bios = dir.file("bios");
        EmuFolders::GameSettings = dir.file("gamesettings");
        // The game list's play times go into the settings folder.
        EmuFolders::Settings = dir.file("settings");
        EmuFolders::Savestates = dir.file("sstates");
        // The BIOS and other files are written through ofstream, which does not create missing
        // folders. GameSettings is left out here and made by the test that puts a file in it.
        std::filesystem::create_directories(EmuFolders::Bios);
        std::filesystem::create_directories(EmuFolders::Settings);
        std::filesystem::create_directories(EmuFolders::Savestates);
        VMNeighbours::ClearDiscs();
        VMNeighbours::SetUsbOpenFails(false);
        VMNeighbours::Calls().clear();
    }
    void TearDown() override {
        // A test that stopped at a failed ASSERT can leave its machine running. It has to go
        // before the GS thread ends and before the temporary folder under its files is removed.
        if (VMManager::GetState() != VMState::None) VMManager::Shutdown(false);
        MTGS::ShutdownThread();
        VMNeighbours::ClearDiscs();
    }

    void install_bios(const char* romver = "0160AC20020207\n") {
        // The BIOS contains the guest program, so this needs the cross-built ELF; the tests check
        // that it exists first. A failed ASSERT in a helper returns from the helper alone.
        ElfObject elf;
        Error error;
        ASSERT_TRUE(elf.OpenFile(QOR_VM_BOOT_ELF, false, &error)) << error.GetDescription();
        const std::vector<u8> rom = build_bios(elf, romver);
        std::ofstream(dir.file("bios/test-bios.bin"), std::ios::binary)
            .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
    }

    // The cross-built ELF booted from the test's BIOS at unlimited speed.
    void boot_test_elf() {
        install_bios();
        VMBootParameters params;
        params.filename = QOR_VM_BOOT_ELF;
        params.unlimited_speed = true;
        Error error;
        ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    }

    // The calls from the first one named on.
    static std::vector<std::string> calls_from(const std::string& first) {
        // When the name was not called, find gives the end and the result is empty. An order check
        // built on it then fails rather than passing by accident.
        const auto& c = VMNeighbours::Calls();
        const auto it = std::find(c.begin(), c.end(), first);
        return {it, c.end()};
    }
    // Whether the CDVD lock is free, as a boot on another thread would find it.
    static bool cdvd_lock_free() {
        bool free = false;
        // The attempt runs on a thread of its own because the calling thread may be the one that
        // holds the lock. The join before the return makes the plain bool readable without further
        // synchronisation.
        std::thread([&] {
            free = CdvdTryLock(nullptr);
            if (free) CdvdUnlock();
        }).join();
        return free;
    }
    std::string nvram_file() const { return dir.file("bios/test-bios.nvm"); }
    static bool called(const std::string& name) {
        const auto& c = VMNeighbours::Calls();
        return std::find(c.begin(), c.end(), name) != c.end();
    }

    // dir is declared before cards and so is destroyed after it; the EmuFolders paths set in SetUp
    // point into it.
    qor_test::TempDir dir{"qor-vm-boot"};
    sio_test::CardFolder cards;
};

TEST_F(VMBoot, AnElfRunsFrameByFrameFromTheBiosAndShutsDown) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    VMBootParameters params;
    params.filename = QOR_VM_BOOT_ELF;
    params.unlimited_speed = true;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    // Boot returns with the machine paused before a guest frame has run. FrameAdvance and Execute
    // below set it going.
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(VMManager::GetElfOverride(), QOR_VM_BOOT_ELF);
    EXPECT_TRUE(VMManager::IsFastBootRequested());
    EXPECT_TRUE(MTGS::IsOpen());
    EXPECT_NE(dev9Ata, nullptr) << "DEV9 is made with the machine";
    EXPECT_NE(iopMemoryDevices.dev9_read, nullptr) << "and sits behind the IOP's register routines";

    // One privileged-register page: what the guest stores the GS registers' unit holds, and the guest's CSR
    // writes clear the event bits that the counters set.
    EXPECT_EQ(GSPrivRegs::Page(), MemoryGsPrivileged());
    // The write takes the guest's route to offset 0x70 of the privileged page and is then read
    // straight from the GS side's memory, so both have to be the same storage.
    VtlbWrite64(0x12000070, 0x1234);
    u64 dispfb1;
    std::memcpy(&dispfb1, GSPrivRegs::Page() + 0x70, 8);
    EXPECT_EQ(dispfb1, 0x1234u);
    u32 csr;
    std::memcpy(&csr, MemoryGsPrivileged() + 0x1000, 4);
    csr |= 8; // VSINT
    // The event bit is put directly into memory, as the counters do it. A store through the
    // guest's address at the next line has the other meaning: writing 1 clears the bit.
    std::memcpy(MemoryGsPrivileged() + 0x1000, &csr, 4);
    VtlbWrite32(0x12001000, 8);
    EXPECT_EQ(VtlbRead32(0x12001000) & 8, 0u) << "a CSR write of 1 clears the event";

    // Each frame advance runs the machine until the counters' vsync has paused it again.
    VMManager::FrameAdvance(3);
    VMManager::Execute();
    // The frame count steps at the end of the blank, after the hook that paused.
    const u32 frames_before = frameCount;
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(ram_word(kMark), kMarkValue) << "the ELF did not start";
    const u32 after_three = ram_word(kMark + 4);
    EXPECT_GT(after_three, 0u);
    VMManager::FrameAdvance(2);
    VMManager::Execute();
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(frameCount - frames_before, 2u) << "two advanced frames are two vsyncs";
    EXPECT_GT(ram_word(kMark + 4), after_three) << "the second advance ran nothing";

    ASSERT_NE(Pad::GetPadDevice(0), nullptr);
    EXPECT_EQ(Pad::GetPadDevice(0)->ejectTicks, Pad::DEFAULT_EJECT_TICKS) << "made while the VM started";
    // From here on the log holds only the shutdown's calls, which are compared in order further
    // down.
    VMNeighbours::Calls().clear();
    EXPECT_TRUE(FileMcd::IsPresent(1, 0)) << "the boot opened port 2's card";
    // The busy mark, recv3 and the SIO0 port get values other than their reset ones, so the checks
    // after the shutdown can tell a reset from a value that was untouched.
    FileMcd::SetBusy();
    g_Sio2.recv3 = 7;
    g_Sio0.port = 1;
    VMManager::Shutdown(false);
    EXPECT_EQ(VMManager::GetState(), VMState::None);
    EXPECT_EQ(dev9Ata, nullptr) << "DEV9 is unmade with the machine";
    EXPECT_FALSE(FileMcd::IsPresent(1, 0)) << "the cards are closed";
    EXPECT_FALSE(FileMcd::IsBusy());
    EXPECT_EQ(g_Sio2.recv3, 0u) << "SIO2 reset";
    EXPECT_EQ(g_Sio0.port, 0u) << "SIO0 reset";
    ASSERT_NE(Pad::GetPadDevice(0), nullptr);
    EXPECT_EQ(Pad::GetPadDevice(0)->ejectTicks, 0u) << "destroyed, then made again from the settings without a VM";
    EXPECT_FALSE(MTGS::IsOpen()) << "the GS thread the boot opened is closed again";
    EXPECT_TRUE(VMManager::GetElfOverride().empty());
    EXPECT_EQ(VMManager::GetElfCRC(), 0u);
    const std::vector<std::string> order = {"UsbPorts::Close", "Spu2Core::Close", "DEV9close", "DEV9shutdown",
                                            "FullscreenUI::OnVMDestroyed", "SaveStateSelector::Clear"};
    // The log is reduced to the six names of interest before comparing. Other calls may come
    // between them, but a missing, repeated or swapped one makes the lists differ.
    std::vector<std::string> seen;
    for (const std::string& c : VMNeighbours::Calls())
        if (std::find(order.begin(), order.end(), c) != order.end()) seen.push_back(c);
    EXPECT_EQ(seen, order);
    EXPECT_TRUE(cdvd_lock_free());
    EXPECT_TRUE(std::filesystem::exists(nvram_file())) << "NVRAM is saved beside the BIOS";

    // The machine boots again after a shutdown.
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    VMManager::Shutdown(false);
}

// A recording in the running machine: the counters' vsync hook records each frame, a state load moves the
// recording back to the state's frame (which the state's own section holds), a reset rebases it and the
// shutdown closes it.
TEST_F(VMBoot, AnInputRecordingFollowsFramesStateLoadsResetAndShutdown) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    boot_test_elf();
    Error error;
    ASSERT_TRUE(EmuConfig.EnableRecordingTools);
    const auto advance = [](u32 frames) {
        VMManager::FrameAdvance(frames);
        VMManager::Execute();
        ASSERT_EQ(VMManager::GetState(), VMState::Paused);
    };
    // Two frames run first, so the recording starts from a machine that is already under way and
    // its start frame has to come from the state.
    advance(2);
    const std::string recording = dir.file("run.p2m2");
    const std::string start_state = dir.file("start.qstate"), later_state = dir.file("later.qstate");
    ASSERT_TRUE(VMManager::WriteStateFile(start_state, std::nullopt, false, false, nullptr));
    ASSERT_TRUE(InputRecording::Open(recording, true, InputRecording::StartType::SaveState, &error))
        << error.GetDescription();
    // Opening a recording of this type does not settle its first frame. Loading the start state
    // does, and GetStartFrame then equals the machine's frame count.
    ASSERT_TRUE(VMManager::LoadStateFile(start_state, &error)) << error.GetDescription();
    const u32 start = InputRecording::GetStartFrame();
    EXPECT_EQ(start, frameCount);

    advance(3);
    EXPECT_EQ(InputRecording::GetFrameCounter(), 3u);
    ASSERT_TRUE(VMManager::WriteStateFile(later_state, std::nullopt, false, false, nullptr));
    // Two more frames bring the recording to 5. Loading the state made at 3 cuts it back, so
    // frames 4 and 5 are discarded.
    advance(2);
    EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), 5u);
    ASSERT_TRUE(VMManager::LoadStateFile(later_state, &error)) << error.GetDescription();
    EXPECT_EQ(frameCount, start + 3) << "the state's own frame count";
    EXPECT_EQ(InputRecording::GetFrameCounter(), 3u);
    EXPECT_EQ(InputRecording::GetFile().getTotalFrames(), 3u) << "the recording ends at the loaded point";
    // One frame has to be recorded after the load before the undo count is read as 1.
    advance(1);
    EXPECT_EQ(InputRecording::GetFile().getUndoCount(), 1u);

    // The reset takes the machine's frame count to a point before the recording's start, so the
    // recording goes back to its first frame and stays open.
    VMManager::Reset();
    EXPECT_EQ(InputRecording::GetFrameCounter(), 0u) << "before the start: back to its first frame";
    EXPECT_TRUE(InputRecording::IsActive());
    VMManager::Shutdown(false);
    EXPECT_FALSE(InputRecording::IsActive()) << "no frame runs after the shutdown to close it later";
    EXPECT_EQ(ImGuiManager::GetOSDMessage("input_rec_log")->text, "\u21D4  Input recording stopped");
}

// A dump of a fresh GS: each frame uploads a 16x16 block at its own place, then a vsync.
std::string write_dump(const std::string& base) {
    // A dump carries the GS memory and registers that playback starts from. The state of a fresh
    // GS makes the uploaded blocks the only picture content.
    const std::vector<u8> blob = fresh_gs_state_blob();
    const std::vector<u8> regs(kGSDumpRegsSize);
    auto d = GSDumpBase::CreateZstDump(base, "QRVX-31804", 0x55AA, {}, {static_cast<s32>(blob.size()), blob.data()},
                                       regs.data());
    for (u32 n = 0; n < 4; ++n) {
        gif_test::Gif g;
        // Block n goes to row 16 * n with the pattern of seed n + 1, so the four frames fill rows
        // 0, 16, 32 and 48 and a single pixel tells whether a given frame has been played.
        gif_test::upload(g, 0, 1, PSMCT32, 0, 16 * n, 16, 16, gs_test::pattern(16 * 16 * 4, n + 1));
        d->AddTransfer(3, g.data(), g.size());
        d->AddVSync(n & 1, n == 3, regs.data());
    }
    EXPECT_TRUE(d->Finish());
    // The writer receives a base name and forms the full file name itself, so callers take the
    // name from here and rename the file as they need it.
    return d->FileName();
}

// That dump booted under the name `name` in the test's folder.
void boot_dump(const qor_test::TempDir& dir, const std::string& name) {
    const std::string dump = dir.file(name);
    std::filesystem::rename(write_dump(dir.file("clip")), dump);
    VMBootParameters params;
    params.filename = dump;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
}

// Loading a state of the running game wakes the symbol importer (a scan of guest memory waits for the game
// to run) and forgets the breakpoint site each CPU was to pass once.
TEST_F(VMBoot, AStateLoadWakesTheSymbolImporterAndClearsSkipFirst) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    boot_test_elf();
    Error error;
    VMManager::FrameAdvance(2);
    VMManager::Execute();
    ASSERT_EQ(VMManager::GetState(), VMState::Paused);
    const std::string state = dir.file("running.qstate");
    ASSERT_TRUE(VMManager::WriteStateFile(state, std::nullopt, false, false, nullptr));
    // The importer is a recording neighbour here, so its wake-ups are counted from the log. The
    // log is cleared before each load, which leaves just that load's calls.
    const auto wakes = [] {
        const auto& calls = VMNeighbours::Calls();
        return std::count(calls.begin(), calls.end(), "R5900SymbolImporter::OnElfLoadedInMemory");
    };

    // Before the game runs the importer keeps waiting.
    ASSERT_FALSE(VMManager::HasElfStarted());
    VMNeighbours::Calls().clear();
    ASSERT_TRUE(VMManager::LoadStateFile(state, &error)) << error.GetDescription();
    EXPECT_EQ(wakes(), 0);

    // The boot's hooks when the BIOS loads the game's ELF (from the booted ELF's folder) and the EE reaches
    // its entry point.
    iopCoreConfig.hostFs = true;
    VMManager::OnElfLoading(std::string("host:") + QOR_VM_BOOT_ELF);
    iopCoreConfig.hostFs = false;
    VMManager::OnElfStarted();
    ASSERT_TRUE(VMManager::HasElfStarted());
    const std::string started = dir.file("started.qstate");
    ASSERT_TRUE(VMManager::WriteStateFile(started, std::nullopt, false, false, nullptr));
    // Both CPUs get an address other than 0, so a 0 after the load shows that the load cleared it.
    BreakPointsSetSkipFirst(DebugCpu::Ee, 0x00100008);
    BreakPointsSetSkipFirst(DebugCpu::Iop, 0x00001000);
    // OnElfStarted may have logged a wake-up of its own. Clearing the log leaves only what the
    // load adds.
    VMNeighbours::Calls().clear();
    ASSERT_TRUE(VMManager::LoadStateFile(started, &error)) << error.GetDescription();
    EXPECT_EQ(wakes(), 1);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Ee), 0u);
    EXPECT_EQ(BreakPointsSkipFirstAt(DebugCpu::Iop), 0u);
    VMManager::Shutdown(false);
}

TEST_F(VMBoot, AnUpperCaseGsDumpIsReplayedThroughTheGsThreadWithoutABios) {
    // Both endings are in capitals, so the boot has to recognise the file type without regard to
    // case. No BIOS is installed, and the boot must succeed all the same.
    const std::string dump = dir.file("CLIP.GS.ZST");
    std::filesystem::rename(write_dump(dir.file("clip")), dump);
    VMBootParameters params;
    params.filename = dump;
    params.unlimited_speed = true;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    EXPECT_TRUE(GSDumpReplayer::IsReplayingDump());
    EXPECT_EQ(VMManager::GetDiscSerial(), "QRVX-31804");
    EXPECT_EQ(VMManager::GetDiscCRC(), 0x55AAu);
    EXPECT_FALSE(VMManager::IsFastBootRequested());
    EXPECT_FALSE(cdvd_lock_free()) << "the running dump holds the CDVD lock";
    // The GS thread's texture replacements follow the game.
    MTGS::WaitGS(false);
    EXPECT_EQ(GSTextureReplacements::GetGameSerial(), "QRVX-31804");

    VMManager::FrameAdvance(3);
    VMManager::Execute();
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(GSDumpReplayer::GetFrameNumber(), 3);
    // The third frame's block is in the GS thread's memory, the fourth not yet.
    const std::vector<u8> third = gs_test::pattern(16 * 16 * 4, 3);
    u32 want;
    // The pixel is column 7, row 5 of the block: (5 * 16 + 7) * 4 = 348 bytes into the pattern. On
    // the GS it lies at x 7, y 32 + 5, since the third block starts at row 32.
    std::memcpy(&want, third.data() + (5 * 16 + 7) * 4, 4);
    EXPECT_EQ(core_test::gs_pixel(7, 32 + 5, 0), want);
    const std::vector<u8> fourth = gs_test::pattern(16 * 16 * 4, 4);
    std::memcpy(&want, fourth.data(), 4);
    // The fourth block would start at row 48. Its first pixel must still differ from the pattern,
    // which shows that playback stopped after the third frame.
    EXPECT_NE(core_test::gs_pixel(0, 48, 0), want);

    VMManager::Shutdown(false);
    EXPECT_EQ(VMManager::GetState(), VMState::None);
    EXPECT_FALSE(GSDumpReplayer::IsReplayingDump());
    EXPECT_TRUE(VMManager::GetDiscSerial().empty());
    EXPECT_EQ(GSTextureReplacements::GetGameSerial(), "");
}

TEST_F(VMBoot, AnElfBootsWithTheDiscItsGameSettingsName) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    ElfObject elf;
    ASSERT_TRUE(elf.OpenFile(QOR_VM_BOOT_ELF, false, nullptr));
    const std::string disc = dir.file("game.iso");
    qor_test::make_game_tree(dir.file("tree"), 7, "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n");
    ASSERT_TRUE(qor_test::make_iso(dir.file("tree"), disc));
    std::filesystem::create_directories(EmuFolders::GameSettings);
    // The settings file is named by the ELF's CRC with an empty serial, because a plain ELF has no
    // serial. The boot finds the disc path through this file.
    std::ofstream(VMManager::GetGameSettingsPath("", elf.ComputeCrc())) << "[VizIroz]\nDiscPath = " << disc << "\n";
    VMBootParameters params;
    params.filename = QOR_VM_BOOT_ELF;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    EXPECT_EQ(VMCdvd().current_source_type(), 0u);
    EXPECT_EQ(VMCdvd().source_path(0), disc);
    // The disc's identity comes from its own boot file name, SLUS_200.01, while the override still
    // names the ELF: the ELF runs with the disc in the drive.
    EXPECT_EQ(VMManager::GetDiscSerial(), "SLUS-20001");
    EXPECT_EQ(VMManager::GetElfOverride(), QOR_VM_BOOT_ELF);
}

TEST_F(VMBoot, Controller1WithoutBindingsIsReportedAtBoot) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    // The unbound pass has to come first, since the binding written in the second stays in the
    // settings layer until the next SetUp clears it.
    for (const bool bound : {false, true}) {
        SCOPED_TRACE(bound ? "bound" : "unbound");
        core_test::base_settings().SetStringValue("Pad1", "Type", "DualShock2");
        if (bound) core_test::base_settings().SetStringValue("Pad1", "Cross", "Keyboard/X");
        // Messages of the earlier pass are removed, or a warning left over from it would be found
        // in the bound case.
        ImGuiManager::ClearOSDMessages();
        VMBootParameters params;
        Error error;
        ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
        const auto message = ImGuiManager::GetOSDMessage("ControllerNotConfigured");
        EXPECT_EQ(message.has_value(), !bound);
        if (message) EXPECT_NE(message->text.find("Controller 1 has no input bindings configured."), std::string::npos);
        VMManager::Shutdown(false);
    }
}

TEST_F(VMBoot, APrecacheReportsToTheHostsDialogAndOnScreenWhenItFails) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    const std::string disc = dir.file("game.iso");
    qor_test::make_game_tree(dir.file("tree"), 7, "BOOT2 = cdrom0:\\SLUS_200.01;1\r\nVER = 1.00\r\n");
    ASSERT_TRUE(qor_test::make_iso(dir.file("tree"), disc));
    // The original is kept because the first two cases boot it, and the compressed copy beside it
    // is the third case's image.
    ASSERT_TRUE(qor_test::run("gzip -k -n " + qor_test::quoted(disc)));
    struct Case {
        const char* name;
        std::string image;
        bool cancel;
        const char* message; // null: precached
    };
    const Case cases[] = {
        {"flat image", disc, false, nullptr},
        {"cancelled", disc, true, "CDVD precaching was cancelled."},
        {"gzip image", disc + ".gz", false,
         "CDVD precaching failed: Precaching is not supported for this file format."},
    };
    // Precaching reads a whole image into memory, so a host with less than 3 GiB free skips the
    // test instead of failing for lack of memory.
    if (GetAvailablePhysicalMemory() < (3ull << 30)) GTEST_SKIP() << "less than 3 GiB of memory free for a precache";
    EmuConfig.CdvdPrecache = true;
    core_test::base_settings().SetBoolValue("VizIroz", "CdvdPrecache", true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingProgress dialog;
        dialog.cancel = c.cancel;
        // The dialog lives on this pass's stack, so the pointer is set back to null after the
        // shutdown, before the object goes out of scope.
        VMManager::SetPrecacheProgress(&dialog);
        ImGuiManager::ClearOSDMessages();
        VMBootParameters params;
        params.filename = c.image;
        Error error;
        // A cancelled or unsupported precache does not fail the boot. All three cases come up, and
        // the trouble shows as an on-screen message alone.
        ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
        EXPECT_EQ(dialog.title, "Precaching CDVD");
        EXPECT_EQ(dialog.status, "Precaching " + std::filesystem::path(c.image).filename().string() + "...");
        const auto message = ImGuiManager::GetOSDMessage("PrecacheCDVDFile");
        ASSERT_EQ(message.has_value(), c.message != nullptr);
        if (message) EXPECT_NE(message->text.find(c.message), std::string::npos) << message->text;
        if (!c.message) EXPECT_EQ(dialog.steps, 100u) << "the image was read";
        VMManager::Shutdown(false);
        VMManager::SetPrecacheProgress(nullptr);
    }
}

TEST_F(VMBoot, HardcoreModeAsksBeforeLoadingAStateAndTheAnswerBootsWithoutIt) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    VMNeighbours::SetHardcoreMode(true);
    VMBootParameters params;
    params.filename = QOR_VM_BOOT_ELF;
    // The state file does not exist. The first attempt stops at the question before it matters;
    // the second gets as far as loading it and fails there.
    params.save_state = dir.file("missing.qstate");
    std::string title;
    std::function<void()> proceed;
    std::vector<VMBootResult> results;
    std::string message;
    // Opening the cards beforehand gives the abandoned boot something to close, so their absence
    // afterwards has a meaning.
    FileMcd::ReopenAll("");
    // The question arrives with a function that continues the boot. The test stores it and calls
    // it later, which stands for the user's answer; the completion callback collects its results
    // in a list, so a second call would be noticed.
    VMManager::InitializeAsync(
        params, [&](std::string t, std::function<void()> p) { title = std::move(t), proceed = std::move(p); },
        [&](VMBootResult r, const Error& e) { results.push_back(r), message = e.GetDescription(); });
    EXPECT_EQ(title, "Resuming state");
    ASSERT_TRUE(proceed);
    EXPECT_TRUE(results.empty()) << "the completion waits for the answer";
    EXPECT_EQ(VMManager::GetState(), VMState::None);
    EXPECT_FALSE(FileMcd::IsPresent(1, 0)) << "the abandoned boot closed the cards and the disc";
    EXPECT_TRUE(cdvd_lock_free());
    EXPECT_FALSE(std::filesystem::exists(nvram_file())) << "only a shutdown saves NVRAM";

    // Agreeing boots again without hardcore mode; the state file is missing, so the VM shuts down again.
    VMNeighbours::Calls().clear();
    proceed();
    EXPECT_TRUE(called("Achievements::DisableHardcoreMode"));
    // The boot started by the answer has finished when proceed returns, and the completion has run
    // exactly once over both attempts.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], VMBootResult::Failed);
    EXPECT_FALSE(message.empty());
    EXPECT_TRUE(std::filesystem::exists(nvram_file())) << "the shutdown after the failed load saved NVRAM";
    EXPECT_TRUE(cdvd_lock_free());
    EXPECT_EQ(VMManager::GetState(), VMState::None);
    // Hardcore mode is a setting of the neighbours that SetUp does not touch, so the test switches
    // it off for those that follow.
    VMNeighbours::SetHardcoreMode(false);
}

TEST_F(VMBoot, ABootWhileAVmExistsLeavesItAlone) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    VMBootParameters params;
    params.filename = QOR_VM_BOOT_ELF;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    // The second attempt gets its own Error and the same parameters. It has to be refused before
    // it changes anything, as the state and the override afterwards show.
    Error second;
    EXPECT_EQ(VMManager::Boot(params, &second), VMBootResult::Failed);
    EXPECT_EQ(second.GetDescription(), "The virtual machine is already running.");
    EXPECT_EQ(VMManager::GetState(), VMState::Paused);
    EXPECT_EQ(VMManager::GetElfOverride(), QOR_VM_BOOT_ELF);
}

TEST_F(VMBoot, FailedBootsReportTheirMessageAndCloseWhatTheyOpened) {
    const std::string bad_disc = dir.file("bad.iso");
    const std::string damaged_dump = dir.file("bad.gs");
    std::ofstream(damaged_dump) << "not a dump";
    std::ofstream(bad_disc) << "not a disc image";
    // One failing boot: which resources are there, what is in the way, the text the error has to
    // begin with and the closing calls expected. An empty teardown list means that the order of
    // calls is not examined for that case.
    struct Case {
        const char* name;
        VMBootParameters params;
        bool bios;
        bool cdvd_busy;
        bool usb_fails;
        std::string message;
        // The teardown's calls, in order, from the first of them.
        std::vector<std::string> teardown;
        // The teardown closes the cards, which are open before the boot.
        bool closes_cards = false;
    };
    auto with_file = [](std::string file) {
        VMBootParameters p;
        p.filename = std::move(file);
        return p;
    };
    VMBootParameters indexed;
    indexed.state_index = 1;
    const std::string missing = dir.file("missing.iso");
    VMBootParameters missing_elf;
    missing_elf.elf_override = dir.file("missing.elf");
    const std::vector<Case> cases = {
        {"indexed state without a file", indexed, true, false, false,
         "Cannot load an indexed save state without a boot filename.", {}},
        {"CDVD in use", with_file(bad_disc), true, true, false, "The CDVD system is currently in use.", {}},
        {"missing file", with_file(missing), true, false, false,
         "Requested filename '" + missing + "' does not exist.", {}},
        {"no BIOS", with_file(bad_disc), false, false, false,
         "A PlayStation 2 BIOS image is needed. Dump it from a console you own and place it in the \"bios\" "
         "folder of the data folder.",
         {}},
        {"a file that is no disc", with_file(bad_disc), true, false, false,
         "Failed to open CDVD 'bad.iso': Unable to identify the ISO image type for 'bad.iso'.", {}},
        {"a boot ELF that is missing", missing_elf, true, false, false,
         "Requested boot ELF '" + missing_elf.elf_override + "' does not exist.",
         {}, true},
        {"a damaged GS dump", with_file(damaged_dump), false, false, false,
         "Failed to open or read 'bad.gs': ", {}},
        {"USB", with_file(""), true, false, true, "Failed to initialize USB.",
         {"DEV9close", "DEV9shutdown", "Spu2Core::Close"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The BIOS folder is emptied for each case, or an image installed by an earlier one would
        // let the case without a BIOS get past that check.
        std::filesystem::remove_all(EmuFolders::Bios);
        std::filesystem::create_directories(EmuFolders::Bios);
        if (c.bios) {
            // Only the cases that need a BIOS are dropped when the guest program was not built;
            // the missing BIOS and the damaged dump are still tested.
            if (std::strlen(QOR_VM_BOOT_ELF) == 0) continue; // the BIOS carries the cross-built ELF
            install_bios();
        }
        // Another thread holds the lock for the busy case until the boot has failed.
        std::promise<void> held, release;
        std::thread holder;
        if (c.cdvd_busy) {
            holder = std::thread([&] {
                // The lock is taken and given back on the same thread. The held promise tells the
                // test that the attempt has been made, and the thread then waits for release
                // before it unlocks.
                const bool locked = CdvdTryLock(nullptr);
                held.set_value();
                release.get_future().wait();
                if (locked) CdvdUnlock();
            });
            // Without this wait the boot could reach the lock before the other thread does and
            // fail for a different reason.
            held.get_future().wait();
        }
        VMNeighbours::SetUsbOpenFails(c.usb_fails);
        VMNeighbours::Calls().clear();
        // The cards are opened here so that finding them closed after the boot is the work of its
        // teardown.
        if (c.closes_cards) FileMcd::ReopenAll("");
        Error error;
        EXPECT_EQ(VMManager::Boot(c.params, &error), VMBootResult::Failed);
        if (c.closes_cards) EXPECT_FALSE(FileMcd::IsPresent(1, 0)) << "the failed boot closed the cards";
        // Only the start of the message is compared, because the damaged dump's text goes on with
        // a reason after the colon.
        EXPECT_EQ(error.GetDescription().substr(0, c.message.size()), c.message);
        EXPECT_FALSE(GSDumpReplayer::IsReplayingDump());
        EXPECT_EQ(VMManager::GetState(), VMState::None);
        EXPECT_FALSE(MTGS::IsOpen());
        EXPECT_TRUE(VMManager::GetElfOverride().empty());
        EXPECT_TRUE(VMManager::GetDiscSerial().empty());
        if (!c.teardown.empty()) {
            std::vector<std::string> seen;
            // Calls made before the first teardown call belong to the opening part and are left
            // out. From there on, only the names in the expected list are kept.
            for (const std::string& call : calls_from(c.teardown.front()))
                if (std::find(c.teardown.begin(), c.teardown.end(), call) != c.teardown.end()) seen.push_back(call);
            EXPECT_EQ(seen, c.teardown);
        }
        if (c.cdvd_busy) {
            // This is checked while the other thread still holds the lock. After the release it
            // could no longer show whether the failed boot had unlocked something that it did not
            // own.
            EXPECT_FALSE(cdvd_lock_free()) << "the failed boot left the other thread's lock alone";
            release.set_value();
            holder.join();
        }
        EXPECT_TRUE(cdvd_lock_free()) << "the failed boot gave the CDVD lock back";
        EXPECT_TRUE(CdvdGetSourcePath(CdvdSourceType::Iso).empty()) << "the failed boot forgot its image";
        ASSERT_NE(Pad::GetPadDevice(0), nullptr) << "the settings are read again after a failed boot";
        // The pads are made anew when the settings are read. Zero eject ticks show that this
        // happened with no VM present, since a pad made during a boot starts with the default
        // delay.
        EXPECT_EQ(Pad::GetPadDevice(0)->ejectTicks, 0u) << "no VM exists when the failed boot reads them again";
    }
}

} // namespace

// The recompiler's options come from the settings file and the game's database entry, as a boot reads them.
TEST_F(VMBoot, RecompilerOptionsFollowTheSettingsFileAndTheGamesFixes) {
    struct Case {
        const char* ini;
        const char* fixes;
        EeRecOptions want;
    };
    const Case cases[] = {
        {"[VizIroz/Speedhacks]\nEECycleRate = 0\nWaitLoop = false\nvuFlagHack = false\n", "", {}},
        {"[VizIroz/Speedhacks]\nEECycleRate = -2\nWaitLoop = true\nvuFlagHack = true\n", "",
         {.cycle_rate = -2, .vu_flag_hack = true, .wait_loop = true}},
        {"[VizIroz/Speedhacks]\nEECycleRate = 3\nWaitLoop = false\nvuFlagHack = false\n",
         "  gameFixes:\n    - SkipMPEGHack\n    - FullVU0SyncHack\n",
         {.cycle_rate = 3, .full_vu0_sync = true, .skip_mpeg = true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const std::string path = dir.file("qor.ini");
        std::ofstream(path) << c.ini;
        INISettingsInterface si(path);
        ASSERT_TRUE(si.Load());
        EmuConfig = ZamrixConfig();
        VMManager::LoadCoreSettings(si);
        // The entry is written with an upper-case serial and looked up in lower case, the form in
        // which the parser stores its keys.
        const auto db = GameDatabase::ParseDatabase(std::string("SLUS-20001:\n  name: Fixed Game\n") + c.fixes, "db");
        ASSERT_EQ(db.count("slus-20001"), 1u);
        // The game's fixes go on after the settings have been loaded; in the other order the load
        // could replace them. The third case has both sources: the cycle rate from the file, the
        // two hacks from the database.
        db.at("slus-20001").ApplyCoreFixes(EmuConfig, true);
        eeRecOptions = EeRecOptions{};
        eeRecOptions.wait_loop = !c.want.wait_loop; // stale values are replaced, not kept
        VMMachineApplyCpuOptions();
        EXPECT_EQ(eeRecOptions.cycle_rate, c.want.cycle_rate);
        EXPECT_EQ(eeRecOptions.wait_loop, c.want.wait_loop);
        EXPECT_EQ(eeRecOptions.vu_flag_hack, c.want.vu_flag_hack);
        EXPECT_EQ(eeRecOptions.skip_mpeg, c.want.skip_mpeg);
        EXPECT_EQ(eeRecOptions.full_vu0_sync, c.want.full_vu0_sync);
    }
    // The options are global, so the defaults come back before another test boots with them.
    eeRecOptions = EeRecOptions{};
}

// The CPU reset block reaches the IOP executor the boot chose: the IOP recompiler starts its code over.
TEST_F(VMBoot, TheCpuResetBlockStartsTheIopRecompilerOver) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    // SetUp turned the IOP recompiler off in the settings layer and in EmuConfig, so both are
    // switched on before the boot chooses its executor.
    core_test::base_settings().SetBoolValue("VizIroz/CPU/Recompiler", "EnableIOP", true);
    EmuConfig.Cpu.Recompiler.EnableIOP = true;
    const u64 before_boot = IopRecGetStats().resets;
    boot_test_elf();
    ASSERT_EQ(iopCpu, &IopRecompilerCpu);
    EXPECT_GT(IopRecGetStats().resets, before_boot);
    // The booted count is the baseline. The boot may reset the recompiler several times, while the
    // direct call of the reset block has to add exactly one.
    const u64 booted = IopRecGetStats().resets;
    VMManager::ResetCpuProviders();
    EXPECT_EQ(IopRecGetStats().resets, booted + 1);
    VMManager::Reset();
    EXPECT_GT(IopRecGetStats().resets, booted + 1) << "a VM reset runs the block too";
    VMManager::Shutdown(false);
}

// A VU recompiler switch changed through the settings takes effect while the VM runs: the loop chooses the
// executors again as the boot does (the VU1 thread, with its speed hack on, follows VU1's recompiler), and
// the flag that ended the EE's loop is spent, so frames are paced again.
TEST_F(VMBoot, AChangedVuRecompilerSwitchTakesEffectWhileTheVmRuns) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    auto& settings = core_test::base_settings();
    // Both VU recompilers start off while the VU1 thread's speed hack is on. That shows the hack
    // alone does not start the thread.
    settings.SetBoolValue("VizIroz/CPU/Recompiler", "EnableVU0", false);
    settings.SetBoolValue("VizIroz/CPU/Recompiler", "EnableVU1", false);
    settings.SetBoolValue("VizIroz/Speedhacks", "vuThread", true);
    EmuConfig.Cpu.Recompiler.EnableVU0 = EmuConfig.Cpu.Recompiler.EnableVU1 = false;
    EmuConfig.Speedhacks.vuThread = true;
    boot_test_elf();
    ASSERT_FALSE(qor::vu::VuRecompilerChosen(0));
    ASSERT_FALSE(qor::vu::VuRecompilerChosen(1));
    ASSERT_FALSE(qor::vu::VU1ThreadInUse()) << "the thread goes with the VU1 recompiler";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        settings.SetBoolValue("VizIroz/CPU/Recompiler", "EnableVU1", on);
        // ApplySettings only records that the executors changed and asks the EE to leave its loop.
        // The new choice is made in the Execute that follows, between two stretches of guest code.
        VMManager::ApplySettings();
        EXPECT_TRUE(VMManager::ShouldExitExecution()) << "the EE leaves its loop";
        VMManager::FrameAdvance(1);
        VMManager::Execute();
        EXPECT_EQ(VMManager::GetState(), VMState::Paused);
        EXPECT_EQ(qor::vu::VuRecompilerChosen(1), on);
        EXPECT_FALSE(qor::vu::VuRecompilerChosen(0));
        EXPECT_EQ(qor::vu::VU1ThreadInUse(), on) << "and follows it without a reset";
        // If this flag stayed set after the frame, the loop would keep treating each pass as a
        // change.
        EXPECT_FALSE(VMManager::Internal::HasCpuExecutorChanged()) << "spent: running frames are paced again";
    }
    VMManager::Shutdown(false);
    settings.DeleteValue("VizIroz/CPU/Recompiler", "EnableVU0");
    settings.DeleteValue("VizIroz/CPU/Recompiler", "EnableVU1");
    settings.DeleteValue("VizIroz/Speedhacks", "vuThread");
}

// Without a disc the VM is named for the BIOS that was loaded, and its states carry that BIOS's identity.
TEST_F(VMBoot, ABootWithoutADiscIsNamedForTheBiosItLoaded) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    // The version text differs from the default in its fifth character, E in place of A, and that
    // letter decides the zone the title shows.
    install_bios("0160EC20020207\n");
    Error error;
    // Empty parameters name neither a file nor a disc, so the machine starts the BIOS alone and
    // takes its title and serial from it.
    ASSERT_EQ(VMManager::Boot(VMBootParameters(), &error), VMBootResult::Booted) << error.GetDescription();
    EXPECT_EQ(BiosZone, "Europe");
    EXPECT_EQ(VMManager::GetGameTitle(false), "PS2 BIOS (Europe)");
    EXPECT_EQ(VMManager::GetDiscSerial(), BiosSerial);
    ASSERT_FALSE(BiosDescription.empty());

    const std::string state = dir.file("bios.qstate");
    ASSERT_TRUE(VMManager::WriteStateFile(state, std::nullopt, false, false, nullptr));
    int code = -1;
    // The state is a zip file. unzip writes the internals entry to its output, so the bytes are
    // examined as stored, without going through the emulator's own loader.
    const std::string internals = qor_test::run_output(
        "unzip -p " + qor_test::quoted(state) + " " + qor_test::quoted(SaveState::kInternalsEntry), &code);
    ASSERT_EQ(code, 0) << internals;
    // A section begins with its name padded with zeros to 32 bytes. The zeros in the search keep
    // it from matching the word BIOS somewhere in ordinary text.
    const size_t at = internals.find(std::string("BIOS") + std::string(28, '\0'));
    ASSERT_NE(at, std::string::npos) << "the BIOS section's tag";
    u32 checksum = 0;
    // The checksum is the four bytes right after the 32-byte tag, and the description starts at
    // byte 36 and ends at its zero byte.
    std::memcpy(&checksum, internals.data() + at + 32, 4);
    EXPECT_EQ(checksum, BiosChecksum);
    EXPECT_EQ(std::string(internals.c_str() + at + 36), BiosDescription);
    VMManager::Shutdown(false);
}

// The play time of a game that ran goes into the game list's file when the VM shuts down.
TEST_F(VMBoot, ShuttingDownBooksThePlayTimeInTheGameList) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    // The clock is read before the boot, so the time booked must lie between this value and the
    // one read at the end. Exact equality would depend on how long the run took.
    const s64 before = static_cast<s64>(std::time(nullptr));
    boot_test_elf();
    const std::string serial = VMManager::GetDiscSerial();
    ASSERT_FALSE(serial.empty());
    VMManager::FrameAdvance(2);
    VMManager::Execute();
    VMManager::Shutdown(false);
    // The file is read from disk by a separate load, so the shutdown must have written it and not
    // merely updated a list in memory.
    const GameList::PlayedTimeMap times = GameList::LoadPlayedTimeMap(dir.file("settings/playtime.dat"));
    ASSERT_EQ(times.count(serial), 1u) << serial;
    EXPECT_GE(times.at(serial).last_played_time, before);
    EXPECT_LE(times.at(serial).last_played_time, static_cast<s64>(std::time(nullptr)));
}

// Moving the videos folder while a dump plays ends the capture that was being written on the GS thread.
TEST_F(VMBoot, AnotherVideosFolderEndsTheRunningCapture) {
    // Every folder the test's own, so that reading them again makes none elsewhere; the other tests' folders
    // come back after it.
    struct KeptFolders {
        // The object copies the folder values when it is made and puts them back in its
        // destructor, so a test left early by a failed ASSERT restores them too. The values match
        // the pointers by index.
        std::vector<std::string*> folders = {&EmuFolders::Bios, &EmuFolders::Snapshots, &EmuFolders::Savestates,
                                             &EmuFolders::MemoryCards, &EmuFolders::Logs, &EmuFolders::Cheats,
                                             &EmuFolders::Patches, &EmuFolders::Covers, &EmuFolders::GameSettings,
                                             &EmuFolders::UserResources, &EmuFolders::Cache, &EmuFolders::Textures,
                                             &EmuFolders::InputProfiles, &EmuFolders::Videos,
                                             &EmuFolders::DebuggerLayouts, &EmuFolders::DebuggerSettings};
        std::vector<std::string> values;
        KeptFolders() {
            for (std::string* f : folders) values.push_back(*f);
        }
        ~KeptFolders() {
            for (size_t i = 0; i < folders.size(); ++i) *folders[i] = values[i];
        }
    } kept;
    for (const char* key : {"Bios", "Snapshots", "Savestates", "MemoryCards", "Logs", "Cheats", "Patches", "Covers",
                            "GameSettings", "UserResources", "Cache", "Textures", "InputProfiles", "Videos",
                            "DebuggerLayouts", "DebuggerSettings"})
        core_test::base_settings().SetStringValue("Folders", key, dir.file(std::string("folders/") + key).c_str());
    // The new paths count from this call on. The boot comes after it, so the VM does not see the
    // change of folders as one made while it runs.
    VMManager::Internal::UpdateEmuFolders();
    ASSERT_NO_FATAL_FAILURE(boot_dump(dir, "clip.gs.zst"));

    // The capture is audio alone, written to a .wav file, so the test does not depend on a video
    // encoder.
    EmuConfig.GS.EnableVideoCapture = false;
    EmuConfig.GS.EnableAudioCapture = true;
    bool began = false;
    const std::string clip = dir.file("tone.wav");
    // Capturing belongs to the GS thread, so the start is queued there. The lambda writes began
    // through a reference, and it may be read only after WaitGS has seen the queue empty.
    MTGS::RunOnGSThread([&] { began = GSCapture::BeginCapture(60.0f, {64, 48}, 4.0f / 3.0f, clip); });
    MTGS::WaitGS(false);
    ASSERT_TRUE(began);
    ASSERT_TRUE(GSCapture::IsCapturing());

    core_test::base_settings().SetStringValue("Folders", "Videos", dir.file("folders/OtherVideos").c_str());
    VMManager::Internal::UpdateEmuFolders();
    // The end of the capture is queued to the GS thread as well; without waiting, the check could
    // still find it running.
    MTGS::WaitGS(false);
    EXPECT_FALSE(GSCapture::IsCapturing());
    // The clip that was begun stays on disk: a new videos folder finishes the file and does not
    // throw it away.
    EXPECT_TRUE(std::filesystem::exists(clip));
    VMManager::Shutdown(false);
}

// A disc the game list knows: the VM takes the list's title for it, and its numbered state boots by slot.
TEST_F(VMBoot, ADiscTheGameListKnowsBootsWithItsTitleAndItsSlotState) {
    if (std::strlen(QOR_VM_BOOT_ELF) == 0) GTEST_SKIP() << "no MIPS cross compiler: the guest ELF was not built";
    install_bios();
    const std::string disc = dir.file("game.iso");
    qor_test::make_game_tree(dir.file("tree"), 7, "BOOT2 = cdrom0:\\QRVX_318.04;1\r\nVER = 1.00\r\n");
    ASSERT_TRUE(qor_test::make_iso(dir.file("tree"), disc));
    // Custom properties are kept in a section named by the image's path, and the path has to be
    // escaped to be a valid section name. The file must be there before the rescan reads it.
    std::ofstream(dir.file("settings/custom_properties.ini"))
        << "[" << GameList::EscapeSectionName(disc) << "]\nTitle = Our Own Title\n";
    GameList::ClearEntries();
    GameList::RescanPath(disc);
    ASSERT_EQ(GameList::GetTitleForPath(disc), "Our Own Title");

    VMBootParameters params;
    params.filename = disc;
    Error error;
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    EXPECT_EQ(VMManager::GetGameTitle(false), "Our Own Title");
    // The name is built from the disc's serial and CRC and the slot number 1, so it is asked for
    // while the VM still knows the disc.
    const std::string slot =
        VMManager::GetSaveStateFileName(VMManager::GetDiscSerial(), VMManager::GetDiscCRC(), 1, false);
    ASSERT_FALSE(slot.empty());
    ASSERT_TRUE(VMManager::WriteStateFile(slot, 1, false, false, nullptr));
    VMManager::Shutdown(false);

    // The slot's file is found from the list's serial and CRC of the image.
    params.state_index = 1;
    // With the file moved away, the boot by slot has to fail. That shows that the index really
    // leads to this file, and moving it back makes the same parameters work.
    std::filesystem::rename(slot, slot + ".moved");
    EXPECT_EQ(VMManager::Boot(params, &error), VMBootResult::Failed) << "no state in the slot";
    std::filesystem::rename(slot + ".moved", slot);
    ASSERT_EQ(VMManager::Boot(params, &error), VMBootResult::Booted) << error.GetDescription();
    VMManager::Shutdown(false);
    // The game list is global, and its entry points to an image in this test's temporary folder,
    // so it is emptied at the end.
    GameList::ClearEntries();
}

// Shutting down clears the save-state selector's rows (their previews released on the GS thread before it
// closes).
TEST_F(VMBoot, ShuttingDownClearsTheSaveStateSelector) {
    ASSERT_NO_FATAL_FAILURE(boot_dump(dir, "clip.gs.zst"));
    // The rows hold previews that belong to the GS thread, so the list is filled there, with the
    // same serial and CRC that the dump carries.
    MTGS::RunOnGSThread([] { SaveStateSelectorUI::RefreshList("QRVX-31804", 0x55AA); });
    MTGS::WaitGS(false);
    ASSERT_EQ(SaveStateSelectorUI::GetRowTitle(0), "Save Slot 1");
    VMManager::Shutdown(false);
    // An empty title for row 0 means that the rows are gone. The index checked next has to be back
    // at 0 as well, since it would otherwise point into a list that no longer exists.
    EXPECT_EQ(SaveStateSelectorUI::GetRowTitle(0), "");
    EXPECT_EQ(SaveStateSelectorUI::GetCurrentSlotIndex(), 0);
}
