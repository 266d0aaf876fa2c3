/*
 * Drives the disc browser over a small real folder tree, both through its holder and directly.
 * Commands and clicks go to the holder, which passes them to the open browser and, on a pick,
 * closes it and hands the path to the SetupModel for checking. Tests read the result from a fresh
 * view, from the model's path or from its queued requests. Results of a system file dialog take
 * another way in, matched by serial number so that a late one is ignored.
 */
#include "setup/browser/disc_browser.h"

#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace qor_setup {
namespace {
namespace fs = std::filesystem;

// An ISO-like file: "CD001" at the primary volume descriptor and a declared size in sectors.
std::string iso_bytes(size_t size, uint32_t declared_sectors) {
    // The size must reach past the declared sector count, which ends at byte 32852; smaller values
    // would make the writes below run outside the string.
    std::string bytes(size, '\0');
    bytes.replace(32769, 5, "CD001");
    // The sector count is stored lowest byte first, at offset 80 of the descriptor that starts at
    // 32768.
    for (int i = 0; i < 4; ++i) bytes[32768 + 80 + i] = char(declared_sectors >> (8 * i));
    return bytes;
}

std::vector<std::string> names(const BrowserView& v) {
    std::vector<std::string> out;
    for (const BrowserViewRow& r : v.rows) out.push_back(r.name);
    return out;
}

// Each test starts with the browser open on its list of places, the test's root being the first.
// The temporary folder is declared first, so it is destroyed after the browser.
class DiscBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path() / "discs";
        fs::create_directories(root / "z");
        // Created out of order, and with names differing only in case, so that the listing has to
        // sort them itself.
        for (const char* name : {"b", "A", "a"}) qor_test::write_file(root / name, std::string(100, 'x'));
        qor_test::write_file(root / "game" / "SYSTEM.CNF", "BOOT2 = cdrom0:\\QRVX_318.04;1\r\n");
        // 1000 sectors of 2048 bytes declare 2048000 bytes, but the file has 40000, so it counts
        // as incomplete. The next one declares 17 sectors, exactly its 34816 bytes.
        qor_test::write_file(root / "short.iso", iso_bytes(40000, 1000));
        qor_test::write_file(root / "whole.iso", iso_bytes(34816, 17));
        // A link back to an ancestor would let a user descend without end, so the browser has to
        // notice it.
        fs::create_directory_symlink(root, root / "z" / "back-to-top");
        browser.close_browser();
        browser.set_places({root});
        browser.open_browser();
    }
    void TearDown() override { browser.close_browser(); }

    qor_test::TempDir dir{"qor-browser"};
    fs::path root;
    DiscBrowserHolder browser;
    SetupModel model;
};

TEST_F(DiscBrowserTest, PlacesThenAFolderInOrderWithKinds) {
    BrowserView v = browser.browser()->view();
    EXPECT_EQ(v.title, "Places");
    EXPECT_EQ(names(v), (std::vector<std::string>{root.string(), "/"}));
    // The cursor starts on the first row, so activating it enters the root.
    browser.take_command(model, kNavActivate, false);
    v = browser.browser()->view();
    EXPECT_EQ(v.title, root.string());
    // Folders come before files, and each group is in name order.
    EXPECT_EQ(names(v), (std::vector<std::string>{"game", "z", "A", "a", "b", "short.iso", "whole.iso"}));
    const std::vector<std::string> described = {"Game folder", "", "Too small", "Too small", "Too small",
                                                "Incomplete disc image", "Disc image"};
    for (size_t i = 0; i < described.size(); ++i) EXPECT_EQ(v.rows[i].description, described[i]) << v.rows[i].name;
    EXPECT_TRUE(v.rows[0].selected);
    EXPECT_TRUE(v.rows[1].is_folder);
}

TEST_F(DiscBrowserTest, GoingDownAndUp) {
    browser.take_command(model, kNavActivate, false); // into the place
    // From "game", the first row, to "z", the second.
    browser.take_command(model, kNavDown, false);
    browser.take_command(model, kNavActivate, false); // into z
    BrowserView v = browser.browser()->view();
    EXPECT_EQ(v.title, (root / "z").string());
    ASSERT_EQ(v.rows.size(), 1u);
    EXPECT_FALSE(v.rows[0].enabled); // a link to a parent
    // Activating a disabled row leaves the browser where it is.
    browser.take_command(model, kNavActivate, false);
    EXPECT_EQ(browser.browser()->view().title, (root / "z").string());
    browser.take_command(model, kNavBack, false); // to the parent
    EXPECT_EQ(browser.browser()->view().title, root.string());
    browser.take_command(model, kNavBack, false); // a place goes back to the places
    EXPECT_EQ(browser.browser()->view().title, "Places");
    browser.take_command(model, kNavBack, false);
    EXPECT_FALSE(browser.open());
    // A closed browser reports the command as not taken, leaving it to the caller.
    EXPECT_FALSE(browser.take_command(model, kNavDown, false));
}

TEST_F(DiscBrowserTest, PickingAGameFolderOrAFileChecksIt) {
    browser.take_command(model, kNavActivate, false);
    browser.take_command(model, kNavActivate, false); // the game folder is picked, not opened
    EXPECT_FALSE(browser.open());
    EXPECT_EQ(model.screen, kScreenChecking);
    EXPECT_EQ(model.image_path, (root / "game").string());

    // A new model, so the queue checked below holds nothing from the first pick.
    SetupModel other;
    browser.open_browser();
    browser.take_command(other, kNavActivate, false);
    // Six steps from row 0 reach row 6, "whole.iso", the last in the listing.
    for (int i = 0; i < 6; ++i) browser.take_command(other, kNavDown, false);
    browser.take_command(other, kNavActivate, false);
    EXPECT_EQ(other.image_path, (root / "whole.iso").string());
    const std::vector<ActionRequest> q = other.take_requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, kActionCheckImage);
}

TEST_F(DiscBrowserTest, EmptyUnreadableAndOddNames) {
    fs::create_directory(root / "empty");
    // Lists the folder directly, without walking there through the rows.
    browser.browser()->list_folder(root / "empty");
    EXPECT_EQ(browser.browser()->view().message, "This folder is empty.");
    browser.browser()->list_folder(root / "missing");
    EXPECT_EQ(browser.browser()->view().message, "This folder can't be read.");
    // Root reads a folder whatever its permissions, so this case can only be tried as another
    // user.
    if (geteuid() != 0) {
        fs::create_directory(root / "locked");
        fs::permissions(root / "locked", fs::perms::none);
        browser.browser()->list_folder(root / "locked");
        EXPECT_EQ(browser.browser()->view().message, "This folder can't be read.");
        // Gives the rights back so that the folder can be removed with the rest of the tree.
        fs::permissions(root / "locked", fs::perms::owner_all);
    }
    // 0xFF is never valid in UTF-8 and 0x01 is a control character. Each is shown as one U+FFFD,
    // the bytes EF BF BD, while the name on disk stays as it is.
    qor_test::write_file(root / "empty" / "bad\xFF\x01name", "x");
    browser.browser()->list_folder(root / "empty");
    const BrowserView v = browser.browser()->view();
    ASSERT_EQ(v.rows.size(), 1u);
    EXPECT_EQ(v.rows[0].name, "bad\xEF\xBF\xBD\xEF\xBF\xBDname");
    // A folder with rows must clear the message left by the previous listing.
    EXPECT_EQ(v.message, "");
}

TEST_F(DiscBrowserTest, ThousandsOfEntriesScrollByPage) {
    fs::create_directory(root / "many");
    // Starting at 10000 keeps the numbers at five digits, so name order equals number order.
    for (int i = 0; i < 3000; ++i) qor_test::write_file(root / "many" / ("f" + std::to_string(10000 + i)), "");
    DiscBrowser& b = *browser.browser();
    b.list_folder(root / "many");
    b.page = 10;
    // The cursor ends at 25 and has to be the last of ten visible rows, so the scroll becomes 25 -
    // 10 + 1 = 16 and the view covers entries 16 to 25.
    for (int i = 0; i < 25; ++i) b.apply(kNavDown);
    const BrowserView v = b.view();
    ASSERT_EQ(v.rows.size(), 10u);
    EXPECT_EQ(b.scroll, 16u);
    EXPECT_EQ(v.rows.back().name, "f10025");
    EXPECT_TRUE(v.rows.back().selected);
    EXPECT_LE(b.kind_cache.size(), 10u); // kinds only of what is shown
    // A clicked row counts from the top of the visible page: 16 + 3 = 19.
    browser.click_row(model, 3, false);
    EXPECT_EQ(b.cursor, 19u);
}

TEST_F(DiscBrowserTest, OnlyTheNewestDialogResultCounts) {
    uint64_t started = 0;
    // The holder takes this request itself and passes the opener a serial, which the dialog's
    // result must carry back. It leaves other requests, such as play, alone.
    EXPECT_TRUE(browser.handle_request(kActionChooseDisc, [&](uint64_t serial) { started = serial; }));
    EXPECT_FALSE(browser.handle_request(kActionPlay, [](uint64_t) {}));
    // A serial other than the newest belongs to a superseded dialog, so its result is dropped on
    // delivery.
    browser.deliver_dialog_result({false, "/old.iso", started - 1});
    EXPECT_FALSE(browser.take_dialog_result());
    browser.deliver_dialog_result({false, (root / "a").string(), started});
    // The drop also discards the dialog result already waiting, which would otherwise replace the
    // newer choice.
    browser.drop_file(model, (root / "b").string()); // a drop after the dialog wins
    EXPECT_FALSE(browser.take_dialog_result());
    EXPECT_EQ(model.image_path, (root / "b").string());

    SetupModel fallback;
    browser.handle_request(kActionChooseDisc, [&](uint64_t serial) { started = serial; });
    // A true first field reports that the dialog failed. Applying such a result asks for the
    // built-in browser instead of setting a path.
    browser.deliver_dialog_result({true, "", started});
    const std::optional<DialogResult> r = browser.take_dialog_result();
    ASSERT_TRUE(r);
    browser.apply_dialog_result(fallback, *r);
    const std::vector<ActionRequest> q = fallback.take_requests();
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0].kind, kActionBrowseDiscs);
    browser.apply_dialog_result(fallback, *r); // only once
    EXPECT_TRUE(fallback.take_requests().empty());
}

TEST_F(DiscBrowserTest, PathsUnderTheDisplayHomeReadFromTilde) {
    browser.set_display_home(dir.path());
    // Opening again rebuilds the list of places, so that it uses the new display home.
    browser.open_browser();
    EXPECT_EQ(names(browser.browser()->view()), (std::vector<std::string>{"~/discs", "/"}));
    browser.take_command(model, kNavActivate, false);
    EXPECT_EQ(browser.browser()->view().title, "~/discs");
}

TEST_F(DiscBrowserTest, AControlCharacterMarksOnlyItselfInNamesTitlesAndPlaces) {
    // The literal is split because a hex escape takes every hex digit after it: "\x01dir" would
    // read the "d" as part of the number.
    const std::string odd = "ctl\x01" "dir\ttab";
    const std::string shown = "ctl\xEF\xBF\xBD" "dir\xEF\xBF\xBDtab";
    fs::create_directory(root / odd);
    browser.set_places({root / odd});
    browser.open_browser();
    EXPECT_EQ(names(browser.browser()->view())[0], (root / shown).string());
    browser.take_command(model, kNavActivate, false);
    EXPECT_EQ(browser.browser()->view().title, (root / shown).string());
    browser.browser()->list_folder(root);
    // The folder is searched for, not expected at a fixed row, as the fixture's own entries are
    // listed with it.
    const std::vector<std::string> listed = names(browser.browser()->view());
    EXPECT_NE(std::find(listed.begin(), listed.end(), shown), listed.end());
}

TEST_F(DiscBrowserTest, AFileHandedToTheBrowserIsPickedAsAFile) {
    // A place may be a file as well as a folder; it is then described and picked like a file in a
    // listing. The second row is the added "/".
    browser.set_places({root / "whole.iso"});
    browser.open_browser();
    const BrowserView v = browser.browser()->view();
    ASSERT_EQ(v.rows.size(), 2u);
    EXPECT_FALSE(v.rows[0].is_folder);
    EXPECT_EQ(v.rows[0].description, "Disc image");
    browser.take_command(model, kNavActivate, false);
    EXPECT_FALSE(browser.open());
    EXPECT_EQ(model.image_path, (root / "whole.iso").string());
}

// Paths the system's file calls refuse (4096 bytes and more) are neither listed, opened nor picked: a folder
// there would otherwise count as a file, since its status cannot be read.
TEST_F(DiscBrowserTest, PathsOfTheSystemsLimitAndLongerAreRefused) {
    // Each step adds 151 bytes, so the folder's length ends between kLongestPathBytes - 200 and
    // kLongestPathBytes - 50. The folder itself can be listed, while a separator and a 255-byte
    // name take any child past the limit.
    fs::path deep = root;
    while (deep.native().size() < kLongestPathBytes - 200) deep /= std::string(150, 'd');
    fs::create_directories(deep);
    const std::string long_name(255, 'n'), long_file = std::string(251, 'f') + ".iso";
    ASSERT_GE(deep.native().size() + 1 + long_file.size(), kLongestPathBytes);
    // Made, and taken away, from inside the deep folder, where the whole path need not fit in one call.
    const fs::path before = fs::current_path();
    fs::current_path(deep);
    fs::create_directory(long_name);
    qor_test::write_file(fs::path(long_name) / "SYSTEM.CNF", "BOOT2 = cdrom0:\\QRVX_318.04;1\r\n");
    qor_test::write_file(long_file, iso_bytes(34816, 17));
    fs::current_path(before);
    // Its destructor runs even when an assertion leaves the test early, and before the fixture
    // deletes the tree. The error_code overloads keep it from throwing, and the working directory
    // is put back last.
    struct Remove {
        fs::path deep, before;
        std::string folder, file;
        ~Remove() {
            std::error_code ec;
            fs::current_path(deep, ec);
            fs::remove_all(folder, ec);
            fs::remove(file, ec);
            fs::current_path(before, ec);
        }
    } remove{deep, before, long_name, long_file};

    DiscBrowser& b = *browser.browser();
    b.list_folder(deep);
    BrowserView v = b.view();
    ASSERT_EQ(v.rows.size(), 2u);
    // Setting the cursor by hand tries each disabled row: activation must neither pick it nor
    // enter it.
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(v.rows[i].enabled) << i;
        b.cursor = i;
        b.apply(kNavActivate);
        EXPECT_FALSE(b.picked) << i;
        EXPECT_EQ(b.folder, deep) << i;
    }
    // Called directly, the listing moves to the folder but reports it as unreadable, not as empty.
    b.list_folder(deep / long_name);
    EXPECT_EQ(b.view().message, kFolderUnreadable);
    EXPECT_EQ(b.folder, deep / long_name);
}

TEST(DiscBrowserPlaces, RootAddedOnce) {
    // The file system root is appended only where the given places lack it.
    EXPECT_EQ(browser_places({"/a", "/b"}), (std::vector<fs::path>{"/a", "/b", "/"}));
    EXPECT_EQ(browser_places({"/"}), (std::vector<fs::path>{"/"}));
    EXPECT_STREQ(kind_description(21), "Unknown file");
    EXPECT_STREQ(kind_description(13), "Patch file");
}

} // namespace
} // namespace qor_setup
