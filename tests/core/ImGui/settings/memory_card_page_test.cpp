// The memory card page over a private card folder: cards made through the page's three dialogs and checked
// byte for byte, the refusals with their toasts, the card choice in both modes, swap and eject.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/settings_pages.h"

#include "common/EmuFolders.h"
#include "tests/support/command.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace settings_test;
namespace fs = std::filesystem;

// Runs the memory card page against a folder of its own, so the cards a test finds there are those
// it made. Cards are created through the real dialog chain, and the results are read from the
// folder, the settings files and the toast.
class MemoryCardPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        EmuFolders::MemoryCards = (dir_ / "memcards").string();
        fs::create_directories(EmuFolders::MemoryCards);
        // The toast outlives a test, so it is blanked to keep a message from an earlier one from
        // being read here.
        ImGuiFullscreen::ShowToast("", "", 0.0f);
    }

    static void draw() { FullscreenUI::DrawMemoryCardSettingsPage(); }

    // Name, then the type's index, then (for file cards) the compression answer.
    void create(const std::string& name, s32 type, s32 compression = 0) {
        // The chain is name, type, then compression, and each answer opens the next dialog. A name
        // the page refuses opens no type dialog, so the helper stops there and leaves the toast
        // for the caller to check.
        ASSERT_TRUE(press("Create Memory Card", draw));
        ASSERT_TRUE(ImGuiFullscreen::IsInputDialogOpen());
        ImGuiFullscreen::SubmitInputStringDialog(name);
        if (!ImGuiFullscreen::IsChoiceDialogOpen()) return; // refused by name
        ImGuiFullscreen::ChooseFromChoiceDialog(type);
        // Types 0 to 4 are single files and are asked about compression; type 5 is a folder card,
        // which is created without that question.
        if (type < 5) {
            ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
            ASSERT_EQ(ImGuiFullscreen::GetChoiceDialogOptions().size(), 2u);
            ImGuiFullscreen::ChooseFromChoiceDialog(compression);
        }
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    }

    std::string toast() const { return ImGuiFullscreen::GetToast().message; }
    fs::path card(const std::string& name) const { return fs::path(EmuFolders::MemoryCards) / name; }

    std::vector<std::string> choice_texts() const {
        std::vector<std::string> out;
        for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions())
            out.push_back(text + (checked ? " [x]" : ""));
        return out;
    }
};

TEST_F(MemoryCardPage, AnEightMegabyteCardIsErasedFlashOfItsFullSize) {
    create("my.card", 0);
    // The dot is dropped from the typed name: "my.card" becomes "mycard", in the message as well
    // as in the file name.
    EXPECT_EQ(toast(), "Memory Card 'mycard' created.");
    ASSERT_TRUE(fs::is_regular_file(card("mycard.ps2")));
    // 0x840000 is 8650752, the same count that head produces below. tr turns its zero bytes into
    // 0xFF, and cmp succeeds only if content and length both match.
    EXPECT_EQ(fs::file_size(card("mycard.ps2")), 0x840000u);
    EXPECT_TRUE(qor_test::run("head -c 8650752 /dev/zero | tr '\\0' '\\377' | cmp -s - " +
                              qor_test::quoted(card("mycard.ps2"))));
    // No slot takes the new card.
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), std::nullopt);
}

TEST_F(MemoryCardPage, CardKindsLandUnderTheirFileNames) {
    struct Case {
        const char* typed;
        s32 type;
        const char* file;
        uintmax_t size; // 0: a folder
    };
    // The type index decides both extension and size: 4 gives a .mcr file of 0x20000 bytes, 3 a
    // .ps2 file eight times as large as the 0x840000 bytes of type 0, and 5 a directory that bears
    // the .ps2 ending.
    const Case cases[] = {
        {"old", 4, "old.mcr", 0x20000},
        {"Test", 5, "Test.ps2", 0},
        {"big", 3, "big.ps2", 0x4200000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Compression answer 1 is passed for every case, but create() drops it for the folder
        // card, where no such dialog opens.
        create(c.typed, c.type, 1);
        EXPECT_EQ(toast(), std::string("Memory Card '") + c.typed + "' created.");
        if (c.size == 0) {
            EXPECT_TRUE(fs::is_directory(card(c.file)));
            // The superblock file tells a formatted folder card from a bare directory.
            EXPECT_TRUE(fs::exists(card(c.file) / "_zamrix_superblock"));
        } else {
            ASSERT_TRUE(fs::is_regular_file(card(c.file)));
            EXPECT_EQ(fs::file_size(card(c.file)), c.size);
        }
    }
}

TEST_F(MemoryCardPage, BadNamesAndTakenNamesAreRefusedWithTheirMessages) {
    // With its dots dropped nothing is left of this name, so the message speaks of an empty name
    // and not of invalid characters.
    create("...", 0);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(toast(), "Memory card name cannot be empty.");

    create("a:b", 0);
    EXPECT_EQ(
        toast(),
        "Failed to create the Memory Card, because the name 'a:b' contains one or more invalid characters.");
    EXPECT_FALSE(fs::exists(card("a:b.ps2")));

    // The existing file has 0x20000 bytes, a size that a new card of type 0 would not have. If the
    // size is unchanged after the refusal, the card was not overwritten.
    std::ofstream(card("taken.ps2")) << std::string(0x20000, '\xff');
    create("taken", 0);
    EXPECT_EQ(toast(),
              "Failed to create the Memory Card, because another card with the name 'taken' already exists.");
    EXPECT_EQ(fs::file_size(card("taken.ps2")), 0x20000u);

    // An empty answer is no name at all: nothing opens and nothing is said.
    ImGuiFullscreen::ShowToast("", "", 0.0f);
    ASSERT_TRUE(press("Create Memory Card", draw));
    // An empty answer differs from "...": it counts as backing out, so it gets no message, which
    // is why the toast was blanked first.
    ImGuiFullscreen::SubmitInputStringDialog("");
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(toast(), "");
}

TEST_F(MemoryCardPage, DismissedTypeOrCompressionDialogsCreateNothing) {
    ASSERT_TRUE(press("Create Memory Card", draw));
    ImGuiFullscreen::SubmitInputStringDialog("kept");
    // Index -1 stands for a dialog left without choosing an option. The folder has to be empty at
    // the end, so no file may be made before the last question is answered.
    ImGuiFullscreen::ChooseFromChoiceDialog(-1);
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    ImGuiFullscreen::ChooseFromChoiceDialog(-1);
    EXPECT_TRUE(fs::is_empty(EmuFolders::MemoryCards));
}

TEST_F(MemoryCardPage, GlobalDefaultsShowSwapAndEject) {
    page_frame(draw);
    const std::vector<std::string> headings = labels(RowKind::Heading);
    EXPECT_EQ(headings, (std::vector<std::string>{"Settings and Operations", "Slot 1", "Slot 2"}));
    ASSERT_NE(row("Card Name"), nullptr);
    std::vector<std::string> names;
    // Card Name appears once per slot, so the loop gathers both values, in page order, and marks a
    // greyed row with "(off)".
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == "Card Name") names.push_back(r.value + (r.enabled ? "" : " (off)"));
    EXPECT_EQ(names, (std::vector<std::string>{"Mcd001.ps2", "Mcd002.ps2"}));

    // Neither slot has a name in the file yet. The swap works on the default names the rows show
    // and writes both keys, so slot 1 gets "Mcd002.ps2" and slot 2 "Mcd001.ps2".
    ASSERT_TRUE(press("Swap Memory Cards", draw));
    EXPECT_EQ(toast(), "Swapped Slot 1 and Slot 2 memory cards.");
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), "Mcd002.ps2");
    EXPECT_EQ(on_disk("MemoryCards", "Slot2_Filename"), "Mcd001.ps2");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);

    ASSERT_TRUE(press("Eject Card", draw)); // slot 1's, the first of that label
    // Ejecting stores an empty name instead of deleting the key; a deleted key would bring the
    // default card back.
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), "");
    // The earlier swap raised the flag, so it is lowered to show that the refused one below
    // changes nothing.
    FullscreenUI::S().settings_changed = false;
    ASSERT_TRUE(press("Swap Memory Cards", draw));
    EXPECT_EQ(toast(), "Both slots must have a card selected to swap.");
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), "");
    EXPECT_EQ(on_disk("MemoryCards", "Slot2_Filename"), "Mcd001.ps2");
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(MemoryCardPage, TurningASlotOffGreysItsRowsInTheSameFrame) {
    // press() draws the frame in which the switch flips, and the recorder still holds that frame's
    // rows, so the greying is checked without another draw.
    ASSERT_TRUE(press("Memory Card Enabled", draw));
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Enable"), "false");
    std::vector<bool> enabled;
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == "Card Name" || StripIcon(r.title) == "Eject Card")
            enabled.push_back(r.enabled);
    // Page order is slot 1's Card Name and Eject Card, then slot 2's; only the first pair may be
    // off.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true}));
}

TEST_F(MemoryCardPage, TheCardChoiceListsTheFolderAndStoresTheChosenName) {
    create("alpha", 0);
    create("beta", 5);
    create("gamma", 4);
    ASSERT_TRUE(press("Card Name", draw));
    // The current card heads the list although no such file was made in the folder. The others
    // follow with the kind found on disk, so index 3 is "gamma.mcr".
    EXPECT_EQ(choice_texts(), (std::vector<std::string>{"Mcd001.ps2 (Current) [x]", "alpha.ps2 (PS2 (8MB))",
                                                        "beta.ps2 (Folder)", "gamma.mcr (PS1)"}));
    ImGuiFullscreen::ChooseFromChoiceDialog(3);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), "gamma.mcr");
    page_frame(draw);
    EXPECT_EQ(row("Card Name")->value, "gamma.mcr");
}

TEST_F(MemoryCardPage, PerGameTheGlobalCardIsTheFirstChoiceAndDeletesTheKey) {
    create("alpha", 0);
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    page_frame(draw);
    EXPECT_EQ(row("Card Name")->value, "Use Global Setting");
    ASSERT_TRUE(press("Card Name", draw));
    const std::vector<std::string> texts = choice_texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), "Use Global Setting [x]");
    // While the game uses the global setting, no card may be marked as current; the check mark
    // belongs to the first option alone.
    for (const std::string& t : texts)
        EXPECT_EQ(t.find("(Current)"), std::string::npos) << t;
    // The index is searched for rather than fixed, so that the position of the card in the list
    // does not matter.
    const auto at = std::find(texts.begin(), texts.end(), "alpha.ps2 (PS2 (8MB))");
    ASSERT_NE(at, texts.end());
    ImGuiFullscreen::ChooseFromChoiceDialog(static_cast<s32>(at - texts.begin()));
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename", true), "alpha.ps2");
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    // The choice went to the game's file, so the global file must still have no key.
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), std::nullopt);

    ASSERT_TRUE(press("Card Name", draw));
    EXPECT_EQ(choice_texts().at(1), "alpha.ps2 (Current) [x]");
    // Index 0 is "Use Global Setting". It removes the key from the game's settings, which lets the
    // global card show through again, rather than copying the global name into it.
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    EXPECT_FALSE(game->ContainsValue("MemoryCards", "Slot1_Filename"));
}

TEST_F(MemoryCardPage, PerGameTheGameEnableKeyWinsOverTheGlobalOne) {
    // The game's file has no Slot2_Enable at first, so the global false applies to slot 2, while
    // slot 1 is on without a key in either place. Setting the game's own key to true then turns
    // slot 2 back on.
    base().SetBoolValue("MemoryCards", "Slot2_Enable", false);
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    page_frame(draw);
    std::vector<bool> enabled;
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == "Eject Card") enabled.push_back(r.enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, false}));
    game->SetBoolValue("MemoryCards", "Slot2_Enable", true);
    page_frame(draw);
    enabled.clear();
    for (const RowRecord& r : recorder_.rows)
        if (StripIcon(r.title) == "Eject Card") enabled.push_back(r.enabled);
    EXPECT_EQ(enabled, (std::vector<bool>{true, true}));
}

TEST_F(MemoryCardPage, AChoiceAnsweredAfterTheGameStoreClosedIsDropped) {
    create("alpha", 0);
    open_game_store("SLUS-20062_000000AB.ini");
    ASSERT_TRUE(press("Card Name", draw));
    // The dialog is still open when the store behind it goes away. Its answer must not land in the
    // global settings instead, so the choice of a card leaves no key there.
    close_game_store();
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_EQ(on_disk("MemoryCards", "Slot1_Filename"), std::nullopt);
}

} // namespace
