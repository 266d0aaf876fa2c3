// The swap of the cards of ports 1 and 2 over the VM manager's settings, with a VM paused and cards in
// the test's own folder.
#include "core/SIO/MemcardSwap/MemcardSwap.h"
#include "core/VMManager/VMManager.h"
#include "tests/core/SIO/card_folder.h"
#include "tests/core/core_test_settings.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"

#include <gtest/gtest.h>

namespace {

// Every test starts with the same two card names in the settings store and in EmuConfig, because a
// swap has to change both and a refusal has to leave both alone.
class MemcardSwap : public ::testing::Test {
protected:
    void SetUp() override {
        core_test::base_settings().Clear();
        EmuConfig = ZamrixConfig();
        core_test::base_settings().SetStringValue("MemoryCards", "Slot1_Filename", "First.ps2");
        core_test::base_settings().SetStringValue("MemoryCards", "Slot2_Filename", "Second.ps2");
        EmuConfig.Mcd[0].Filename = "First.ps2";
        EmuConfig.Mcd[1].Filename = "Second.ps2";
        ImGuiManager::ClearOSDMessages();
        // The state is set directly, so no machine is booted for the test. TearDown puts it back
        // to None for the tests that follow.
        VMManager::Internal::SetStateDirectly(VMState::Paused);
    }
    void TearDown() override {
        VMManager::Internal::SetStateDirectly(VMState::None);
        core_test::base_settings().Clear();
        // The busy flag lives outside the fixture, so a test that sets it would otherwise make
        // swaps fail in later tests.
        FileMcd::ClearBusy();
    }
    static std::string setting(const char* key) {
        std::string value;
        core_test::base_settings().GetStringValue("MemoryCards", key, &value);
        return value;
    }
    // A message that was not posted becomes an empty string, so a search in it fails the
    // expectation instead of reading an empty optional.
    static std::string message(const char* key) {
        const auto m = ImGuiManager::GetOSDMessage(key);
        return m ? m->text : std::string();
    }
    sio_test::CardFolder cards;
};

TEST_F(MemcardSwap, TheCardsOfBothPortsChangePlaces) {
    FileMcd::SwapCards();
    EXPECT_EQ(setting("Slot1_Filename"), "Second.ps2");
    EXPECT_EQ(setting("Slot2_Filename"), "First.ps2");
    EXPECT_EQ(EmuConfig.Mcd[0].Filename, "Second.ps2");
    EXPECT_EQ(EmuConfig.Mcd[1].Filename, "First.ps2");
    EXPECT_NE(message("MemoryCardSwap").find("Memory Cards have been swapped.\nSlot 1: Second.ps2\nSlot 2: First.ps2"),
              std::string::npos);
    EXPECT_TRUE(sio_test::CardFolder::all_ejected());
    EXPECT_TRUE(FileMcd::IsPresent(0, 0) && FileMcd::IsPresent(1, 0));
}

TEST_F(MemcardSwap, RefusalsChangeNothing) {
    struct Case {
        const char* key;
        const char* text;
        void (*prepare)();
    };
    const Case cases[] = {
        {"MemoryCardSwap_Busy", "Memory cards are busy. Can't swap right now.", [] { FileMcd::SetBusy(); }},
        {"MemoryCardSwap_AutoEject", "Memory cards are being auto-ejected. Can't swap right now.",
         [] { AutoEject::Set(1, 0); }},
        {"MemoryCardSwap_EmptySlot", "Both slots must have a card selected to swap.",
         [] { EmuConfig.Mcd[1].Enabled = false; }},
    };
    // SetUp runs by hand before each case, because the previous case may have disabled a slot in
    // EmuConfig or left its message behind. It touches neither the busy flag nor the auto-eject
    // state, so those two are cleared here, before prepare() sets up the one obstacle under test.
    for (const Case& c : cases) {
        SetUp();
        FileMcd::ClearBusy();
        AutoEject::ClearAll();
        c.prepare();
        FileMcd::SwapCards();
        EXPECT_NE(message(c.key).find(c.text), std::string::npos) << c.key;
        EXPECT_EQ(EmuConfig.Mcd[0].Filename, "First.ps2") << c.key;
        EXPECT_EQ(setting("Slot1_Filename"), "First.ps2");
    }
}

} // namespace
