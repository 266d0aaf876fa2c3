/*
 * Gives each achievements test its own folder, a local Python server, a captured log and a GS
 * thread with the null renderer. SetUp points the Host setting at that server, so the client's
 * requests arrive there, and TearDown stops the client before the GS thread and the server. Server
 * and its process exchange everything but the requests themselves through files: answers, served
 * files, the port, the request log and the hold and release markers. Log lines from all threads
 * gather in one list behind a mutex, so only one LogLines can be in use at a time.
 */
#include "tests/core/Achievements/achievements_fixture.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"
#include "core/ee/memory/EeMemory.h"

#include "GS/GS/GS.h"
#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Config.h"
#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/files.h"
#include "tests/support/poll_ceiling.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace achievements_test {

namespace {

std::mutex g_lines_mutex;
// Kept at file level because the log callback is a plain function that gets no pointer to a
// LogLines object.
std::vector<std::string> g_lines;

void sink(LogLevel, LogColour, std::string_view text) {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    // Copies the characters, as a string_view does not keep its text alive after the call.
    g_lines.emplace_back(text);
}

// SetUp hands pointers to these three to the GS thread's machine. They live as long as the program
// and the vector is never resized, so the pointers stay valid from one test to the next.
std::vector<u8> g_priv(8192);
InFlightCount g_in_flight;
u64 g_transfer_regs[3] = {};

} // namespace

// The old lines are cleared before the callback is set, so no line of the new test can be lost to
// the clearing.
LogLines::LogLines() {
    {
        std::lock_guard<std::mutex> lock(g_lines_mutex);
        g_lines.clear();
    }
    SetHostLogCallback(LogLevel::Trace, sink);
}

LogLines::~LogLines() {
    SetHostLogCallback(LogLevel::None, nullptr);
}

// Returns a copy taken under the lock, so has and joined can walk the lines while other threads go
// on logging.
std::vector<std::string> LogLines::texts() const {
    std::lock_guard<std::mutex> lock(g_lines_mutex);
    return g_lines;
}

bool LogLines::has(const std::string& text) const {
    for (const std::string& line : texts())
        if (line.find(text) != std::string::npos) return true;
    return false;
}

std::string LogLines::joined() const {
    std::string all;
    for (const std::string& line : texts()) all += line + "\n";
    return all;
}

Server::Server(const std::filesystem::path& folder) : folder_(folder) {
    std::filesystem::create_directories(folder_ / "answers");
    std::filesystem::create_directories(folder_ / "www");
    const std::string script = std::string(QOR_ACHIEVEMENTS_TEST_DIR) + "/achievements_server.py";
    // A named, writable string, because argv needs char pointers that stay valid through the
    // spawn.
    std::string path = folder_.string();
    char python[] = "python3";
    char* argv[] = {python, const_cast<char*>(script.c_str()), path.data(), nullptr};
    // A pid of -1 stands for no running server, and the destructor then has nothing to stop.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // The server writes its port once it listens; one that neither listens nor ends is not started.
    const bool listens =
        qor_test::poll_until([&] { return pid_ <= 0 || std::filesystem::exists(folder_ / "port"); },
                             [&] {
                                 int status;
                                 // Notices a server that ended early and reaps it; the condition
                                 // above then holds at once, so the wait does not run to its
                                 // ceiling.
                                 if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
                             });
    if (listens && pid_ > 0) port_ = std::atoi(qor_test::read_file(folder_ / "port").c_str());
}

Server::~Server() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status;
    // Reaps the process, so no zombie is left and the server is gone when the destructor returns.
    waitpid(pid_, &status, 0);
}

std::vector<std::string> Server::requests() const {
    std::vector<std::string> lines;
    // Read anew on each call, one request per line; if there is no log yet, the result is empty.
    std::ifstream in(folder_ / "log");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

void Server::answer(const std::string& request, const std::string& json) const {
    // The request's name is the file's name: "login2" becomes answers/login2.json.
    qor_test::write_file(folder_ / "answers" / (request + ".json"), json);
}

void Server::file(const std::string& path, const std::string& bytes) const {
    // The path may contain folders, as in "Badge/b1.png", which needs www/Badge first.
    std::filesystem::create_directories((folder_ / "www" / path).parent_path());
    qor_test::write_file(folder_ / "www" / path, bytes);
}

void Server::hold(const std::string& request) const {
    qor_test::write_file(folder_ / ("hold-" + request), "");
}

void Server::release(const std::string& request) const {
    // Adds a second marker and leaves the hold file where it is.
    qor_test::write_file(folder_ / ("release-" + request), "");
}

void AchievementsFixture::SetUp() {
    log_ = std::make_unique<LogLines>();
    core_test::base_settings().Clear();
    secrets_ = std::make_unique<INISettingsInterface>(secrets_file());
    {
        auto lock = Host::LockSettings();
        // The settings keep a raw pointer, while secrets_ owns the object; TearDown has to take
        // the layer out before the object goes away.
        Host::GetSettingsInterface()->SetLayer(LayeredSettingsInterface::LAYER_SECRETS, secrets_.get());
    }
    server_ = std::make_unique<Server>(dir_ / "server");
    // A failed ASSERT leaves SetUp here, yet googletest still runs TearDown, which therefore
    // checks server_ and whether the GS thread is open.
    ASSERT_TRUE(server_->ok()) << "the test server did not start";
    core_test::base_settings().SetStringValue("Achievements", "Host", server_->url().c_str());
    EmuFolders::Cache = (dir_ / "cache").string();
    std::filesystem::create_directories(EmuFolders::Cache);
    EmuFolders::Resources = (dir_ / "resources").string();
    EmuConfig.Achievements = ZamrixConfig::AchievementsOptions();
    EmuConfig.Achievements.Enabled = true;
    Achievements::S().request_timeout = 60.0f;
    ASSERT_TRUE(SysMemoryReserve());
    EmuConfig.GS = ZamrixConfig::GSOptions();
    EmuConfig.GS.Renderer = static_cast<s8>(GSRendererType::Null);
    MTGS::Machine m;
    m.priv_regs = g_priv.data();
    m.path_in_flight[2] = &g_in_flight;
    m.transfer_regs = g_transfer_regs;
    // The machine is set before the thread starts, so the thread never runs without these
    // pointers.
    MTGS::SetMachine(m);
    ASSERT_TRUE(MTGS::StartThread());
    ImGuiFullscreen::ClearNotifications();
    ImGuiManager::ClearOSDMessages();
}

void AchievementsFixture::TearDown() {
    // Lets go of answers that a failed test may still be holding, before the shutdown has to deal
    // with the requests waiting for them.
    if (server_) server_->release("login2"), server_->release("loadgame");
    Achievements::Shutdown(false);
    // Comes after the client's shutdown, so that work the client queued for the GS thread is done
    // before that thread ends.
    drain_gs();
    MTGS::ShutdownThread();
    VMManager::Internal::SetStateDirectly(VMState::None);
    VMManager::Internal::SetDiscDetails("", "", "", "", 0);
    {
        auto lock = Host::LockSettings();
        Host::GetSettingsInterface()->SetLayer(LayeredSettingsInterface::LAYER_SECRETS, nullptr);
    }
    server_.reset();
    log_.reset();
}

std::string AchievementsFixture::secrets_file() const {
    return (dir_ / "secrets.ini").string();
}

::testing::AssertionResult AchievementsFixture::poll_until(const std::string& awaited,
                                                           const std::function<bool()>& done) {
    // IdleUpdate runs on the test's thread during the wait and lets the client handle answers that
    // have arrived.
    if (qor_test::poll_until(done, [] { Achievements::IdleUpdate(); })) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "still waiting for " << awaited << " after " << qor_test::kLostEventCeiling.count() << " s\n"
           << arrived();
}

std::string AchievementsFixture::arrived() const {
    std::string text = "the server took:\n";
    // Either object may be missing when SetUp stopped early, so both are checked.
    for (const std::string& request : server_ ? server_->requests() : std::vector<std::string>{})
        text += "  " + request + "\n";
    return text + "the client logged:\n" + (log_ ? log_->joined() : std::string());
}

void AchievementsFixture::drain_gs() {
    if (MTGS::IsOpen()) MTGS::WaitGS(false);
}

void AchievementsFixture::start_logged_in() {
    server_->answer("login2", R"({"Success":true,"User":"ann","DisplayName":"Ann","Token":"tok-1","Score":10,)"
                              R"("SoftcoreScore":2,"Messages":1})");
    core_test::base_settings().SetStringValue("Achievements", "Username", "ann");
    // Put straight into the secrets layer, where Initialize finds it, so this login needs no
    // password.
    secrets_->SetStringValue("Achievements", "Token", "tok-1");
    ASSERT_TRUE(Achievements::Initialize());
    ASSERT_TRUE(
        poll_until("the login's greeting", [] { return Achievements::GetLoggedInUserName() != nullptr; }));
}

// Sets no answers for the game's requests; the test has to give them to the server before it calls
// this.
void AchievementsFixture::load_known_game() {
    VMManager::Internal::SetStateDirectly(VMState::Running);
    ASSERT_NO_FATAL_FAILURE(start_logged_in());
    {
        auto lock = Achievements::LockClient();
        // A made-up hash set directly, so that no disc is needed; it must be in place before
        // BeginLoadGame and is written under the client lock.
        Achievements::S().game_hash = "0123456789abcdef0123456789abcdef";
        Achievements::BeginLoadGame();
    }
    ASSERT_TRUE(poll_until("the game's load", [] { return Achievements::HasActiveGame(); }));
    // The load queued the windows' clearing on the GS thread; the test opens windows in that thread's
    // place, so it lets the thread catch up first, as the thread's own later frames would come after it.
    drain_gs();
}

// The lists are inserted as raw JSON, so "[]" stands for none. The extra text follows the
// leaderboards directly and has to bring its own leading comma, as in ,"Key":1.
std::string game_answer(u32 id, const std::string& achievements, const std::string& leaderboards,
                        const std::string& extra) {
    return R"({"Success":true,"GameID":)" + std::to_string(id) + R"(,"Title":"Ombrelune","ImageName":"g123",)" +
           R"("Achievements":)" + achievements + R"(,"Leaderboards":)" + leaderboards + extra + "}";
}

} // namespace achievements_test
