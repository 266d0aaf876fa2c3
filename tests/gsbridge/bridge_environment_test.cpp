/*
 * Checks the bridge's log sink and the Host callbacks by calling them directly and looking at
 * their results and what reaches stderr. A capture object points descriptor 2 at a temporary file,
 * so the text can be counted and searched after the calls. The installed queue and the stored
 * window outlive a single call, so the tests that set them clear them again before they end.
 */
#include "gsbridge/bridge_environment.h"
#include "gsbridge/host_hooks.h"
#include "common/Host.h"
#include "common/HostCPUThreadQueue.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// stderr into a private file for the life of the object.
class StderrCapture {
public:
    // Flushing first sends text already buffered to the old stderr, not into the file. The
    // duplicate in m_saved is the way back; descriptor 2 keeps the file open after fd is closed.
    StderrCapture() : m_path(m_dir / "stderr.txt") {
        std::fflush(stderr);
        m_saved = dup(2);
        const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() {
        restore();
        std::filesystem::remove(m_path);
    }
    // Ends the capture before reading, so whatever is written to stderr afterwards goes to the
    // real one and a later call returns the same text.
    std::string text() {
        restore();
        std::ifstream f(m_path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    // Runs from both text() and the destructor; the -1 makes the second run do nothing.
    void restore() {
        if (m_saved < 0) return;
        std::fflush(stderr);
        dup2(m_saved, 2);
        close(m_saved);
        m_saved = -1;
    }
    // Declared before m_path, whose initializer uses it.
    qor_test::TempDir m_dir;
    std::filesystem::path m_path;
    int m_saved = -1;
};

// Searches on from one character past each match, so overlapping matches count too: "aa" is in
// "aaa" twice.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Core lines come from any thread: the count stops at 200 and the last error is always one whole line.
TEST(BridgeLogSink, ManyThreadsStopAtTwoHundredLines) {
    // Four threads send 100 errors each, 400 in all, so the limit is passed before the late
    // warning.
    StderrCapture capture;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i)
                bridge_log_sink(LogLevel::Error, LogColour::Default, "error " + std::to_string(t * 1000 + i));
        });
    for (auto& th : threads) th.join();
    bridge_log_sink(LogLevel::Warning, LogColour::Default, "late warning");
    const std::string text = capture.text();
    EXPECT_EQ(count(text, "[qor-gs] zamrix error: error "), 200u);
    EXPECT_EQ(count(text, "[qor-gs] zamrix: 200 errors and warnings reported; the rest of this run's are not\n"), 1u);
    EXPECT_EQ(text.find("late warning"), std::string::npos);
    const std::string last = bridge_take_last_error();
    // rfind with position 0 matches only at the start; the late warning must not have replaced the
    // last error.
    EXPECT_EQ(last.rfind("error ", 0), 0u) << last;
    EXPECT_EQ(bridge_take_last_error(), "");
}

TEST(BridgeHostHooks, WorkForTheCpuThreadIsRefusedWithoutStoppingTheHost) {
    StderrCapture capture;
    bool ran = false;
    EXPECT_FALSE(Host::RunOnCPUThread([&] { ran = true; }, true));
    EXPECT_FALSE(ran);
    EXPECT_NE(capture.text().find("[qor-gs] Host::RunOnCPUThread: "), std::string::npos);
}

TEST(BridgeHostHooks, WorkForTheCpuThreadGoesToAnInstalledQueue) {
    Host::CPUThreadQueue queue;
    queue.SetDrainingThread();
    Host::InstallCPUThreadQueue(&queue);
    std::vector<int> ran;
    EXPECT_TRUE(Host::RunOnCPUThread([&] { ran.push_back(1); }, false));
    EXPECT_TRUE(Host::RunOnCPUThread([&] { ran.push_back(2); }, false));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(queue.RunPending(), 2u);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    // The queue is a local, so its pointer is withdrawn before it goes out of scope. The checks
    // above are EXPECTs, which let a failing test still get here.
    Host::InstallCPUThreadQueue(nullptr);
    // Without it the old refusal holds again.
    EXPECT_FALSE(Host::RunOnCPUThread([&] { ran.push_back(3); }, false));
    EXPECT_EQ(queue.RunPending(), 0u);
}

TEST(BridgeHostHooks, TranslationCopiesTheMessage) {
    char buf[8];
    EXPECT_EQ(Host::TranslateText("ctx", "", buf, sizeof buf), 0);
    EXPECT_EQ(Host::TranslateText("ctx", "hello", buf, sizeof buf), 5);
    EXPECT_EQ(std::string(buf, 5), "hello");
    // Eight characters do not fit in the seven bytes offered, which gives -1, not a shortened
    // copy.
    EXPECT_EQ(Host::TranslateText("ctx", "12345678", buf, 7), -1);
    EXPECT_EQ(Host::TranslatePluralToString("%n files, %n left", 3), "3 files, 3 left");
}

TEST(BridgeHostHooks, TheRenderWindowIsSurfacelessUntilAWindowIsStored) {
    bridge_store_window(std::nullopt);
    const auto wi = Host::GetRenderWindowInfo();
    ASSERT_TRUE(wi.has_value());
    EXPECT_EQ(wi->type, RenderWindowInfo::Type::Surfaceless);
    EXPECT_EQ(wi->surface_width, 0u);
    EXPECT_EQ(wi->surface_scale, 1.0f);
    RenderWindowInfo x11;
    x11.type = RenderWindowInfo::Type::X11;
    x11.surface_width = 640;
    bridge_store_window(x11);
    EXPECT_EQ(Host::GetRenderWindowInfo()->surface_width, 640u);
    bridge_store_window(std::nullopt);
}

} // namespace
