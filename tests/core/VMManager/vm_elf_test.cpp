// The ELF as the VM manager follows it: a host ELF loaded and started (its CRC and entry point, the
// neighbours told in order, a second start ignored), the fast-boot fast-forward ending at the start, the
// ELF record of a save state restored over a running game, and the reset that waits for the loop.
#include "core/Patch/Patch.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SaveState/SaveState.h"
#include "core/VMManager/VMElf.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMSpeed.h"

#include "common/Config.h"
#include "common/EmuFolders.h"
#include "tests/core/Patch/array_memory.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace {

int g_machine_resets = 0;
void machine_reset() {
    ++g_machine_resets;
}

// An ELF32 header of a little-endian MIPS executable, entry point 0x00100008, and some code words.
std::string tiny_elf(u32 salt) {
    std::string bytes(128, '\0');
    const unsigned char ident[] = {0x7F, 'E', 'L', 'F', 1, 1, 1};
    std::memcpy(bytes.data(), ident, sizeof ident);
    const u16 type = 2, machine = 8;
    const u32 entry = 0x00100008;
    std::memcpy(bytes.data() + 16, &type, 2);
    std::memcpy(bytes.data() + 18, &machine, 2);
    std::memcpy(bytes.data() + 24, &entry, 4);
    for (u32 i = 64; i < 128; i += 4) {
        const u32 word = 0x24020000u + i + salt;
        std::memcpy(bytes.data() + i, &word, 4);
    }
    return bytes;
}

class ElfTracking : public ::testing::Test {
protected:
    qor_test::TempDir dir{"qor-vm-elf"};
    std::string elf_path;
    std::string saved_patches = EmuFolders::Patches;
    patch_test::ArrayMemory ee{0x00100000, 0x1000}, iop{0, 0x100};

    void SetUp() override {
        EmuConfig = ZamrixConfig();
        EmuFolders::Patches = dir.path().string();
        Patch::Hooks hooks;
        hooks.ee = &ee;
        hooks.iop = &iop;
        Patch::SetHooks(hooks);
        Patch::Unload();
        elf_path = dir.file("GAME.ELF");
        qor_test::write_file(elf_path, tiny_elf(0));
        VMManager::Internal::SetDiscDetails("SLUS-20001", "", "", "Game", 0xD15C);
        VMManager::Internal::SetResetHandler(machine_reset);
        g_machine_resets = 0;
        VMNeighbours::Calls().clear();
    }
    void TearDown() override {
        Patch::Unload();
        Patch::SetHooks({});
        EmuFolders::Patches = saved_patches;
        VMManager::ReadElfInfo("");
        VMManager::Internal::ClearElfInfo();
        VMManager::Internal::SetFastBootRequested(false);
        VMManager::Internal::SetResetHandler(nullptr);
        VMManager::Internal::SetDiscDetails("", "", "", "", 0);
        VMManager::SetState(VMState::None);
    }
    static size_t at(const std::string& call) {
        const auto& c = VMNeighbours::Calls();
        return static_cast<size_t>(std::find(c.begin(), c.end(), call) - c.begin());
    }
};

TEST_F(ElfTracking, ALoadedElfStartsOnceAndTellsItsNeighboursInOrder) {
    VMManager::OnElfLoading(elf_path);
    const u32 crc = VMManager::GetElfCRC();
    EXPECT_NE(crc, 0u);
    EXPECT_EQ(VMManager::GetElfEntryPoint(), 0x00100008u);
    EXPECT_EQ(VMManager::GetActiveCRC(), 0u);
    EXPECT_FALSE(VMManager::HasElfStarted());

    // The game's patch for this ELF: read for its CRC when it starts, and its boot command written.
    qor_test::write_file(dir.file(fmt::format("SLUS-20001_{:08X}.patch", crc)),
                         "patch=0,EE,00100010,word,CAFEF00D\npatch=1,EE,00100020,word,1\n");
    VMNeighbours::Calls().clear();
    AutoEject::SetAll();
    VMManager::OnElfStarted();
    EXPECT_FALSE(AutoEject::AnyRunning()) << "the game's start cancels the cards' ejection";
    EXPECT_TRUE(VMManager::HasElfStarted());
    EXPECT_EQ(VMManager::GetActiveCRC(), crc);
    EXPECT_EQ(ee.get<u32>(0x00100010), 0xCAFEF00Du);
    EXPECT_EQ(ee.get<u32>(0x00100020), 0u) << "a continuous command waits for the frame";
    const std::vector<std::string> order = {"FullscreenUI::GameChanged",
                                            "Achievements::GameChanged(" + std::to_string(crc) + ")",
                                            "IopCpu::Reset",
                                            "VifBlocks::Reset(1)",
                                            "R5900SymbolImporter::OnElfLoadedInMemory"};
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(at(order[i - 1]), at(order[i])) << order[i];
    EXPECT_LT(at(order.back()), VMNeighbours::Calls().size());

    VMNeighbours::Calls().clear();
    VMManager::OnElfStarted();
    EXPECT_TRUE(VMNeighbours::Calls().empty());

    ASSERT_EQ(Patch::GamePatchGroups().size(), 1u);
    VMManager::OnVSyncFrame();
    EXPECT_EQ(ee.get<u32>(0x00100020), 1u) << "written at the frame";
    // A second ELF replaces the first: the old one's patches go.
    VMManager::OnElfLoading(dir.file("missing.elf"));
    EXPECT_EQ(VMManager::GetElfCRC(), 0u);
    EXPECT_EQ(VMManager::GetElfEntryPoint(), VMManager::kNoEntryPoint);
    EXPECT_TRUE(Patch::GamePatchGroups().empty());
    EXPECT_EQ(Patch::GetGamePatchCount(), 0u);
}

TEST_F(ElfTracking, FastBootFastForwardEndsWhenTheElfStarts) {
    EmuConfig.EnableFastBootFastForward = true;
    VMManager::Internal::SetFastBootRequested(true);
    VMManager::UpdateTargetSpeed();
    EXPECT_EQ(VMManager::GetTargetSpeed(), 0.0f);
    VMManager::OnElfLoading(elf_path);
    VMManager::OnElfStarted();
    EXPECT_EQ(VMManager::GetTargetSpeed(), 1.0f);
}

TEST_F(ElfTracking, ASaveStatesElfRecordIsRestoredFromTheFile) {
    // Taken before any ELF ran, loaded over a running game: the ELF is forgotten and the change reported.
    std::vector<u8> before;
    memSavingState early(before);
    ASSERT_TRUE(VMManager::FreezeElfState(early));
    VMManager::OnElfLoading(elf_path);
    VMManager::OnElfStarted();
    const u32 crc = VMManager::GetElfCRC();
    VMNeighbours::Calls().clear();
    memLoadingState load_early(before);
    ASSERT_TRUE(VMManager::FreezeElfState(load_early));
    EXPECT_EQ(VMManager::GetElfCRC(), 0u);
    EXPECT_TRUE(VMManager::GetElfPath().empty());
    EXPECT_FALSE(VMManager::HasElfStarted());
    EXPECT_LT(at("FullscreenUI::GameChanged"), VMNeighbours::Calls().size());

    // Taken while it ran, with its stored CRC damaged: the CRC comes from the file again.
    VMManager::OnElfLoading(elf_path);
    VMManager::OnElfStarted();
    std::vector<u8> running;
    memSavingState late(running);
    ASSERT_TRUE(VMManager::FreezeElfState(late));
    running[0] ^= 0xFF;
    VMManager::ReadElfInfo("");
    VMManager::Internal::ClearElfInfo();
    memLoadingState load_late(running);
    ASSERT_TRUE(VMManager::FreezeElfState(load_late));
    EXPECT_EQ(VMManager::GetElfCRC(), crc);
    EXPECT_TRUE(VMManager::HasElfStarted());
    EXPECT_EQ(VMManager::GetElfPath(), elf_path);

    // A record cut short fails the stream.
    running.resize(6);
    memLoadingState cut(running);
    EXPECT_FALSE(VMManager::FreezeElfState(cut));
}

TEST_F(ElfTracking, AResetWhileRunningWaitsForTheLoop) {
    VMManager::OnElfLoading(elf_path);
    VMManager::OnElfStarted();
    VMManager::SetState(VMState::Running);
    VMManager::Reset();
    EXPECT_EQ(VMManager::GetState(), VMState::ResetPending);
    EXPECT_EQ(g_machine_resets, 0);
    EXPECT_NE(VMManager::GetElfCRC(), 0u);
    VMManager::Reset();
    EXPECT_EQ(VMManager::GetState(), VMState::Running);
    EXPECT_EQ(g_machine_resets, 1);
    EXPECT_EQ(VMManager::GetElfCRC(), 0u);
    EXPECT_FALSE(VMManager::HasElfStarted());
}

} // namespace
