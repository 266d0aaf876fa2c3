// The disc details over the CDVD and game list stand-ins and the test's game database: the BIOS without a
// disc, the title rules for a disc the database lacks or knows, its card filters, an unchanged disc skipped without booking play time, and
// disc changes reverted when the new image cannot be opened.
#include "core/RemoteAccess/RemoteAccessServer.h"
#include "core/VMManager/VMDisc.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "tests/core/SIO/card_folder.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/tcp_port.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class DiscDetails : public ::testing::Test {
protected:
    void SetUp() override {
        EmuConfig = ZamrixConfig();
        VMNeighbours::ClearDiscs();
        VMManager::ClearDiscDetails();
        ImGuiManager::ClearOSDMessages();
        // Cleared last, so that whatever the resets above record is not taken for a call made by
        // the test.
        VMNeighbours::Calls().clear();
    }
    void TearDown() override {
        VMNeighbours::ClearDiscs();
        VMManager::ClearDiscDetails();
    }
    // Built with the fixture before SetUp and destroyed after TearDown, so the cards are there for
    // every refresh a test makes.
    sio_test::CardFolder cards;
    // Registers the image, puts it in source slot 0 and selects that slot. The final true marks an
    // image that opens. The details stay as they were until the test refreshes them.
    static void insert(const std::string& path, const std::string& serial, u32 crc) {
        VMNeighbours::SetDisc(path, {serial, "cdrom0:\\SLUS_200.01;1", "1.00", crc, true});
        VMCdvd().set_source_file(0, path);
        VMCdvd().select_source(0);
    }
    // rfind with position 0 can match only at the start, so this is a starts-with test. It lets a
    // test name a call and its first argument without knowing the rest, such as the play time.
    static bool called(const std::string& prefix) {
        const auto& c = VMNeighbours::Calls();
        return std::any_of(c.begin(), c.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
    }
};

TEST_F(DiscDetails, TheBiosWithoutADiscIsNamedForItsRegion) {
    // The database knows the BIOS's serial; the title is still the BIOS's.
    VMManager::RefreshDiscDetails(true);
    EXPECT_EQ(VMManager::GetDiscSerial(), "SCPH-39001");
    // The fixture database calls this serial "Not a game", so a title taken from a plain lookup
    // would fail here.
    EXPECT_EQ(VMManager::GetGameTitle(false), "PS2 BIOS (USA)");
    EXPECT_EQ(VMManager::GetDiscCRC(), 0u);
}

TEST_F(DiscDetails, TitlesComeFromTheListTheDatabaseOrTheSerial) {
    struct Case {
        const char* list_title;
        const char* serial;
        const char* title;
    };
    // The list's title wins, then the database's name, then the serial marked with [?]. SLUS-99990
    // has no database entry, and the lower-case serial shows that the lookup ignores case.
    const Case cases[] = {
        {"Listed Name", "SLUS-99990", "Listed Name"},
        {"", "SLUS-99990", "SLUS-99990 [?]"},
        {"", "SLUS-99999", "Database Name"},
        {"", "slus-99999", "Database Name"},
        {"Listed Name", "SLUS-99999", "Listed Name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        VMNeighbours::ClearDiscs();
        insert("/discs/game.iso", c.serial, 0x1234);
        VMNeighbours::SetGameListTitle("/discs/game.iso", c.list_title);
        // Path and CRC are the same in every round, so the refresh is forced rather than left to
        // notice a change.
        VMManager::RefreshDiscDetails(true);
        EXPECT_EQ(VMManager::GetGameTitle(false), c.title);
        EXPECT_EQ(VMManager::GetDiscCRC(), 0x1234u);
    }
    // The English form replaces the database name inside the title.
    EXPECT_EQ(VMManager::GetGameTitle(true), "Listed Name");
    // Without a list title the name falls back to "Database Name", which the English form replaces
    // whole. "Listed Name" above does not contain it and so came back untouched.
    VMNeighbours::SetGameListTitle("/discs/game.iso", "");
    VMManager::RefreshDiscDetails(true);
    EXPECT_EQ(VMManager::GetGameTitle(true), "English Name");
}

TEST_F(DiscDetails, TheCardsReopenWithTheDatabaseFilters) {
    insert("/discs/cards.iso", "SLUS-20003", 0x77);
    VMManager::RefreshDiscDetails(true);
    // The database entry for SLUS-20003 lists two card filters, and they arrive joined by a slash.
    EXPECT_EQ(sio_test::CardFolder::filter(), "SLUS-20003/SLUS-20004");
    EXPECT_TRUE(sio_test::CardFolder::all_ejected()) << "the reopened cards are ejected for the game to notice";
}

TEST_F(DiscDetails, TheRemoteAccessServerFollowsItsSettings) {
    // Chosen at run time because a fixed port might be taken on the machine; zero means that none
    // was found.
    const u16 port = qor_test::free_tcp_port();
    ASSERT_NE(port, 0);
    // The settings are read again with the disc, so the switch and the port come from the store.
    core_test::base_settings().SetBoolValue("VizIroz", "EnableRemoteAccess", true);
    core_test::base_settings().SetIntValue("VizIroz", "RemoteAccessSlot", port);
    insert("/discs/game.iso", "SLUS-20001", 0xBEEF);
    VMManager::RefreshDiscDetails(true);
    EXPECT_TRUE(RemoteAccessServer::IsInitialized());
    EXPECT_EQ(RemoteAccessServer::GetSlot(), port);
    // Asserted because the next line calls through the pointer.
    ASSERT_NE(RemoteAccessServer::GetHooks().serial, nullptr);
    EXPECT_EQ(RemoteAccessServer::GetHooks().serial(), "SLUS-20001");
    // The switch takes effect at the next refresh, which also stops the server before other tests
    // run.
    core_test::base_settings().SetBoolValue("VizIroz", "EnableRemoteAccess", false);
    VMManager::RefreshDiscDetails(true);
    EXPECT_FALSE(RemoteAccessServer::IsInitialized());
    // TearDown does not reset the base settings, so the test empties them itself.
    core_test::base_settings().Clear();
}

TEST_F(DiscDetails, AnUnchangedDiscIsSkippedWithoutBookingPlayTime) {
    insert("/discs/game.iso", "SLUS-20001", 0xBEEF);
    VMManager::RefreshDiscDetails(true);
    // Drops the calls of the first refresh, so that the check below sees the second alone.
    VMNeighbours::Calls().clear();
    VMManager::RefreshDiscDetails(false);
    EXPECT_TRUE(VMNeighbours::Calls().empty());
    insert("/discs/other.iso", "SLUS-20002", 0xF00D);
    VMManager::RefreshDiscDetails(false);
    // The time is booked to the disc that leaves, so the call carries the old serial although the
    // new disc is already selected.
    EXPECT_TRUE(called("GameList::AddPlayTime(SLUS-20001, "));
    // SLUS-20002 has no database entry, so the filter is the serial itself.
    EXPECT_EQ(sio_test::CardFolder::filter(), "SLUS-20002");
    EXPECT_EQ(VMManager::GetDiscSerial(), "SLUS-20002");
}

TEST_F(DiscDetails, AChangeToADiscThatDoesNotOpenRevertsOrRemoves) {
    insert("/discs/game.iso", "SLUS-20001", 0xBEEF);
    VMManager::RefreshDiscDetails(true);
    // This path was never registered, so opening it fails and slot 0 gets its previous path back.
    VMManager::ChangeDisc(0, "/discs/missing.iso");
    EXPECT_EQ(VMCdvd().source_path(0), "/discs/game.iso");
    EXPECT_EQ(VMCdvd().current_source_type(), 0u);
    EXPECT_EQ(ImGuiManager::GetOSDMessage("ChangeDisc")->text,
              "\uF8A2  Failed to open new disc image 'missing.iso'. Reverting to old image.\nError was: The "
              "file does "
              "not exist.");
    EXPECT_EQ(VMManager::GetDiscSerial(), "SLUS-20001");

    // The old image went too: no disc.
    VMNeighbours::SetDisc("/discs/game.iso", {"SLUS-20001", "", "", 0xBEEF, false});
    // Both opens fail now: the new image is still unknown and the old one has just been marked as
    // not opening. The source then ends at 2, no disc.
    VMManager::ChangeDisc(0, "/discs/missing.iso");
    EXPECT_EQ(VMCdvd().current_source_type(), 2u);
    EXPECT_EQ(ImGuiManager::GetOSDMessage("ChangeDisc")->text,
              "\uF8A2  Failed to switch back to old disc image. Removing disc.\nError was: The file does not "
              "exist.");
    EXPECT_TRUE(called("CdvdStartDiscSwap"));

    VMNeighbours::SetDisc("/discs/new.iso", {"SLUS-20003", "", "", 0x3, true});
    // ChangeDisc refreshes the details itself, so the new serial shows without a separate refresh.
    // It also works from the no-disc state left above.
    VMManager::ChangeDisc(0, "/discs/new.iso");
    EXPECT_EQ(ImGuiManager::GetOSDMessage("ChangeDisc")->text, "\uF8A2  Disc changed to 'new.iso'.");
    EXPECT_EQ(VMManager::GetDiscSerial(), "SLUS-20003");
}

TEST_F(DiscDetails, DiscAndElfFileNames) {
    for (const char* name : {"a.iso", "A.ISO", "b.bin", "c.img", "d.mdf", "e.gz", "f.cso", "g.zso", "h.CHD"})
        EXPECT_TRUE(VMManager::IsDiscFileName(name)) << name;
    // Only the last extension counts, so a.iso.txt is refused, and a bare "iso" without a dot has
    // none.
    for (const char* name : {"a.elf", "iso", "a.zip", "a.iso.txt"})
        EXPECT_FALSE(VMManager::IsDiscFileName(name)) << name;
    EXPECT_TRUE(VMManager::IsElfFileName("GAME.ELF"));
    EXPECT_FALSE(VMManager::IsElfFileName("game.iso"));
}

} // namespace
