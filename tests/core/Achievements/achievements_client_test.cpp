// The client's life cycle, server calls, memory reads, badge cache and login against the stand-in service.
#include "tests/core/Achievements/achievements_fixture.h"

#include "core/ee/memory/EeMemory.h"
#include "core/VMManager/VMManager.h"

#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/HostSettings.h"
#include "common/http/HTTPDownloader.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/files.h"
#include "tests/support/poll_ceiling.h"
#include "tests/support/tcp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace achievements_test;
namespace fs = std::filesystem;

using Client = AchievementsFixture;

// The token is planted in the base settings, and after Initialize it must be gone from there. A
// second INISettingsInterface then loads the secrets file from disk, which shows that the token
// was saved and not only held in secrets_.
TEST_F(Client, InitializeMakesTheImageFolderAndMovesALeftOverTokenToTheSecretsStore) {
    server_->answer("login2", R"({"Success":true,"User":"ann","DisplayName":"Ann","Token":"secret-42"})");
    core_test::base_settings().SetStringValue("Achievements", "Username", "ann");
    core_test::base_settings().SetStringValue("Achievements", "Token", "secret-42");
    ASSERT_TRUE(Achievements::Initialize());
    EXPECT_TRUE(Achievements::IsActive());
    EXPECT_TRUE(fs::is_directory(fs::path(EmuFolders::Cache) / "achievement_images"));
    std::string left;
    EXPECT_FALSE(core_test::base_settings().GetStringValue("Achievements", "Token", &left)) << left;
    INISettingsInterface saved(secrets_file());
    ASSERT_TRUE(saved.Load());
    std::string token;
    EXPECT_TRUE(saved.GetStringValue("Achievements", "Token", &token));
    EXPECT_EQ(token, "secret-42");
    // The login ends some time after Initialize has returned, so the name is polled for; the
    // fixture's poll_until also drives the client while it waits.
    ASSERT_TRUE(
        poll_until("the login's greeting", [] { return Achievements::GetLoggedInUserName() != nullptr; }));
    EXPECT_STREQ(Achievements::GetLoggedInUserName(), "ann");
    EXPECT_TRUE(log_->has("Achievements: Attempting login with user 'ann'...")) << log_->joined();
    for (const std::string& line : log_->texts()) EXPECT_EQ(line.find("secret-42"), std::string::npos) << line;
    EXPECT_TRUE(Achievements::Shutdown(false));
    EXPECT_FALSE(Achievements::IsActive());
}

// A listener that takes connections and never answers.
class SilentListener {
public:
    // The kernel completes connections from the listen backlog even though accept is never called,
    // so a client connects, sends its request and then waits. The port in the zeroed address is 0,
    // which lets the kernel pick a free one; getsockname reads back which.
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 8) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    // In host byte order; stays 0 unless bind, listen and getsockname all succeed.
    uint16_t port_ = 0;
};

// Whether something listens on a loopback port.
bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // On loopback a port without a listener refuses at once, so this can be called in a polling
    // loop.
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return connected;
}

// A test that dies without its destructors (a crash) leaves no server behind holding its output open, for
// the test's runner to wait on until its time limit.
TEST(AchievementsServer, TheServerEndsWithItsTest) {
    qor_test::TempDir dir{"qor-achievements-server"};
    const pid_t test = fork();
    if (test == 0) {
        // _exit skips the destructors of both server and dir. The server process therefore gets no
        // SIGTERM from ~Server, just as after a crash, and the folder is left for the parent to
        // read.
        const Server server(dir / "server");
        _exit(server.ok() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the server did not start";
    // The parent has no Server object of its own, so it learns the port from the file that the
    // server wrote into the shared folder.
    const int port = std::atoi(qor_test::read_file(dir / "server" / "port").c_str());
    // atoi gives 0 for an empty or missing number, and a connect to port 0 fails, so without this
    // check the test below would pass without having looked at any server.
    ASSERT_GT(port, 0);
    EXPECT_TRUE(qor_test::poll_until([&] { return !accepts(port); })) << "the server outlived its test";
}

// Filled in by server_callback through the data pointer of the call, so it has to stay alive until
// done is set.
struct Response {
    bool done = false;
    int status = 0;
    std::string body;
};

// The body is taken by pointer and length, so zero bytes in it survive. A null body is replaced by
// an empty literal, which relies on the length being 0 in that case.
void server_callback(const rc_api_server_response_t* response, void* data) {
    auto* r = static_cast<Response*>(data);
    r->done = true;
    r->status = response->http_status_code;
    r->body.assign(response->body ? response->body : "", response->body_length);
}

TEST_F(Client, ServerCallsGiveTheKitTheStatusAndBody) {
    // Replaces the fixture's 60 seconds, so that the silent case reaches its timeout after about a
    // second.
    Achievements::S().request_timeout = 1.0f;
    ASSERT_TRUE(Achievements::Initialize());
    server_->file("hello.txt", "hello");
    server_->answer("ping", R"({"Success":true})");
    SilentListener silent;
    // The port was free a moment ago and nothing is started on it, so a connection there is
    // refused.
    const std::string stopped = "http://127.0.0.1:" + std::to_string(qor_test::free_tcp_port());
    struct Case {
        const char* name;
        std::string url;
        const char* post;
        int status;
        std::string body;
    };
    // A null post makes a GET. Without an HTTP answer the status is negative: -1 where the
    // connection is refused, -2 where it is accepted but the time runs out. The expected "post"
    // body has a space after the colon that the stored answer lacks, so the server does not send
    // the answer file byte for byte.
    const Case cases[] = {
        {"get", server_->url() + "/hello.txt", nullptr, 200, "hello"},
        {"post", server_->url() + "/dorequest.php", "r=ping", 200, R"({"Success": true})"},
        {"missing", server_->url() + "/nothing.png", nullptr, 404, "not found"},
        {"stopped", stopped + "/dorequest.php", "r=ping", -1, ""},
        {"silent", silent.url() + "/dorequest.php", "r=ping", -2, ""},
    };
    for (const Case& c : cases) {
        Response r;
        rc_api_request_t request{c.url.c_str(), c.post, "application/x-www-form-urlencoded"};
        {
            // Held only while the call is issued; the answer is awaited after the block has
            // released it.
            auto lock = Achievements::LockClient();
            Achievements::ClientServerCall(&request, server_callback, &r, Achievements::S().client);
        }
        ASSERT_TRUE(poll_until(std::string("the answer of ") + c.name, [&] { return r.done; }));
        EXPECT_EQ(r.status, c.status) << c.name;
        EXPECT_EQ(r.body, c.body) << c.name;
    }
}

// Only b1.png is put on the server, so the request for b2.png gets its "not found" answer, whose
// body must not end up in a file.
TEST_F(Client, OnlyAnAnswerOf200WritesABadge) {
    ASSERT_TRUE(Achievements::Initialize());
    server_->file("Badge/b1.png", "PNGDATA");
    const std::string folder = (fs::path(EmuFolders::Cache) / "achievement_images").string();
    const std::string found = folder + "/achievement_b1.png", missing = folder + "/achievement_b2.png";
    {
        auto lock = Achievements::LockClient();
        Achievements::DownloadImage(server_->url() + "/Badge/b1.png", found);
        Achievements::DownloadImage(server_->url() + "/Badge/b2.png", missing);
    }
    // Waits until both requests are finished. Checked any earlier, the missing file would be
    // absent simply because its answer had not come yet.
    ASSERT_TRUE(
        poll_until("the badges' downloads", [] { return !Achievements::S().http->HasAnyRequests(); }));
    EXPECT_EQ(qor_test::read_file(found), "PNGDATA");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(Client, MemoryReadsStopAtTheEndOfTheScratchpad) {
    // The reader's flat addresses place the scratchpad right after main memory, so address r + n
    // is Scratch[n].
    const u32 r = eeRamSize;
    const u8 pattern[4] = {0x11, 0x22, 0x33, 0x44};
    std::memcpy(eeMem.Scratch + 0x3FFC, pattern, 4);
    eeMem.Main[0x100] = 0x5A;
    struct Case {
        u32 address, count, read;
    };
    // The scratchpad has 0x4000 bytes. Four bytes at 0x3FFC end exactly there and are read; four
    // at 0x3FFD would end at 0x4001, and the result is 0, not a partial 3. 0xFFFFFFFF + 4 wraps to
    // 3 in 32 bits, so a bounds check on a wrapped sum would let it through. The last case reads a
    // count that is no power of two.
    const Case cases[] = {{r + 0x3FFC, 4, 4}, {r + 0x3FFD, 4, 0}, {0x100, 1, 1}, {0xFFFFFFFFu, 4, 0}, {r + 0x3FF0, 3, 3}};
    for (const Case& c : cases) {
        u8 out[8] = {};
        EXPECT_EQ(Achievements::ClientReadMemory(c.address, out, c.count, nullptr), c.read) << std::hex << c.address;
    }
    u8 out[4] = {};
    ASSERT_EQ(Achievements::ClientReadMemory(r + 0x3FFC, out, 4, nullptr), 4u);
    EXPECT_EQ(std::memcmp(out, pattern, 4), 0);
    ASSERT_EQ(Achievements::ClientReadMemory(0x100, out, 1, nullptr), 1u);
    EXPECT_EQ(out[0], 0x5A);
    // The log names the refused address as the caller gave it, with the scratchpad's offset still
    // on top of the memory size.
    char expected[96];
    std::snprintf(expected, sizeof expected, "[Achievements] Ignoring out of bounds memory peek of 4 bytes at %08X.",
                  r + 0x3FFD);
    EXPECT_TRUE(log_->has(expected)) << log_->joined();
}

TEST_F(Client, APasswordLoginWithAchievementsOffUsesAClientOfItsOwnAndStoresTheNameAsTyped) {
    // With the feature off and Initialize never called, there is no running client that the login
    // could borrow.
    EmuConfig.Achievements.Enabled = false;
    server_->answer("login2", R"({"Success":true,"User":"ann","DisplayName":"Ann","Token":"tok-9"})");
    Error error;
    ASSERT_TRUE(Achievements::LoginWithPassword("Ann", "pw", &error)) << error.GetDescription();
    EXPECT_FALSE(Achievements::IsActive());
    // The server answers with the user "ann", while "Ann" was typed, so this tells which of the
    // two names is stored.
    EXPECT_EQ(Host::GetBaseStringSettingValue("Achievements", "Username"), "Ann");
    const std::string stamp = Host::GetBaseStringSettingValue("Achievements", "LoginTimestamp");
    EXPECT_NEAR(std::stoll(stamp), static_cast<long long>(std::time(nullptr)), 120);
    INISettingsInterface saved(secrets_file());
    ASSERT_TRUE(saved.Load());
    std::string token;
    EXPECT_TRUE(saved.GetStringValue("Achievements", "Token", &token));
    EXPECT_EQ(token, "tok-9");
    const std::vector<std::string> sent = server_->requests();
    // The whole exchange is one request, and the comparison below covers its complete body, so an
    // added or reordered parameter fails the test.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "r=login2&u=Ann&p=pw");
    for (const std::string& line : log_->texts()) EXPECT_EQ(line.find("tok-9"), std::string::npos) << line;
}

TEST_F(Client, ARefusedPasswordLoginStoresNothing) {
    server_->answer("login2", R"({"_status":401,"Success":false,"Error":"Invalid user/password combination."})");
    Error error;
    EXPECT_FALSE(Achievements::LoginWithPassword("ann", "wrong", &error));
    EXPECT_EQ(error.GetDescription(), "Invalid credentials: Invalid user/password combination.");
    // SetUp cleared the base settings, so an empty name means that the refused login wrote none.
    EXPECT_EQ(Host::GetBaseStringSettingValue("Achievements", "Username"), "");
    EXPECT_TRUE(log_->has("Login failed: Invalid credentials: Invalid user/password combination."));
}

TEST_F(Client, APasswordLoginWaitsWithoutHoldingTheClientLock) {
    ASSERT_NO_FATAL_FAILURE(start_logged_in());
    server_->answer("login2", R"({"Success":true,"User":"bob","DisplayName":"Bob","Token":"tok-2"})");
    // Placed only after start_logged_in, whose own token login uses the same request name and
    // would otherwise be held too.
    server_->hold("login2");
    // The token login is already in the server's log, so the wait below looks for one request more
    // than this.
    const size_t before = server_->requests().size();
    bool result = false;
    std::thread login([&] { result = Achievements::LoginWithPassword("bob", "pw", nullptr); });
    // This is the plain poll, which does not run the client's IdleUpdate on this thread. On
    // failure the answer is released and the thread joined before FAIL returns, since destroying a
    // joinable std::thread terminates the program.
    if (!qor_test::poll_until([&] { return server_->requests().size() > before; })) {
        server_->release("login2");
        login.join();
        FAIL() << "the server never took the password login\n" << arrived();
    }
    // The emulation thread's frame takes the lock while the login waits.
    Achievements::FrameUpdate();
    { auto lock = Achievements::LockClient(); }
    // Comes after both uses of the lock on purpose: if the login held the lock while waiting for
    // its answer, this thread would block above and never get here.
    server_->release("login2");
    // Joining also makes the thread's write to result visible to the check that follows.
    login.join();
    EXPECT_TRUE(result);
    EXPECT_STREQ(Achievements::GetLoggedInUserName(), "bob");
}

TEST_F(Client, BadgeFileNamesComeOnlyFromPlainNames) {
    ASSERT_TRUE(Achievements::Initialize());
    struct Case {
        const char* user;
        const char* file;
    };
    // Each separator or colon becomes one underscore and dots stay, so "..\\x" turns into ".._x",
    // a single file name and no step to a parent folder.
    const Case users[] = {{"ann", "user_ann.png"}, {"a/b:c", "user_a_b_c.png"}, {"..\\x", "user_.._x.png"}};
    for (const Case& c : users)
        EXPECT_EQ(fs::path(Achievements::GetUserBadgePath(c.user)).filename().string(), c.file) << c.user;
    EXPECT_EQ(Achievements::GetUserBadgePath(""), "");
    // Image names are refused rather than rewritten, and more strictly than user names: one dot is
    // enough, as in "x.y", and so is an empty name.
    for (const char* name : {"../evil", "a/b", "..", "x.y", ""}) EXPECT_FALSE(Achievements::IsSafeImageName(name)) << name;
    for (const char* name : {"12345", "ab_c-D"}) EXPECT_TRUE(Achievements::IsSafeImageName(name)) << name;
    // An achievement whose badge name is refused gets an empty path, not a cleaned-up one.
    rc_client_achievement_t unsafe{};
    unsafe.badge_name = "../../evil";
    unsafe.title = "x";
    EXPECT_EQ(Achievements::GetAchievementBadgePath(&unsafe, RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED), "");
}

// Initialize is not called here, so Logout has no client to work with. The three lookups must
// return false, which means that the keys are removed and not just set to empty strings.
TEST_F(Client, LogoutWithoutAClientStillClearsTheCredentials) {
    core_test::base_settings().SetStringValue("Achievements", "Username", "ann");
    core_test::base_settings().SetStringValue("Achievements", "LoginTimestamp", "5");
    secrets_->SetStringValue("Achievements", "Token", "t");
    Achievements::Logout();
    std::string v;
    EXPECT_FALSE(core_test::base_settings().GetStringValue("Achievements", "Username", &v));
    EXPECT_FALSE(core_test::base_settings().GetStringValue("Achievements", "LoginTimestamp", &v));
    EXPECT_FALSE(secrets_->GetStringValue("Achievements", "Token", &v));
}

} // namespace
