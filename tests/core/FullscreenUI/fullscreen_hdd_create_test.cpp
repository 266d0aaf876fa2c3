// Hard-disk images made from the interface with the DEV9 image writer: real sparse images in a private
// folder, the progress dialog counting mebibytes under its "hdd_create_{n}" name, the outcome toast posted
// to the GS thread, and the interface's shutdown cancelling a creation, deleting its partial file and
// waiting for its worker.
#include "core/FullscreenUI/FullscreenUIHddCreate.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "tests/core/FullscreenUI/fullscreen_ui_gs_thread.h"
#include "tests/core/FullscreenUI/hdd_creations.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using FullscreenUI::HddCreateInProgress;

const auto* const g_gs = ::testing::AddGlobalTestEnvironment(new fullscreen_ui_test::GsThreadEnvironment);

// The real creation, noting the progress dialog as the widget layer holds it after each hook, and able to
// hold its worker at the start until released.
class Observed final : public HddCreateInProgress {
public:
    using HddCreateInProgress::HddCreateInProgress;
    std::vector<ImGuiFullscreen::ProgressDialogData> seen;
    std::mutex mutex;
    std::condition_variable cv;
    bool hold = false;

    void release() {
        std::lock_guard lock(mutex);
        hold = false;
        cv.notify_all();
    }

protected:
    void OnBegin() override {
        HddCreateInProgress::OnBegin();
        note();
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return !hold; });
    }
    void ReportProgress(u64 written) override {
        HddCreateInProgress::ReportProgress(written);
        note();
    }

private:
    // This creation's dialog, found by its name as the widget layer identifies dialogs.
    void note() {
        const u32 id = ImHashStr(GetProgressName().c_str(), 0, 0);
        for (const auto& d : ImGuiFullscreen::GetProgressDialogs())
            if (d.id == id) seen.push_back(d);
    }
};

using fullscreen_ui_test::wait_for_no_creations;

bool is_sparse(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && static_cast<u64>(st.st_blocks) * 512 < static_cast<u64>(st.st_size);
}

TEST(HddCreateProgress, BadArgumentsStartNothing) {
    qor_test::TempDir dir("fsui-hdd");
    EXPECT_FALSE(HddCreateInProgress::StartCreation(dir.file("a.raw"), 0, false));
    EXPECT_FALSE(HddCreateInProgress::StartCreation("", 1, false));
    EXPECT_TRUE(ImGuiFullscreen::GetProgressDialogs().empty());
    EXPECT_FALSE(fs::exists(dir.file("a.raw")));
}

TEST(HddCreateProgress, TwoCreationsCountMebibytesUnderTheirOwnNamesAndEndInAToast) {
    qor_test::TempDir dir("fsui-hdd");
    std::vector<std::shared_ptr<Observed>> made;
    auto factory = [&](std::string name) {
        auto c = std::make_shared<Observed>(std::move(name));
        made.push_back(c);
        return c;
    };
    // An old image at the path is replaced.
    std::ofstream(dir.file("first.raw")) << "old";
    // Each success step runs on the GS thread once its image is there.
    std::vector<std::string> created;
    auto note_created = [&](const std::string& path) {
        return [&created, path] {
            EXPECT_TRUE(fs::exists(path));
            created.push_back(path);
        };
    };
    ASSERT_TRUE(HddCreateInProgress::StartCreationWith(dir.file("first.raw"), 1, factory, note_created(dir.file("first.raw"))));
    ASSERT_TRUE(HddCreateInProgress::StartCreationWith(dir.file("second.raw"), 1, factory, note_created(dir.file("second.raw"))));
    ASSERT_TRUE(wait_for_no_creations());
    fullscreen_ui_test::drain_gs_thread();
    std::sort(created.begin(), created.end());
    EXPECT_EQ(created, (std::vector<std::string>{dir.file("first.raw"), dir.file("second.raw")}));
    ASSERT_EQ(made.size(), 2u);
    const std::string first = made[0]->GetProgressName();
    ASSERT_EQ(first.rfind("hdd_create_", 0), 0u);
    const int n = std::stoi(first.substr(11));
    EXPECT_EQ(made[1]->GetProgressName(), "hdd_create_" + std::to_string(n + 1));
    for (const auto& c : made) {
        ASSERT_FALSE(c->failed);
        ASSERT_GE(c->seen.size(), 2u);
        EXPECT_EQ(c->seen.front().message, "\uF0A0 Creating HDD Image\n0 / 1024 MiB");
        EXPECT_EQ(c->seen.front().range_max, 1024);
        EXPECT_EQ(c->seen.front().value, 0);
        // The writer reports the bytes it wrote: all of them, or only the last mebibyte of a sparse image.
        EXPECT_GT(c->seen.back().value, 0);
        EXPECT_EQ(c->seen.back().message, FullscreenUI::FormatHddCreateProgress(c->seen.back().value, 1024));
        EXPECT_EQ(c->seen.back().range_max, 1024);
        EXPECT_EQ(fs::file_size(c->filePath), 1073741824u);
    }
    // Each dialog closed with its creation.
    EXPECT_TRUE(ImGuiFullscreen::GetProgressDialogs().empty());
    if (!is_sparse(dir.file("first.raw"))) GTEST_SKIP() << "the tests' folder keeps no sparse files";
    const auto toast = ImGuiFullscreen::GetToast();
    EXPECT_EQ(toast.message, "HDD image (1 GB) created successfully.");
    EXPECT_EQ(toast.duration, 3.0f);
}

TEST(HddCreateProgress, ShutdownCancelsDeletesThePartialFileAndWaitsForTheWorker) {
    qor_test::TempDir dir("fsui-hdd");
    std::shared_ptr<Observed> held;
    bool created = false;
    ASSERT_TRUE(HddCreateInProgress::StartCreationWith(
        dir.file("cancel.raw"), 2,
        [&](std::string name) {
            held = std::make_shared<Observed>(std::move(name));
            held->hold = true;
            return held;
        },
        [&created] { created = true; }));
    std::thread shutdown([] { FullscreenUI::CancelAllHddCreations(); });
    // The shutdown has cancelled and emptied the list; now let the worker go on and find the cancel.
    EXPECT_TRUE(wait_for_no_creations()); // the shutdown is joined whatever happens
    held->release();
    shutdown.join();
    EXPECT_TRUE(held->failed);
    EXPECT_FALSE(fs::exists(dir.file("cancel.raw")));
    fullscreen_ui_test::drain_gs_thread();
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Failed to create HDD image.");
    EXPECT_FALSE(created); // a cancelled image is never named
    // The worker is gone: only the test still holds the creation.
    EXPECT_EQ(held.use_count(), 1);
}

TEST(HddCreateProgress, AnUndeletableImageGivesAToastAndNoDialog) {
    if (geteuid() == 0) GTEST_SKIP() << "root deletes files in a read-only folder";
    qor_test::TempDir dir("fsui-hdd");
    const fs::path locked = fs::path(dir.path()) / "locked";
    fs::create_directories(locked);
    std::ofstream(locked / "old.raw") << "keep";
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(HddCreateInProgress::StartCreation((locked / "old.raw").string(), 1, false));
    fs::permissions(locked, fs::perms::owner_all);
    EXPECT_EQ(ImGuiFullscreen::GetToast().title, "\uF0A0 HDD Creation Failed");
    EXPECT_EQ(ImGuiFullscreen::GetToast().message,
              "Failed to delete existing HDD image file 'old.raw'. Please check file permissions and try again.");
    EXPECT_TRUE(ImGuiFullscreen::GetProgressDialogs().empty());
}

} // namespace
