// The cover downloader against a loopback HTTP server of Python's own: covers of real disc images land in
// the covers folder by serial, the cover cache is emptied on the GS thread afterwards, failures end in the
// "Download Failed" toast, and closing the dialog during a download stops and joins the worker.
#include "core/FullscreenUI/FullscreenUICovers.h"
#include "core/FullscreenUI/FullscreenUIGameList.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "tests/core/FullscreenUI/fullscreen_ui_gs_thread.h"
#include "tests/core/GameList/game_list_discs.h"
#include "tests/support/poll_ceiling.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace FullscreenUI;

const auto* const g_gs = ::testing::AddGlobalTestEnvironment(new fullscreen_ui_test::GsThreadEnvironment);

// The worker's transfers end by their own limits; one that never stops fails at the ceiling instead of
// hanging the test.
::testing::AssertionResult wait_until_stopped() {
    if (qor_test::poll_until([] { return !GetCoverDownloaderStatus().running; }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the cover downloader still runs after " << qor_test::kLostEventCeiling.count() << " s";
}

TEST(CoverDownloaderProgress, ReportsBecomeTheDialogsStatus) {
    ResetCoverDownloader();
    CoverDownloaderProgressCallback progress;
    progress.SetProgressRange(8);
    progress.SetProgressValue(5);
    progress.AdvanceStep();
    EXPECT_EQ(GetCoverDownloaderStatus().done, 6);
    // A new range starts the value again.
    progress.SetProgressRange(4);
    EXPECT_EQ(GetCoverDownloaderStatus().total, 4);
    EXPECT_EQ(GetCoverDownloaderStatus().done, 0);
    progress.DisplayError("disk full");
    EXPECT_EQ(GetCoverDownloaderStatus().status, "Error: disk full");
    EXPECT_TRUE(GetCoverDownloaderStatus().status_is_error);
    // A plain status change keeps the error flag; a warning clears it.
    progress.SetStatusText("Downloading cover for A [B]...");
    EXPECT_TRUE(GetCoverDownloaderStatus().status_is_error);
    progress.DisplayWarning("slow");
    EXPECT_EQ(GetCoverDownloaderStatus().status, "Warning: slow");
    EXPECT_FALSE(GetCoverDownloaderStatus().status_is_error);
    EXPECT_FALSE(progress.ModalConfirmation("Overwrite?"));
    // Not running: the download is told to stop.
    EXPECT_TRUE(progress.IsCancelRequested());
}

TEST(CoverDownloaderProgress, PercentagesAndTemplates) {
    struct Case {
        int done, total;
        const char* text;
    } cases[] = {{3, 8, "38%"}, {1, 8, "13%"}, {0, 8, "0%"}, {8, 8, "100%"}, {1, 3, "33%"}, {0, 0, ""}};
    for (const Case& c : cases) EXPECT_EQ(CoverDownloadProgressText(c.done, c.total), c.text) << c.done << "/" << c.total;
    EXPECT_EQ(SplitCoverUrlTemplates("a\n\nb\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(SplitCoverUrlTemplates("\n\n").empty());
}

class CoverDownloads : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Host::GetBaseSettingsLayer()) SetBaseSettingsLayer(&base);
        base.SetStringList("GameList", "ExcludedPaths", {});
        game_list_test::use_game_folders(dir);
        GameList::ClearEntries();
        ResetCoverDownloader();
    }
    void TearDown() override {
        ResetCoverDownloader();
        GameList::CloseCacheFile();
        GameList::ClearEntries();
        fullscreen_ui_test::drain_gs_thread();
        ClearCoverImageCache();
    }
    // Discs of the given serials in the game list; false when the tools are missing.
    bool add_discs(std::initializer_list<const char*> boot_files) {
        int n = 0;
        for (const char* boot : boot_files) {
            const std::string iso = game_list_test::make_disc(dir, "disc" + std::to_string(n++) + ".iso", "BOOT2", boot);
            if (iso.empty()) return false;
            GameList::RescanPath(iso);
        }
        return true;
    }
    void serve_cover(const std::string& serial) {
        fs::create_directories(www);
        ASSERT_TRUE(game_list_test::run("convert -size 8x8 xc:blue JPEG:" + (www / (serial + ".jpg")).string()));
    }
    static MemorySettingsInterface base;
    qor_test::TempDir tmp{"qor-covers"};
    fs::path dir = tmp.path();
    fs::path www = dir / "www";
};
MemorySettingsInterface CoverDownloads::base;

TEST_F(CoverDownloads, ACoverLandsByItsSerialAndTheCacheIsEmptied) {
    if (!add_discs({"SLUS_209.46"})) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    serve_cover("SLUS-20946");
    game_list_test::HttpServer server(www);
    ASSERT_GT(server.port(), 0);
    {
        auto lock = GameList::GetLock();
        EXPECT_TRUE(LookupEntryCoverPath(*GameList::GetEntryByIndex(0)).empty());
    }
    ASSERT_EQ(CoverImageCacheSize(), 1u);

    OpenCoverDownloader();
    SetCoverDownloaderUrls(server.base() + "/${serial}.jpg");
    ASSERT_TRUE(StartCoverDownload());
    ASSERT_TRUE(wait_until_stopped());
    fullscreen_ui_test::drain_gs_thread();

    const fs::path cover = fs::path(EmuFolders::Covers) / "SLUS-20946.jpg";
    EXPECT_TRUE(fs::exists(cover));
    EXPECT_EQ(CoverImageCacheSize(), 0u);
    auto lock = GameList::GetLock();
    EXPECT_EQ(LookupEntryCoverPath(*GameList::GetEntryByIndex(0)), cover.string());
    EXPECT_FALSE(GetCoverDownloaderStatus().status_is_error);
}

TEST_F(CoverDownloads, FailuresEndInADownloadFailedToast) {
    if (!add_discs({"SLUS_209.46"})) GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    game_list_test::HttpServer server(www.parent_path());
    ASSERT_GT(server.port(), 0);
    struct Case {
        std::string box, toast;
    } cases[] = {
        // Only empty lines: Start is enabled, and the download, given no templates, refuses.
        {"\n\n", "Error: URL template must contain at least one of ${title}, ${filetitle}, or ${serial}."},
        {server.base() + "/cover.jpg", "Error: URL template must contain at least one of ${title}, ${filetitle}, or ${serial}."},
        // A 404 for the only game.
        {server.base() + "/missing/${serial}.jpg", "Error: 1 of 1 cover downloads failed."},
    };
    for (const Case& c : cases) {
        ImGuiFullscreen::ShowToast("", "", 0.0f);
        OpenCoverDownloader();
        SetCoverDownloaderUrls(c.box);
        ASSERT_TRUE(StartCoverDownload()) << c.box;
        ASSERT_TRUE(wait_until_stopped()) << c.box;
        fullscreen_ui_test::drain_gs_thread();
        const ImGuiFullscreen::ToastInfo toast = ImGuiFullscreen::GetToast();
        EXPECT_EQ(toast.title, "Download Failed") << c.box;
        EXPECT_EQ(toast.message, c.toast) << c.box;
        EXPECT_EQ(toast.duration, 5.0f);
        ResetCoverDownloader();
    }
    // An empty box starts nothing.
    OpenCoverDownloader();
    EXPECT_FALSE(StartCoverDownload());
    EXPECT_FALSE(GetCoverDownloaderStatus().running);
}

TEST_F(CoverDownloads, ClosingDuringADownloadStopsAndJoinsTheWorker) {
    if (!add_discs({"SLUS_209.46", "SLES_123.45", "SCUS_971.13"}))
        GTEST_SKIP() << "genisoimage or the MIPS cross compiler is not installed";
    for (const char* serial : {"SLUS-20946", "SLES-12345", "SCUS-97113"}) serve_cover(serial);
    game_list_test::HttpServer server(www);
    ASSERT_GT(server.port(), 0);
    OpenCoverDownloader();
    SetCoverDownloaderUseTitleNames(true);
    SetCoverDownloaderUrls(server.base() + "/hold/${serial}.jpg");
    SetCoverDownloaderUseTitleNames(false);
    ASSERT_TRUE(StartCoverDownload());
    // The first request waits at the server; Close clears the running flag, then waits for the worker.
    std::thread closer([] { ResetCoverDownloader(); });
    EXPECT_TRUE(wait_until_stopped()); // the closer is joined whatever happens
    std::ofstream(www / "release") << "go";
    closer.join();
    EXPECT_FALSE(IsCoverDownloaderOpen());
    EXPECT_FALSE(GetCoverDownloaderStatus().use_title_names);
    int saved = 0;
    if (fs::exists(EmuFolders::Covers))
        for (const auto& f : fs::directory_iterator(EmuFolders::Covers)) saved += f.is_regular_file();
    EXPECT_LE(saved, 1);
    // Reopening starts with an empty box.
    OpenCoverDownloader();
    EXPECT_FALSE(StartCoverDownload());
}

} // namespace
