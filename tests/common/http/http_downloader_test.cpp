// The downloader against a python server on an ephemeral loopback port, started and stopped here.

#include "tests/common/outside_tools.h"
#include "tests/common/test_support.h"
#include "tests/support/poll_ceiling.h"

#include "common/FileSystem.h"
#include "common/Timer.h"
#include "common/http/HTTPDownloader.h"

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Owns the server process and talks to it through files in a shared folder: the server reports its
// port and log there, and the tests drop release files. The folder is held by reference and must
// outlive this object.
class TestServer {
public:
    explicit TestServer(const TempDir& dir) : m_dir(dir) {
        const std::string script = std::string(QOR_COMMON_TEST_DIR) + "/http_test_server.py";
        std::string folder = dir.path().string();
        char python[] = "python3";
        char* argv[] = {python, const_cast<char*>(script.c_str()), folder.data(), nullptr};
        // posix_spawnp returns an error number on failure. The pid is then set to -1, which skips
        // the wait below and the kill in the destructor.
        if (posix_spawnp(&m_pid, "python3", nullptr, nullptr, argv, environ) != 0) m_pid = -1;
        // Wait for the port file; the server writes it once it listens.
        for (int i = 0; i < 2000 && m_pid > 0 && !FileSystem::FileExists(dir.file("port").c_str()); i++)
            SleepMilliseconds(10);
        // atoi gives 0 for text without a number, and ok() takes 0 as not started.
        m_port = std::atoi(ReadWholeFile(dir.file("port")).c_str());
    }
    ~TestServer() {
        // The check matters: kill with a pid of -1 would signal every process this user may
        // signal.
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int status;
            // Reaps the child, so no zombie is left and the server is really gone before the
            // folder is removed.
            waitpid(m_pid, &status, 0);
        }
    }
    bool ok() const { return m_port > 0; }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }
    std::string Log() const { return ReadWholeFile(m_dir.file("log")); }
    // The name of the file carries the key, so each request to /hold/<key> can be let go
    // separately.
    void Release(const std::string& key) const { WriteWholeFile(m_dir.file("release-" + key), ""); }

private:
    const TempDir& m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

struct Result {
    // Counted up and not just set, so that a callback run twice shows as 2.
    int calls = 0;
    s32 status = 0;
    std::string type;
    std::string body;
};

// The callback keeps only the pointer, so the Result has to live until the request has ended.
HTTPDownloader::RequestCallback Into(Result* r) {
    return [r](s32 status, const std::string& type, std::vector<u8> data) {
        r->calls++;
        r->status = status;
        r->type = type;
        r->body.assign(data.begin(), data.end());
    };
}

// Polls until the condition holds; a lost answer fails at the ceiling, far above any wait, saying what
// was awaited and what the server had logged.
template <typename Condition>
::testing::AssertionResult PollUntil(HTTPDownloader& d, const TestServer& server, const char* awaited,
                                     Condition condition) {
    // PollRequests runs between the checks because finished transfers are handed to their
    // callbacks through polling; without it the condition could wait for an answer that never gets
    // delivered.
    if (qor_test::poll_until(condition, [&] { d.PollRequests(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "still waiting for " << awaited << " after "
                                         << qor_test::kLostEventCeiling.count() << " s; the server logged:\n"
                                         << server.Log();
}

// Counts matches anywhere in the text, not only at line starts, so the prefix must be one that
// appears nowhere else in the log. It must not be empty either, or the position would never
// advance.
size_t CountLines(const std::string& text, const std::string& prefix) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(prefix, at)) != std::string::npos; at += prefix.size()) n++;
    return n;
}

// The folder is declared first and so destroyed last, after the server that refers to it and the
// downloader.
class HTTPDownloaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
        FileSystem::CreateDirectoryPath(m_dir.file("www").c_str(), false);
        // Written before the server starts, so the file is there for the first request.
        WriteWholeFile(m_dir.file("www/hello.txt"), "hello, world\n");
        m_server = std::make_unique<TestServer>(m_dir);
        ASSERT_TRUE(m_server->ok()) << "the test server did not start";
        m_downloader = HTTPDownloader::Create("qor-test (linux)");
        ASSERT_TRUE(m_downloader);
    }
    void TearDown() override {
        // TearDown also runs when SetUp skipped or failed, so either pointer may still be null.
        // Otherwise the order counts: the stop file comes first, then the wait while the server is
        // still running, then the downloader goes, and the server last.
        if (m_server) WriteWholeFile(m_dir.file("stop"), "");
        if (m_downloader) m_downloader->WaitForAllRequests();
        m_downloader.reset();
        m_server.reset();
    }

    TempDir m_dir;
    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<HTTPDownloader> m_downloader;
};

TEST_F(HTTPDownloaderTest, StatusBodyAndType) {
    Result found, missing, unsized;
    RecordingProgress progress;
    m_downloader->CreateRequest(m_server->Url("/file/hello.txt"), Into(&found));
    m_downloader->CreateRequest(m_server->Url("/missing"), Into(&missing));
    // Three requests stay below the limit of four at a time, so all of them can run together and
    // one wait covers them.
    m_downloader->CreateRequest(m_server->Url("/nolength"), Into(&unsized), &progress);
    m_downloader->WaitForAllRequests();
    EXPECT_EQ(found.calls, 1);
    EXPECT_EQ(found.status, 200);
    EXPECT_EQ(found.type, "text/plain");
    EXPECT_EQ(found.body, "hello, world\n");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(unsized.status, 200);
    EXPECT_EQ(unsized.body, std::string(5000, 'x'));
    EXPECT_EQ(progress.steps, 0u) << "no Content-Length";
    EXPECT_FALSE(m_downloader->HasAnyRequests());
}

TEST_F(HTTPDownloaderTest, FifthRequestWaitsForAFreeSlot) {
    Result results[5];
    for (int k = 0; k < 5; k++)
        m_downloader->CreateRequest(m_server->Url("/hold/" + std::to_string(k)), Into(&results[k]));
    ASSERT_TRUE(PollUntil(*m_downloader, *m_server, "four requests started",
                          [&] { return CountLines(m_server->Log(), "start ") == 4; }));
    // Four starts alone do not show that the fifth is held back, as it might just be late. Another
    // 50 polls over some 50 ms give it the chance to start wrongly.
    for (int i = 0; i < 50; i++) {
        m_downloader->PollRequests();
        SleepMilliseconds(1);
    }
    EXPECT_EQ(CountLines(m_server->Log(), "start "), 4u);
    EXPECT_EQ(CountLines(m_server->Log(), "start 4"), 0u) << "the fifth stays pending";

    // Ending one request frees its slot, and the fifth must then start while the other three are
    // still held.
    m_server->Release("0");
    ASSERT_TRUE(
        PollUntil(*m_downloader, *m_server, "the first answer", [&] { return results[0].calls == 1; }));
    ASSERT_TRUE(PollUntil(*m_downloader, *m_server, "the fifth request's start",
                          [&] { return CountLines(m_server->Log(), "start 4") == 1; }));
    // Key 0 was released above; the loop lets the remaining four go, the fifth request among them.
    for (int k = 1; k < 5; k++) m_server->Release(std::to_string(k));
    m_downloader->WaitForAllRequests();
    for (int k = 0; k < 5; k++) {
        EXPECT_EQ(results[k].calls, 1) << k;
        EXPECT_EQ(results[k].status, 200) << k;
        EXPECT_EQ(results[k].body, "held " + std::to_string(k));
    }
}

TEST_F(HTTPDownloaderTest, StallAfterHeadersTimesOut) {
    LogCapture capture;
    // Set before the request is made, and short so that the test does not wait long for the stall
    // to be noticed.
    m_downloader->SetTimeout(0.3f);
    Result stalled;
    m_downloader->CreateRequest(m_server->Url("/stall"), Into(&stalled));
    ASSERT_TRUE(
        PollUntil(*m_downloader, *m_server, "the stalled request's end", [&] { return stalled.calls == 1; }));
    EXPECT_EQ(stalled.status, HTTPStatusTimeout);
    // The headers did arrive, but a timed out request hands over no partial body.
    EXPECT_TRUE(stalled.body.empty());
    EXPECT_TRUE(capture.contains("Request for '" + m_server->Url("/stall") + "' timed out"));
}

TEST_F(HTTPDownloaderTest, CancelledThroughTheProgressObject) {
    RecordingProgress progress;
    Result held;
    m_downloader->CreateRequest(m_server->Url("/hold/c"), Into(&held), &progress);
    // Waiting for the start in the server's log makes sure that a running transfer is cancelled
    // and not one still pending.
    ASSERT_TRUE(PollUntil(*m_downloader, *m_server, "the held request's start",
                          [&] { return CountLines(m_server->Log(), "start c") == 1; }));
    // Only a flag is set here; the polls that follow have to notice it and end the request.
    progress.cancel = true;
    ASSERT_TRUE(
        PollUntil(*m_downloader, *m_server, "the cancelled request's end", [&] { return held.calls == 1; }));
    EXPECT_EQ(held.status, HTTPStatusCancelled);
    m_server->Release("c");
}

TEST_F(HTTPDownloaderTest, PostSendsTheFormType) {
    Result echo;
    m_downloader->CreatePostRequest(m_server->Url("/echo"), "a=1&b=two", Into(&echo));
    m_downloader->WaitForAllRequests();
    EXPECT_EQ(echo.status, 200);
    // The echoed body equals the text passed in, so the ampersand and equals signs are sent as
    // they are, without further encoding.
    EXPECT_EQ(echo.body, "type=application/x-www-form-urlencoded\nbody=a=1&b=two");
}

TEST_F(HTTPDownloaderTest, BadUrlFailsAtOnceAndItsCallbackMayQueueAnother) {
    Result bad, retry;
    // The bracket opens an IPv6 address that is never closed, so the URL cannot be parsed and no
    // transfer begins.
    m_downloader->CreateRequest("http://[bad", [&](s32 status, const std::string& type, std::vector<u8> data) {
        Into(&bad)(status, type, std::move(data));
        // Called without the lock held, so a new request can be made from here.
        m_downloader->CreateRequest(m_server->Url("/file/hello.txt"), Into(&retry));
    });
    // No poll has run yet: the callback was called inside CreateRequest itself.
    EXPECT_EQ(bad.calls, 1);
    EXPECT_EQ(bad.status, HTTPStatusError);
    m_downloader->WaitForAllRequests();
    EXPECT_EQ(retry.status, 200);
}

TEST(HTTPDownloaderNoServer, EmptyWaitReturnsAndMimeTypes) {
    std::unique_ptr<HTTPDownloader> d = HTTPDownloader::Create("qor-test");
    ASSERT_TRUE(d);
    d->WaitForAllRequests();
    EXPECT_FALSE(d->HasAnyRequests());
    // A refused connection is an error reported by the transfer, through the next poll.
    Result refused;
    // Port 1 on loopback is expected to have no listener, so the connection is refused.
    d->CreateRequest("http://127.0.0.1:1/", Into(&refused));
    // Unlike a malformed URL, this failure is not delivered inside CreateRequest, so the count is
    // still 0 until the wait polls.
    EXPECT_EQ(refused.calls, 0);
    d->WaitForAllRequests();
    EXPECT_EQ(refused.calls, 1);
    EXPECT_EQ(refused.status, HTTPStatusError);
    struct Case {
        const char* type;
        const char* extension;
    };
    const Case cases[] = {
        {"IMAGE/PNG", "png"}, {"text/javascript", "js"}, {"audio/midi", ""},
        {"audio/midi audio/x-midi", "mid"}, {"application/x-7z-compressed", "7z"}, {"image/pn", ""},
    };
    // Case is ignored, but the whole string has to match: "image/pn" is no match for PNG, and
    // "audio/midi" alone finds nothing because the entry is the longer text with both names.
    for (const Case& c : cases) EXPECT_EQ(GetExtensionForMimeType(c.type), c.extension) << c.type;
}

} // namespace
