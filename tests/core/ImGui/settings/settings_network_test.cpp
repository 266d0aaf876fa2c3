// The Network & HDD page on real INI files: the back ends and host adapters it offers (in a private network
// namespace with a TAP device, compared with tcpdump and ip), the rows the back end and DHCP leave to the
// user, and hard-disk images listed from and made in the data root folder by the real image writer.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/FullscreenUI/FullscreenUIHddCreate.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/hdd_image_selection.h"
#include "core/ImGui/settings/network_adapter_cache.h"
#include "core/ImGui/settings/settings_pages.h"
#include "tests/core/FullscreenUI/fullscreen_ui_gs_thread.h"
#include "tests/core/FullscreenUI/hdd_creations.h"
#include "tests/support/command.h"

#include "common/EmuFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace settings_test;

// The initializer runs before main(), which registers the environment ahead of the tests.
// GoogleTest owns and deletes the object, so the pointer must not be deleted here.
const auto* const g_gs = ::testing::AddGlobalTestEnvironment(new fullscreen_ui_test::GsThreadEnvironment);

// The rows checked as one group: all enabled when DHCP is intercepted and the automatic mask and
// gateway are off, all disabled once "Sockets" is chosen and interception is off.
const std::vector<std::string> kDhcpRows = {"Intercept DHCP", "Address",         "Auto Subnet Mask",
                                             "Subnet Mask",    "Auto Gateway",    "Gateway Address"};

// Copies the texts in dialog order and drops the ticks. Being copies, they stay usable after a
// choice has closed the dialog.
std::vector<std::string> option_texts() {
    std::vector<std::string> out;
    for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions()) out.push_back(text);
    return out;
}

using fullscreen_ui_test::wait_for_no_creations;

// Compares the space a file takes with its length; st_blocks counts units of 512 bytes. A full 40
// GB image would need 42949672960 / 512 = 83886080 of them, and fewer means holes. A file that
// can't be examined counts as not sparse.
bool is_sparse(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && static_cast<u64>(st.st_blocks) * 512 < static_cast<u64>(st.st_size);
}

// Draws the network and disk page and works its rows and dialogs as a user would. The page takes
// no store as argument, so whether a game's store is open decides where its rows read and write.
class NetworkPage : public SettingsPageTest {
protected:
    void draw() { page_frame([] { FullscreenUI::DrawNetworkHDDSettingsPage(); }); }
    bool press_row(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawNetworkHDDSettingsPage(); });
    }
    // Chooses the option of that text in the open choice dialog.
    bool choose(std::string_view text) {
        // The text must match in full, and its position is the index the dialog expects. Without a
        // match nothing is chosen and the dialog stays open, so callers assert on the result.
        const auto options = option_texts();
        const auto it = std::find(options.begin(), options.end(), text);
        if (it == options.end()) return false;
        ImGuiFullscreen::ChooseFromChoiceDialog(static_cast<s32>(it - options.begin()));
        return true;
    }
    // A choice dialog dismissed as the pad's cancel button dismisses it.
    void dismiss_choice() {
        // The dialog has to be drawn while the button is down to notice it. The release and an
        // empty frame follow, so the button is not still held when the next row is pressed.
        ImGuiKeys::AddKeyAnalogEvent(ImGuiKeys::GamepadFaceRight, true, 1.0f);
        frame([] { ImGuiFullscreen::DrawChoiceDialog(); });
        ImGuiKeys::AddKeyAnalogEvent(ImGuiKeys::GamepadFaceRight, false, 0.0f);
        frame([] {});
    }
    // With no back end given, EthApi stays out of the file. Tests rely on that to see the default
    // and to prove that nothing was written.
    void enable_network(const char* api = nullptr) {
        base().SetBoolValue("DEV9/Eth", "EthEnable", true);
        if (api) base().SetStringValue("DEV9/Eth", "EthApi", api);
    }
    void enable_hdd() { base().SetBoolValue("DEV9/Hdd", "HddEnable", true); }
};

TEST(NetworkAdapterCache, BackEndsListedOnceEachSortedByNameAndEmptyOnesLeftOut) {
    // The three input lists and the expected cache. names[i] and ids[i] describe the same
    // position, and position 0 is always "Unset" with an empty list.
    struct Case {
        const char* what;
        std::vector<AdapterEntry> pcap, tap, sockets;
        std::vector<std::string> names;
        std::vector<std::vector<std::string>> ids; // per cache position
    };
    // In the last case the seven capture entries shrink to "e" and "w" for each mode: "eth0 again"
    // repeats the identifier "e", and "stray" has a mode that is neither 1 nor 2. Sorting goes by
    // name, so eth0's "e" comes before wlan0's "w".
    const std::vector<Case> cases = {
        {"nothing at all", {}, {}, {}, {"Unset"}, {{}}},
        {"only sockets", {}, {}, {{4, "eth0", "eth0"}, {4, "Auto", "Auto"}}, {"Unset", "Sockets"}, {{}, {"Auto", "eth0"}}},
        {"capture devices in both modes, one listed twice",
         {{2, "wlan0", "w"}, {1, "wlan0", "w"}, {2, "eth0", "e"}, {1, "eth0", "e"}, {2, "eth0 again", "e"},
          {1, "eth0 again", "e"}, {3, "stray", "s"}},
         {{3, "tap1", "tap1"}, {3, "tap0", "tap0"}},
         {},
         {"Unset", "PCAP Bridged", "PCAP Switched", "TAP"},
         {{}, {"e", "w"}, {"e", "w"}, {"tap0", "tap1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cache = FullscreenUI::BuildNetworkAdapterCache(c.pcap, c.tap, c.sockets);
        // Set even when the host offers nothing, so an empty result is not mistaken for a cache
        // that was never built.
        EXPECT_TRUE(cache.loaded);
        EXPECT_EQ(cache.names, c.names);
        // names, lists and apis run in parallel. These two checks must be fatal, because the loop
        // indexes by position.
        ASSERT_EQ(cache.lists.size(), c.ids.size());
        ASSERT_EQ(cache.apis.size(), c.ids.size());
        for (size_t i = 0; i < c.ids.size(); ++i) {
            std::vector<std::string> ids;
            for (const AdapterEntry& e : cache.lists[i]) ids.push_back(e.guid);
            EXPECT_EQ(ids, c.ids[i]) << c.names[i];
            EXPECT_EQ(FullscreenUI::FindNetApiIndex(cache, c.names[i]), i);
        }
        // Index 0 is both the place of "Unset" and the answer for an unknown name, so a wrong
        // spelling ends up at "Unset" and its empty list.
        EXPECT_EQ(FullscreenUI::FindNetApiIndex(cache, "sockets"), 0u); // names compare exactly
    }
}

TEST_F(NetworkPage, DisabledNetworkShowsUnsetAndTheCacheIsBuiltOnceWhenEnabled) {
    draw();
    ASSERT_NE(row("Ethernet Device Type"), nullptr);
    EXPECT_EQ(row("Ethernet Device Type")->value, "Unset");
    EXPECT_FALSE(row("Ethernet Device Type")->enabled);
    EXPECT_FALSE(row("Ethernet Device")->enabled);
    ASSERT_TRUE(press_row("Enable Network Adapter"));
    // Pressing the row draws frames of its own, so the cache may or may not have been built by
    // now. That is why the count is taken as a lower bound below and not expected to be 0.
    const u32 builds = FullscreenUI::NetworkAdapterCacheBuilds();
    draw();
    EXPECT_TRUE(row("Ethernet Device Type")->enabled);
    EXPECT_FALSE(row("Ethernet Device")->enabled); // still "Unset"
    EXPECT_TRUE(FullscreenUI::GetNetworkAdapterCache().loaded);
    draw();
    // The counter must not pass 1 however many frames are drawn, since listing the host's devices
    // again on each frame would be slow.
    EXPECT_LE(FullscreenUI::NetworkAdapterCacheBuilds(), 1u);
    EXPECT_GE(FullscreenUI::NetworkAdapterCacheBuilds(), builds);
}

TEST_F(NetworkPage, SocketsWritesTheFirstAdapterAndLeavesOnlyTheDnsRowsToTheUser) {
    enable_network();
    // Interception on, with the automatic mask and gateway off, opens every row of the group. The
    // group is seen enabled first, so that finding it disabled later means something.
    base().SetBoolValue("DEV9/Eth", "InterceptDHCP", true);
    base().SetBoolValue("DEV9/Eth", "AutoMask", false);
    base().SetBoolValue("DEV9/Eth", "AutoGateway", false);
    draw();
    for (const auto& r : kDhcpRows) EXPECT_TRUE(row(r)->enabled) << r;
    EXPECT_FALSE(row("DNS1 Address")->enabled); // "Auto" by default
    ASSERT_TRUE(press_row("Ethernet Device Type"));
    ASSERT_TRUE(choose("Sockets"));
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    const auto& cache = FullscreenUI::GetNetworkAdapterCache();
    const size_t sockets = FullscreenUI::FindNetApiIndex(cache, "Sockets");
    // 0 would mean that this host does not offer the back end, and the list read below would be
    // the empty one of "Unset".
    ASSERT_NE(sockets, 0u);
    EXPECT_EQ(on_disk("DEV9/Eth", "EthApi"), "Sockets");
    // Choosing a back end also stores its first adapter, so the device setting never keeps an
    // identifier belonging to another back end.
    EXPECT_EQ(on_disk("DEV9/Eth", "EthDevice"), cache.lists[sockets].front().guid);
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    base().SetBoolValue("DEV9/Eth", "InterceptDHCP", false);
    draw();
    // "Intercept DHCP" is in the group itself, so with these settings the user can't switch it
    // from the page.
    for (const auto& r : kDhcpRows) EXPECT_FALSE(row(r)->enabled) << r;
    EXPECT_TRUE(row("DNS1 Mode")->enabled);
    EXPECT_TRUE(row("DNS2 Mode")->enabled);
    EXPECT_FALSE(row("DNS1 Address")->enabled);
    // The file holds the adapter's identifier, while the row shows the name the cache has for it.
    EXPECT_EQ(row("Ethernet Device")->value, cache.lists[sockets].front().name);

    // A manual DNS mode opens its address row; the comparison is exact.
    base().SetStringValue("DEV9/Eth", "ModeDNS1", "Manual");
    base().SetStringValue("DEV9/Eth", "ModeDNS2", "manual");
    draw();
    EXPECT_TRUE(row("DNS1 Address")->enabled);
    EXPECT_FALSE(row("DNS2 Address")->enabled);

    // Back to "Unset": the device is emptied and its row disabled.
    ASSERT_TRUE(press_row("Ethernet Device Type"));
    ASSERT_TRUE(choose("Unset"));
    EXPECT_EQ(on_disk("DEV9/Eth", "EthApi"), "Unset");
    // The key stays in the file with an empty value; a removed key would read as nullopt here.
    EXPECT_EQ(on_disk("DEV9/Eth", "EthDevice"), "");
    draw();
    EXPECT_FALSE(row("Ethernet Device")->enabled);
    EXPECT_EQ(row("Ethernet Device")->value, "");
}

TEST_F(NetworkPage, TheDeviceRowShowsNamesRawIdentifiersOrNotSelected) {
    enable_network("Sockets");
    draw();
    const auto& cache = FullscreenUI::GetNetworkAdapterCache();
    const auto& list = cache.lists[FullscreenUI::FindNetApiIndex(cache, "Sockets")];
    EXPECT_EQ(row("Ethernet Device")->value, "Not Selected");
    // An identifier that no adapter on this host has, as after moving to another machine. The row
    // shows it as stored.
    base().SetStringValue("DEV9/Eth", "EthDevice", "gone0");
    draw();
    EXPECT_EQ(row("Ethernet Device")->value, "gone0");
    ASSERT_TRUE(press_row("Ethernet Device"));
    // The unknown identifier is not added to the options: the dialog offers exactly the adapters
    // of the back end.
    ASSERT_EQ(option_texts().size(), list.size());
    // The last entry is chosen, so that with more than one adapter the result differs from simply
    // taking the first.
    ImGuiFullscreen::ChooseFromChoiceDialog(static_cast<s32>(list.size() - 1));
    EXPECT_EQ(on_disk("DEV9/Eth", "EthDevice"), list.back().guid);
    EXPECT_EQ(on_disk("DEV9/Eth", "EthApi"), "Sockets");
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    // A back end this host does not offer falls back to "Unset".
    base().SetStringValue("DEV9/Eth", "EthApi", "Carrier Pigeon");
    draw();
    EXPECT_EQ(row("Ethernet Device Type")->value, "Unset");
    EXPECT_FALSE(row("Ethernet Device")->enabled);
}

TEST_F(NetworkPage, DismissedDialogsWriteNothingAndClose) {
    enable_network();
    enable_hdd();
    for (const char* r : {"Ethernet Device Type", "HDD Image Selection"}) {
        SCOPED_TRACE(r);
        // Cleared in each pass, so that a change seen after the dismissal can only come from this
        // dialog.
        FullscreenUI::S().settings_changed = false;
        ASSERT_TRUE(press_row(r));
        ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
        dismiss_choice();
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
        EXPECT_FALSE(FullscreenUI::S().settings_changed);
    }
    // nullopt means the key was never written; storing the default on dismissal would show up here
    // as a value.
    EXPECT_EQ(on_disk("DEV9/Eth", "EthApi"), std::nullopt);
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), std::nullopt);
}

TEST_F(NetworkPage, PerGameRowsFollowTheGamesOwnSwitches) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    // Only the game switches the network on, so enabled rows prove that its own store is being
    // read.
    game->SetBoolValue("DEV9/Eth", "EthEnable", true);
    game->SetStringValue("DEV9/Eth", "EthApi", "Sockets");
    draw();
    EXPECT_TRUE(row("Ethernet Device")->enabled);
    EXPECT_TRUE(row("DNS1 Mode")->enabled);
    EXPECT_FALSE(row("HDD Image Selection")->enabled);
    base().SetBoolValue("DEV9/Hdd", "HddEnable", true); // the global value where the game holds none
    draw();
    EXPECT_TRUE(row("HDD Image Selection")->enabled);
    // The game's own false wins over the global true set just before.
    game->SetBoolValue("DEV9/Hdd", "HddEnable", false);
    draw();
    EXPECT_FALSE(row("HDD Image Selection")->enabled);
}

TEST(HddImageNames, SizesNameTheirAddressing) {
    struct Case {
        s64 size;
        std::string label;
    };
    // 120 GB is 120 * 1024^3 = 128849018880 bytes, the largest size labelled LBA28. One byte more
    // is LBA48, though the rounded-down figure still reads 120. In the same way 1073741823, a byte
    // short of 1 GB, reads 0.
    for (const Case& c : std::vector<Case>{{128849018880, "a.raw (120 GB, LBA28)"},
                                            {128849018881, "a.raw (120 GB, LBA48)"},
                                            {42949672960, "a.raw (40 GB, LBA28)"},
                                            {1073741823, "a.raw (0 GB, LBA28)"}})
        EXPECT_EQ(FullscreenUI::HddImageLabel("a.raw", c.size), c.label);
    EXPECT_EQ(FullscreenUI::HddImageFileName(40), "DEV9hdd_40GB_LBA28.raw");
    EXPECT_EQ(FullscreenUI::HddImageFileName(120), "DEV9hdd_120GB_LBA28.raw");
    // File names draw the same line in whole gigabytes: 120 is still LBA28, 121 is LBA48.
    EXPECT_EQ(FullscreenUI::HddImageFileName(121), "DEV9hdd_121GB_LBA48.raw");
    EXPECT_EQ(FullscreenUI::HddImageFileName(2000), "DEV9hdd_2000GB_LBA48.raw");
}

TEST_F(NetworkPage, ImagesOfTheDataRootAreListedWithTheirAddressingAndChosen) {
    enable_hdd();
    // truncate sets a length without writing data, so on a file system with sparse files these
    // large images take almost no room. Its G is 1024^3, which puts the first file exactly on the
    // LBA28 limit and the second one byte past it.
    ASSERT_TRUE(qor_test::run("truncate -s 120G " + qor_test::quoted(dir_ / "lba28.raw")));
    ASSERT_TRUE(qor_test::run("truncate -s 128849018881 " + qor_test::quoted(dir_ / "lba48.raw")));
    ASSERT_TRUE(qor_test::run("truncate -s 0 " + qor_test::quoted(dir_ / "empty.raw")));
    std::ofstream(dir_ / "notes.txt") << "not an image";
    draw();
    EXPECT_EQ(row("HDD Image Selection")->value, "None");
    ASSERT_TRUE(press_row("HDD Image Selection"));
    auto options = option_texts();
    // Five entries are "None", the two images and the two actions. The zero-length image and the
    // text file are both left out.
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options.front(), "None");
    EXPECT_TRUE(ImGuiFullscreen::GetChoiceDialogOptions().front().second);
    // A directory is read in no fixed order, so the two images are sorted before comparing. The
    // range ends before index 3 to leave the actions in place.
    std::sort(options.begin() + 1, options.begin() + 3);
    EXPECT_EQ(options[1], "lba28.raw (120 GB, LBA28)");
    EXPECT_EQ(options[2], "lba48.raw (120 GB, LBA48)");
    EXPECT_EQ(options[3], "Browse...");
    EXPECT_EQ(options[4], "Create New...");
    ASSERT_TRUE(choose("lba48.raw (120 GB, LBA48)"));
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    // The full path is stored, and the row below shows only the file name.
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), dir_.file("lba48.raw"));
    draw();
    EXPECT_EQ(row("HDD Image Selection")->value, "lba48.raw");

    // Browsing to a file of any name stores it with a toast.
    ASSERT_TRUE(press_row("HDD Image Selection"));
    ASSERT_TRUE(choose("Browse..."));
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    EXPECT_EQ(ImGuiFullscreen::GetFileSelectorDirectory(), dir_.path().string());
    ImGuiFullscreen::ChooseInFileSelector(dir_.file("notes.txt"));
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), dir_.file("notes.txt"));
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Selected HDD image: notes.txt");
    ImGuiFullscreen::CloseFileSelector();

    ASSERT_TRUE(press_row("HDD Image Selection"));
    ASSERT_TRUE(choose("None"));
    // "None" stores an empty value and does not remove the key.
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), "");
}

TEST_F(NetworkPage, A40GBImageIsMadeSparseWithItsProgressAndThenNamed) {
    enable_hdd();
    ASSERT_TRUE(press_row("HDD Image Selection"));
    ASSERT_TRUE(choose("Create New..."));
    ASSERT_TRUE(ImGuiFullscreen::IsChoiceDialogOpen());
    // Choosing "Create New..." replaces one choice dialog with another, so a choice dialog is
    // still open but with the sizes in it.
    EXPECT_EQ(option_texts(), (std::vector<std::string>{"40 GB (Recommended)", "80 GB", "120 GB (Max LBA28)",
                                                         "200 GB", "Custom..."}));
    ASSERT_TRUE(choose("40 GB (Recommended)"));
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    // The image is made in the background. The test waits for the creation to end and only then
    // drains the GS thread, so that work the creation queued there has run before the toast and
    // the setting are read.
    ASSERT_TRUE(wait_for_no_creations());
    fullscreen_ui_test::drain_gs_thread();
    const std::string image = dir_.file("DEV9hdd_40GB_LBA28.raw");
    ASSERT_TRUE(fs::exists(image));
    // 40 * 1024^3 bytes. This is the length alone; the space really used is measured further down.
    EXPECT_EQ(fs::file_size(image), 42949672960u);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "HDD image (40 GB) created successfully.");
    EXPECT_TRUE(ImGuiFullscreen::GetProgressDialogs().empty());
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), image);
    // Whether holes are kept depends on the file system, so only the measurement is skipped;
    // length, toast and setting have been checked by then.
    if (!is_sparse(image)) GTEST_SKIP() << "the tests' folder keeps no sparse files";
    // du -k prints kilobytes and then the path, and stoull stops after the number. The bound is
    // half the full size: 42949672960 / 1024 / 2 = 20971520 KB.
    const std::string du = qor_test::run_output("du -k " + qor_test::quoted(image));
    EXPECT_LT(std::stoull(du), 42949672960ull / 1024 / 2) << du;
}

TEST_F(NetworkPage, APerGameImageIsNamedInTheGamesStore) {
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    game->SetBoolValue("DEV9/Hdd", "HddEnable", true);
    ASSERT_TRUE(press_row("HDD Image Selection"));
    ASSERT_TRUE(choose("Create New..."));
    ASSERT_TRUE(choose("80 GB"));
    ASSERT_TRUE(wait_for_no_creations());
    fullscreen_ui_test::drain_gs_thread();
    EXPECT_EQ(fs::file_size(dir_.file("DEV9hdd_80GB_LBA28.raw")), 85899345920u);
    // The path goes to the store of the game the dialog was opened for, and the global file must
    // not gain the key.
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile", true), dir_.file("DEV9hdd_80GB_LBA28.raw"));
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), std::nullopt);
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
}

TEST_F(NetworkPage, CustomSizesOutsideTheRangeAreRefusedWithTheirToasts) {
    enable_hdd();
    struct Case {
        const char* text;
        const char* toast;
    };
    // 39 and 2001 lie just outside the range. "-40" is read as a number and so gets the range
    // message, while "abc" is none. 99999999999 is more than a 32-bit integer holds (2147483647)
    // and is reported as invalid, not as out of range.
    for (const Case& c : std::vector<Case>{{"39", "HDD size must be between 40 GB and 2000 GB."},
                                           {"2001", "HDD size must be between 40 GB and 2000 GB."},
                                           {"-40", "HDD size must be between 40 GB and 2000 GB."},
                                           {"abc", "Invalid size. Please enter a number between 40 and 2000."},
                                           {"99999999999", "Invalid size. Please enter a number between 40 and 2000."}}) {
        SCOPED_TRACE(c.text);
        // Neighbouring cases expect the same message. Blanking the toast keeps the one from the
        // pass before from satisfying the check.
        ImGuiFullscreen::ShowToast("", "", 0.0f);
        ASSERT_TRUE(press_row("HDD Image Selection"));
        ASSERT_TRUE(choose("Create New..."));
        ASSERT_TRUE(choose("Custom..."));
        EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
        ASSERT_TRUE(ImGuiFullscreen::IsInputDialogOpen());
        ImGuiFullscreen::SubmitInputStringDialog(c.text);
        EXPECT_EQ(ImGuiFullscreen::GetToast().message, c.toast);
        // A refused size must not start a creation; the loop over the folder at the end confirms
        // that no image was left behind.
        EXPECT_EQ(FullscreenUI::CountHddCreationsInProgress(), 0u);
    }
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), std::nullopt);
    for (const auto& entry : fs::directory_iterator(dir_.path())) EXPECT_NE(entry.path().extension(), ".raw");
}

TEST_F(NetworkPage, AnExistingImageIsOverwrittenOnlyOnYes) {
    enable_hdd();
    const std::string image = dir_.file("DEV9hdd_40GB_LBA28.raw");
    // The temporary stream closes at the end of the statement, so the three bytes are on disk
    // before the page looks for the file.
    std::ofstream(image) << "old";
    // Goes from the page to the question about overwriting and leaves that dialog open for the
    // caller to answer. An ASSERT that fails in here ends only the lambda.
    auto create_40 = [&] {
        ASSERT_TRUE(press_row("HDD Image Selection"));
        ASSERT_TRUE(choose("Create New..."));
        ASSERT_TRUE(choose("40 GB (Recommended)"));
        ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    };
    create_40();
    ASSERT_TRUE(press("No", [] { ImGuiFullscreen::DrawMessageDialog(); }, false));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
    // Still the three bytes of "old": the file must not be opened for writing before the question
    // is answered.
    EXPECT_EQ(fs::file_size(image), 3u);
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), std::nullopt);
    // "No" ends the whole request, so the way from the row through both dialogs has to be taken
    // again.
    create_40();
    ASSERT_TRUE(press("Yes", [] { ImGuiFullscreen::DrawMessageDialog(); }, false));
    ASSERT_TRUE(wait_for_no_creations());
    fullscreen_ui_test::drain_gs_thread();
    EXPECT_EQ(fs::file_size(image), 42949672960u);
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), image);
}

TEST_F(NetworkPage, AFailedCreationLeavesTheImageSettingAlone) {
    enable_hdd();
    base().SetStringValue("DEV9/Hdd", "HddFile", "kept.raw");
    // A data root below a plain file: the image cannot be opened, by root neither.
    std::ofstream(dir_ / "plain") << "x";
    // Opening a path that leads through a plain file fails with ENOTDIR whatever the user's
    // rights, so the failure does not depend on who runs the tests.
    EmuFolders::DataRoot = (dir_ / "plain" / "root").string();
    ASSERT_TRUE(press_row("HDD Image Selection"));
    ASSERT_TRUE(choose("Create New..."));
    ASSERT_TRUE(choose("40 GB (Recommended)"));
    ASSERT_TRUE(wait_for_no_creations());
    fullscreen_ui_test::drain_gs_thread();
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Failed to create HDD image.");
    EXPECT_EQ(on_disk("DEV9/Hdd", "HddFile"), "kept.raw");
    // Writing through base() does not set this flag, so it would be true only if the failed
    // creation had touched the settings.
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

// Runs in a private user and network namespace holding a TAP device and a second interface; the test
// program starts itself there.
constexpr const char* kInNamespace = "QOR_SETTINGS_NETNS";

// Splits command output into lines and drops the empty ones, so the parsing below can count on
// some text in each.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

TEST_F(NetworkPage, TheOfferedDevicesAreThoseOfTcpdumpAndIp) {
    // The test runs in two roles. Without the variable it checks that the host can do this and
    // starts itself again inside a namespace; with the variable set it goes on to the real
    // comparison.
    if (!std::getenv(kInNamespace)) {
        int rc = 0;
        // unshare -r makes the caller root inside a new user namespace and -n gives it a network
        // of its own. Each probe gets a fresh one, so the probe device vanishes with its command
        // and needs no cleanup.
        qor_test::run_output("unshare -rn true", &rc);
        if (rc != 0) GTEST_SKIP() << "no unprivileged network namespaces on this machine";
        qor_test::run_output("unshare -rn ip tuntap add dev qorprobe0 mode tap", &rc);
        if (rc != 0) GTEST_SKIP() << "no TAP devices in a private network namespace here";
        qor_test::run_output("tcpdump --version", &rc);
        if (rc != 0) GTEST_SKIP() << "tcpdump is not installed";
        // The link names the running program whatever the current folder or the way it was called.
        const std::string self = fs::read_symlink("/proc/self/exe").string();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A dummy interface where the kernel has the module, else a veth pair in its place.
        const std::string script =
            "ip tuntap add dev qortap0 mode tap && ip link set qortap0 up && "
            "{ ip link add qordummy0 type dummy 2>/dev/null || ip link add qordummy0 type veth peer name qorpeer0; } && "
            "{ ip link set qorpeer0 up 2>/dev/null; true; } && ip link set qordummy0 up && ip link set lo up && " +
            std::string(kInNamespace) + "=1 exec " + qor_test::quoted(self) + " --gtest_filter=" +
            info->test_suite_name() + "." + info->name();
        // The script is quoted as one argument for sh. It ends in exec, so the status that comes
        // back is that of the inner test run.
        const std::string out = qor_test::run_output("unshare -rn sh -c " + qor_test::quoted(script), &rc);
        EXPECT_EQ(rc, 0) << out;
        // Status 0 alone is not enough: a run whose test was skipped, or whose filter matched
        // nothing, also ends with 0. Only this line shows that the one test really passed.
        EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
        return;
    }
    enable_network();
    draw();
    ASSERT_TRUE(press_row("Ethernet Device Type"));
    EXPECT_EQ(option_texts(), (std::vector<std::string>{"Unset", "PCAP Bridged", "PCAP Switched", "TAP", "Sockets"}));
    ImGuiFullscreen::CloseChoiceDialog();

    // Capture devices: tcpdump's list without its "any" pseudo device, each once, in both modes.
    std::set<std::string> capture;
    for (const std::string& line : lines(qor_test::run_output("tcpdump -D 2>/dev/null"))) {
        // A line looks like "1.eth0 [Up, Running]". The dot is at 1 and the next space at 6, so 6
        // - 1 - 1 = 4 characters after the dot give "eth0".
        const size_t dot = line.find('.');
        const std::string name = line.substr(dot + 1, line.find(' ', dot) - dot - 1);
        if (name != "any") capture.insert(name);
    }
    // Interfaces: "N: name[@peer]: <FLAGS> ...".
    std::set<std::string> taps, up;
    for (const std::string& line : lines(qor_test::run_output("ip -o -d link"))) {
        // For "2: qordummy0@qorpeer0: <...", the name starts after the first ": " and ends at the
        // next one. The step below cuts it at '@'; a name without a peer stays whole, since find()
        // then returns npos.
        const size_t a = line.find(": ") + 2;
        std::string name = line.substr(a, line.find(": ", a) - a);
        name = name.substr(0, name.find('@'));
        const std::string flags = line.substr(line.find('<'), line.find('>') - line.find('<'));
        // The -d option makes ip print the kind of each link, which is how a TAP device is
        // recognised. The -o option keeps all of that on one line.
        if (line.find("tun type tap") != std::string::npos) taps.insert(name);
        // Sockets use the interfaces that are up and running (a TAP device nobody reads is not).
        if (flags.find("LOOPBACK") == std::string::npos && flags.find("LOWER_UP") != std::string::npos)
            up.insert(name);
    }
    // Checks the parsing as well: the namespace holds the one TAP device that the script made, so
    // an empty or longer set means the output was misread.
    EXPECT_EQ(taps, std::set<std::string>{"qortap0"});
    EXPECT_TRUE(up.count("qordummy0"));

    const auto& cache = FullscreenUI::GetNetworkAdapterCache();
    // Identifiers in cache order. An unknown back end resolves to index 0, whose list is empty, so
    // it shows up as a failed comparison.
    auto ids = [&](const char* api) {
        std::vector<std::string> out;
        for (const AdapterEntry& e : cache.lists[FullscreenUI::FindNetApiIndex(cache, api)]) out.push_back(e.guid);
        return out;
    };
    auto names = [&](const char* api) {
        std::vector<std::string> out;
        for (const AdapterEntry& e : cache.lists[FullscreenUI::FindNetApiIndex(cache, api)]) out.push_back(e.name);
        return out;
    };
    for (const char* api : {"PCAP Bridged", "PCAP Switched"}) {
        SCOPED_TRACE(api);
        const auto listed = ids(api);
        EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), capture);
        // The set comparison hides repeats; equal sizes show that each device is listed only once.
        EXPECT_EQ(listed.size(), capture.size());
        const auto shown = names(api);
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    }
    EXPECT_EQ(ids("TAP"), std::vector<std::string>(taps.begin(), taps.end()));
    // "Auto" is always offered beside the real interfaces. It is sorted in with them, and as
    // capital letters come before small ones it leads the lowercase names.
    std::vector<std::string> sockets = {"Auto"};
    sockets.insert(sockets.end(), up.begin(), up.end());
    std::sort(sockets.begin(), sockets.end());
    EXPECT_EQ(ids("Sockets"), sockets);

    // The device dialog offers the chosen back end's list in that order.
    ASSERT_TRUE(press_row("Ethernet Device Type"));
    ASSERT_TRUE(choose("TAP"));
    EXPECT_EQ(on_disk("DEV9/Eth", "EthDevice"), "qortap0");
    draw();
    ASSERT_TRUE(press_row("Ethernet Device"));
    EXPECT_EQ(option_texts(), names("TAP"));
    ImGuiFullscreen::CloseChoiceDialog();
    ASSERT_TRUE(press_row("Ethernet Device Type"));
    ASSERT_TRUE(choose("PCAP Switched"));
    // The device row still holds the state of the last frame; drawing again lets it follow the
    // back end just chosen.
    draw();
    ASSERT_TRUE(press_row("Ethernet Device"));
    EXPECT_EQ(option_texts(), names("PCAP Switched"));
    // Choosing the back end already stored its first device, so taking the second one proves that
    // this dialog writes its own choice.
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_EQ(on_disk("DEV9/Eth", "EthDevice"), ids("PCAP Switched")[1]);
    EXPECT_EQ(on_disk("DEV9/Eth", "EthApi"), "PCAP Switched");
}

} // namespace
