// Save-slot lists over a folder of real state files (zips made with libzip holding a PNG screenshot that
// ImageMagick drew), on a headless device so that the previews become textures: ten entries when saving,
// only the existing slots and their backups when loading, the resume offer of a game-list entry, deleting
// states from the page, and the titles of the failure reports.
#include "core/FullscreenUI/FullscreenUISaveStates.h"

#include "common/EmuFolders.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/GameList/GameList.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/core/ImGui/imgui_test_context.h"
#include "tests/support/temp_dir.h"

#include "tests/core/FullscreenUI/fullscreen_ui_settings.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace FullscreenUI;

// A file that cannot be opened gives an empty vector and no error, so the tests that need the
// screenshot check have_shot before they build a state.
std::vector<u8> read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Each test gets a new fixture with its own overlay and temporary folder, but S() and EmuFolders
// outlive it. That is why the selector is closed both before and after a test.
class SaveSlots : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(overlay.ok());
        fullscreen_ui_test::base_settings();
        // State file names are resolved under this global folder, so it has to be set before
        // make_state or any list is built.
        EmuFolders::Savestates = (dir / "sstates").string();
        fs::create_directories(EmuFolders::Savestates);
        shot = dir / "shot.png";
        // Width and height differ so that the preview checks would notice swapped dimensions. When
        // the command fails, the tests that need a picture skip themselves.
        have_shot = game_list_test::run("convert -size 64x48 xc:green PNG24:" + shot.string());
        CloseSaveStateSelector();
    }
    void TearDown() override {
        CloseSaveStateSelector();
        // Runs after the selector is closed and while the overlay still exists, since the
        // fixture's members are destroyed only after TearDown.
        S().texture_release_queue.clear();
    }
    // A state file of the slot holding the screenshot.
    void make_state(const std::string& serial, u32 crc, s32 slot, bool backup) {
        // Slot -1 names the resume state, and backup selects the name ending in ".backup".
        const std::string path = VMManager::GetSaveStateFileName(serial, crc, slot, backup);
        int err = 0;
        // ZIP_TRUNCATE drops the contents of an archive already at this path, so making the same
        // slot twice starts afresh.
        zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_NE(z, nullptr);
        const std::vector<u8> png = read_bytes(shot);
        // The final 1 passed to zip_source_buffer hands the buffer to libzip, which releases it
        // with free(). It therefore has to come from malloc and cannot be the vector's own
        // storage.
        auto* copy = static_cast<u8*>(malloc(png.size()));
        std::memcpy(copy, png.data(), png.size());
        zip_source_t* src = zip_source_buffer(z, copy, png.size(), 1);
        ASSERT_GE(zip_file_add(z, "Screenshot.png", src, ZIP_FL_OVERWRITE), 0);
        // libzip reads the source and writes the archive here, so no finished state file exists
        // before this call.
        ASSERT_EQ(zip_close(z), 0);
    }
    imgui_test::OverlayContext overlay;
    qor_test::TempDir tmp{"fsui-states"};
    // Initialised from tmp, so it must stay declared after it.
    fs::path dir = tmp.path();
    fs::path shot;
    bool have_shot = false;
};

TEST_F(SaveSlots, SavingListsTenSlotsEmptyOrNot) {
    if (!have_shot) GTEST_SKIP() << "ImageMagick is not installed";
    make_state("SLUS-20946", 0x1234ABCD, 4, false);
    // BuildSaveSlotList takes the mode from this flag, not from an argument: false lists every
    // slot, true only those with files.
    S().save_state_selector_loading = false;
    ASSERT_EQ(BuildSaveSlotList("SLUS-20946", 0x1234ABCD), 10u);
    const auto& e = S().save_state_entries;
    // Slots count from 1 while entries count from 0, so the state made in slot 4 is e[3].
    for (s32 i = 0; i < 10; ++i) EXPECT_EQ(e[i].slot, i + 1);
    // Dear ImGui hides the text from "##" on but still hashes it into the widget's ID.
    EXPECT_EQ(e[0].title, "Save Slot 1##game_slot_1");
    EXPECT_EQ(e[0].summary, "No save present in this slot.");
    EXPECT_TRUE(e[0].path.empty());
    EXPECT_EQ(e[3].title, "Save Slot 4##game_slot_4");
    // rfind with position 0 is a prefix test; the rest of the summary is not compared.
    EXPECT_EQ(e[3].summary.rfind("Saved ", 0), 0u);
    ASSERT_NE(e[3].preview, nullptr);
    EXPECT_EQ(e[3].preview->GetWidth(), 64);
    EXPECT_EQ(e[3].preview->GetHeight(), 48);
    // An empty serial names no file: ten empty slots.
    EXPECT_EQ(BuildSaveSlotList("", 0), 10u);
    // This entry had a path in the previous build, so an empty one shows that the list was
    // replaced.
    EXPECT_TRUE(S().save_state_entries[3].path.empty());
}

TEST_F(SaveSlots, LoadingListsSlotsWithFilesAndTheirBackups) {
    if (!have_shot) GTEST_SKIP() << "ImageMagick is not installed";
    make_state("SLUS-20946", 0x1234ABCD, 3, false);
    make_state("SLUS-20946", 0x1234ABCD, 3, true);
    make_state("SLUS-20946", 0x1234ABCD, 7, true);
    S().save_state_selector_loading = true;
    // Three files give three entries, by ascending slot with a main state ahead of its backup: 3,
    // backup 3, backup 7.
    ASSERT_EQ(BuildSaveSlotList("SLUS-20946", 0x1234ABCD), 3u);
    const auto& e = S().save_state_entries;
    EXPECT_EQ(e[0].title, "Save Slot 3##game_slot_3");
    // Main and backup share the suffix, but the visible part differs and is hashed too, so their
    // IDs stay distinct.
    EXPECT_EQ(e[1].title, "Backup Save Slot 3##game_slot_3");
    EXPECT_EQ(e[1].path.substr(e[1].path.size() - 7), ".backup");
    // A backup whose main slot is missing is still listed.
    EXPECT_EQ(e[2].title, "Backup Save Slot 7##game_slot_7");
    for (const auto& entry : e) EXPECT_NE(entry.preview, nullptr);
    // Rebuilding hands the old previews to the release queue rather than freeing them in the frame.
    const size_t queued = S().texture_release_queue.size();
    // All three entries held a preview, so the queue grows by exactly three.
    BuildSaveSlotList("SLUS-20946", 0x1234ABCD);
    EXPECT_EQ(S().texture_release_queue.size(), queued + 3);
}

TEST_F(SaveSlots, NoStatesGiveTheToastAndNoPage) {
    // OpenSaveSlotPage receives only the mode; the game comes from these two fields.
    S().current_game_serial = "SLUS-20946";
    S().current_game_crc = 0x1234ABCD;
    EXPECT_FALSE(OpenSaveSlotPage(true));
    EXPECT_FALSE(S().save_state_selector_open);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "No save states found.");
    EXPECT_EQ(ImGuiFullscreen::GetToast().duration, 5.0f);
    // The same empty folder is no obstacle when saving, because empty slots are listed as well.
    EXPECT_TRUE(OpenSaveSlotPage(false));
    EXPECT_EQ(S().save_state_entries.size(), 10u);
}

TEST_F(SaveSlots, DeletingTheOnlyLoadStateClosesThePage) {
    if (!have_shot) GTEST_SKIP() << "ImageMagick is not installed";
    make_state("SLUS-20946", 0x1234ABCD, 2, false);
    S().current_game_serial = "SLUS-20946";
    S().current_game_crc = 0x1234ABCD;
    ASSERT_TRUE(OpenSaveSlotPage(true));
    ASSERT_EQ(S().save_state_entries.size(), 1u);
    // A copy, because the entry is gone from the list by the time the file is checked.
    const std::string path = S().save_state_entries[0].path;
    // True reports that the page closed: the last loadable entry went, leaving nothing to list.
    EXPECT_TRUE(DeleteSaveStateEntry(0, true));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(S().save_state_selector_open);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Save Slot 2 deleted.");
}

TEST_F(SaveSlots, DeletingInTheSavePageLeavesAnEmptySlot) {
    if (!have_shot) GTEST_SKIP() << "ImageMagick is not installed";
    make_state("SLUS-20946", 0x1234ABCD, 5, false);
    S().current_game_serial = "SLUS-20946";
    S().current_game_crc = 0x1234ABCD;
    ASSERT_TRUE(OpenSaveSlotPage(false));
    // Index 4 is slot 5. False means that the page stays open, not that the deletion failed; the
    // checks below find the slot emptied.
    EXPECT_FALSE(DeleteSaveStateEntry(4, false));
    ASSERT_EQ(S().save_state_entries.size(), 10u);
    EXPECT_EQ(S().save_state_entries[4].summary, "No save present in this slot.");
    EXPECT_TRUE(S().save_state_entries[4].path.empty());
    // The empty slot now reports that it has nothing to delete.
    EXPECT_FALSE(DeleteSaveStateEntry(4, false));
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Save Slot 5 does not exist.");
    EXPECT_TRUE(S().save_state_selector_open);
}

TEST_F(SaveSlots, AResumeStateIsOfferedForAGameListEntry) {
    if (!have_shot) GTEST_SKIP() << "ImageMagick is not installed";
    GameList::Entry entry;
    entry.path = (dir / "game.iso").string();
    entry.serial = "SLES-12345";
    entry.crc = 0xCAFEF00D;
    // With no resume file yet, nothing is offered and the selector stays shut.
    EXPECT_FALSE(OfferResumeState(entry));
    EXPECT_FALSE(S().save_state_selector_open);
    make_state("SLES-12345", 0xCAFEF00D, -1, false);
    // The name carries the CRC as upper-case hexadecimal, and "resume" takes the place of a slot
    // number.
    EXPECT_TRUE(fs::exists(fs::path(EmuFolders::Savestates) / "SLES-12345 (CAFEF00D).resume.qstate"));
    ASSERT_TRUE(OfferResumeState(entry));
    EXPECT_TRUE(S().save_state_selector_open);
    EXPECT_TRUE(S().save_state_selector_resuming);
    // The offer concerns a list entry, not the current game, so the selector keeps that entry's
    // path.
    EXPECT_EQ(S().save_state_selector_game_path, entry.path);
    ASSERT_EQ(S().save_state_entries.size(), 1u);
    EXPECT_EQ(S().save_state_entries[0].slot, -1);
}

TEST(StateErrorTitles, BackupLoadsAreNamedAsBackups) {
    EXPECT_EQ(StateLoadErrorTitle(3, true), "Failed to Load State From Backup Slot 3");
    EXPECT_EQ(StateLoadErrorTitle(3, false), "Failed to Load State From Slot 3");
    // Without a slot number the title drops the whole slot phrase.
    EXPECT_EQ(StateLoadErrorTitle(std::nullopt, false), "Failed to Load State");
    EXPECT_EQ(StateSaveErrorTitle(9), "Failed to Save State To Slot 9");
    EXPECT_EQ(StateSaveErrorTitle(std::nullopt), "Failed to Save State");
}

} // namespace
