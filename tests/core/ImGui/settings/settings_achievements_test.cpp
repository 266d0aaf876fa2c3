// The Achievements page and its login window against the service's loopback stand-in: the login typed,
// run on the CPU thread (or a worker of ours where there is none), its outcome stored in the base and
// secrets layers, the questions after it, the profile and logout rows, and the popups' sounds previewed
// through SDL's dummy audio driver.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/Achievements/Achievements.h"
#include "core/Achievements/AchievementsState.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/achievements_account.h"
#include "core/ImGui/settings/achievements_login.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/VMManager/VMManager.h"
#include "core/ee/memory/EeMemory.h"
#include "host/devices/audio/sound_player.h"
#include "tests/core/Achievements/achievements_fixture.h"
#include "tests/core/FullscreenUI/fullscreen_ui_gs_thread.h"
#include "tests/support/command.h"
#include "tests/support/poll_ceiling.h"

#include "common/EmuFolders.h"
#include "common/HostSettings.h"
#include "common/LayeredSettingsInterface.h"
#include "common/Timer.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

namespace Host {
// Switches of the test host: the first makes it refuse work for the CPU thread, the second records
// the last address it was asked to open.
extern bool g_cpu_thread_refuses;
extern std::string g_opened_url;
} // namespace Host

namespace {

namespace fs = std::filesystem;
using namespace settings_test;

// GoogleTest takes ownership of a registered environment, so it is not deleted here. As a
// namespace-scope initializer this runs before the tests start.
const auto* const g_gs = ::testing::AddGlobalTestEnvironment(new fullscreen_ui_test::GsThreadEnvironment);

// The login answer used throughout: user "ann" and token "tok-7" are the values later looked for
// in the settings files.
constexpr const char* kAnn = R"({"Success":true,"User":"ann","DisplayName":"Ann","Token":"tok-7"})";

// Connects the page to a local server, a secrets file and the base fixture's CPU queue. A login
// passes from the window into that queue and does nothing until a test calls RunPending, which
// lets a test look at the state before and after. The password is kept in the window's own field,
// the user name goes to the base settings and the token to the secrets layer.
class AchievementsPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        secrets_ = std::make_unique<INISettingsInterface>(dir_.file("secrets.ini"));
        {
            // The inner block releases the settings lock before the server and the base settings
            // are touched.
            auto lock = Host::LockSettings();
            Host::GetSettingsInterface()->SetLayer(LayeredSettingsInterface::LAYER_SECRETS, secrets_.get());
        }
        server_ = std::make_unique<achievements_test::Server>(dir_ / "server");
        // A fatal failure in SetUp skips the test body, but TearDown still runs.
        ASSERT_TRUE(server_->ok()) << "the test server did not start";
        // The service's address is a setting, so this is what sends the client's requests to the
        // local server.
        base().SetStringValue("Achievements", "Host", server_->url().c_str());
        EmuFolders::Cache = (dir_ / "cache").string();
        EmuFolders::Resources = (dir_ / "resources").string();
        fs::create_directories(EmuFolders::Cache);
    }
    void TearDown() override {
        // The window's open flag and fields are shared state. Cancel closes a window that a test
        // left open, and the fields are emptied first so that no typed password is carried over.
        if (FullscreenUI::S().achievements_login_open) {
            FullscreenUI::SetAchievementsLoginFields("", "");
            press("Cancel", [] { FullscreenUI::DrawAchievementsLoginWindow(); }, false);
        }
        // Background tasks finish before anything they use goes away. The client is then shut down
        // while its server still exists, and the GS queue is drained so that a late toast does not
        // appear in the next test.
        FullscreenUI::WaitForAchievementsTasks();
        Host::g_cpu_thread_refuses = false;
        Achievements::Shutdown(false);
        VMManager::Internal::SetStateDirectly(VMState::None);
        fullscreen_ui_test::drain_gs_thread();
        {
            auto lock = Host::LockSettings();
            // The settings hold a plain pointer to secrets_, so the layer is detached before the
            // fixture destroys the object.
            Host::GetSettingsInterface()->SetLayer(LayeredSettingsInterface::LAYER_SECRETS, nullptr);
        }
        server_.reset();
        SettingsPageTest::TearDown();
    }

    void page() { page_frame([] { FullscreenUI::DrawAchievementsSettingsPage(); }); }
    // The page is pressed with press()'s default last argument, while the login window and the
    // message dialog pass false.
    bool press_page(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawAchievementsSettingsPage(); });
    }
    void window() { frame([] { FullscreenUI::DrawAchievementsLoginWindow(); }); }
    bool press_window(std::string_view label) {
        return press(label, [] { FullscreenUI::DrawAchievementsLoginWindow(); }, false);
    }
    bool answer_message(std::string_view button) {
        return press(button, [] { ImGuiFullscreen::DrawMessageDialog(); }, false);
    }
    std::optional<std::string> secret(const char* key) {
        // Saves the layer, then asks an outside tool for the key, so the value is the one in the
        // file. A missing key makes the tool fail and gives nullopt, which keeps it apart from a
        // key stored empty; the line break at the end is cut off.
        EXPECT_TRUE(secrets_->Save());
        int rc = 0;
        const std::string out = qor_test::run_output(
            "crudini --get " + qor_test::quoted(dir_ / "secrets.ini") + " Achievements " + key + " 2>/dev/null", &rc);
        if (rc != 0) return std::nullopt;
        return out.substr(0, out.find('\n'));
    }
    // Opens the window as the page's "Login" row does, types and presses "Login"; the task waits on the CPU
    // queue.
    void begin_login(const char* user, const char* password) {
        // The window is drawn once before the fields are filled, and the press comes last, since
        // "Login" stays disabled while either field is empty.
        FullscreenUI::OpenAchievementsLoginWindow();
        window();
        FullscreenUI::SetAchievementsLoginFields(user, password);
        ASSERT_TRUE(press_window("Login"));
    }
    // A running system whose game the service knows, with achievements: the client logged in with a token
    // and the game loaded from a hash it already has.
    void run_known_game() {
        // Memory is reserved before the client starts, because the achievement's condition reads
        // an address in it. The two answers are also set in advance: starting the client sends the
        // login, and the server must know its reply by then.
        ASSERT_TRUE(SysMemoryReserve());
        server_->answer("login2", kAnn);
        server_->answer("loadgame", achievements_test::game_answer(
                                        77, R"([{"ID":5,"Title":"First","Description":"d","Points":10,)"
                                            R"("BadgeName":"b1","MemAddr":"0xH0100=3"}])"));
        // With a stored name and token the client logs in by itself, so no window is needed here.
        base().SetStringValue("Achievements", "Username", "ann");
        secrets_->SetStringValue("Achievements", "Token", "tok-7");
        EmuConfig.Achievements = ZamrixConfig::AchievementsOptions();
        EmuConfig.Achievements.Enabled = true;
        VMManager::Internal::SetStateDirectly(VMState::Running);
        ASSERT_TRUE(Achievements::Initialize());
        // The login must be complete before the game is loaded, since loading needs a logged-in
        // user.
        ASSERT_TRUE(
            until("the login's greeting", [] { return Achievements::GetLoggedInUserName() != nullptr; }));
        {
            // The hash is set and the load begun under the client lock; the block ends before the
            // wait, so the lock is not held while until() polls.
            auto lock = Achievements::LockClient();
            Achievements::S().game_hash = "0123456789abcdef0123456789abcdef";
            Achievements::BeginLoadGame();
        }
        ASSERT_TRUE(until("the game's load", [] { return Achievements::HasActiveGame(); }));
    }
    // The service answers on its own threads; the client takes the answers as it polls. An answer that never
    // comes fails at the ceiling with what the server took.
    ::testing::AssertionResult until(const std::string& awaited, const std::function<bool()>& done) const {
        // The client's idle update runs between checks, because an answer that has arrived changes
        // nothing until the client polls. When time runs out, the list of received requests shows
        // how far the exchange got.
        if (qor_test::poll_until(done, [] { Achievements::IdleUpdate(); }))
            return ::testing::AssertionSuccess();
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        failure << "still waiting for " << awaited << " after " << qor_test::kLostEventCeiling.count()
                << " s; the server took:";
        for (const std::string& request : server_->requests())
            failure << "\n  " << request;
        return failure;
    }
    // The whole buffer is checked, not just the first byte: a string cut short by a leading zero
    // would look empty and still hold the rest of the password.
    bool password_wiped() {
        const char* p = FullscreenUI::GetAchievementsLoginPasswordField();
        return std::all_of(p, p + FullscreenUI::kAchievementsLoginFieldSize, [](char c) { return c == 0; });
    }

    std::unique_ptr<INISettingsInterface> secrets_;
    std::unique_ptr<achievements_test::Server> server_;
};

TEST(AchievementsAccount, TimestampsReadTheirLeadingDigits) {
    struct Case {
        const char* text;
        u64 value;
    };
    // Reading stops at the first character that is not a digit, so "123abc" is 123 and "abc123" is
    // 0. The largest 64-bit value passes, one more gives 0 instead of wrapping or clamping, and a
    // leading zero does not mean octal.
    for (const Case& c : std::vector<Case>{{"123abc", 123},
                                           {"abc123", 0},
                                           {"", 0},
                                           {"18446744073709551615", 18446744073709551615ull},
                                           {"18446744073709551616", 0},
                                           {"99999999999999999999x", 0},
                                           {"0042", 42}})
        EXPECT_EQ(FullscreenUI::ParseLoginTimestamp(c.text), c.value) << c.text;
}

TEST(AchievementsAccount, TheProfileAddressEncodesTheName) {
    // Plain letters stay as they are. In the second name the space, slashes, "?", "#" and "&" are
    // encoded with lowercase hex while the dots stay, so ".." cannot climb out of the /user/ path
    // and "?" cannot start a query.
    EXPECT_EQ(FullscreenUI::AchievementsProfileAddress("https://a.invalid", "ann"), "https://a.invalid/user/ann");
    EXPECT_EQ(FullscreenUI::AchievementsProfileAddress("https://a.invalid", "a b/../c?d#e&f"),
              "https://a.invalid/user/a%20b%2f..%2fc%3fd%23e%26f");
}

TEST_F(AchievementsPage, LoginNeedsBothFieldsRunsOnceAndStoresUserTimestampAndToken) {
    server_->answer("login2", kAnn);
    page();
    ASSERT_NE(row("Not Logged In"), nullptr);
    EXPECT_FALSE(row("Not Logged In")->enabled);
    ASSERT_TRUE(press_page("Login"));
    EXPECT_TRUE(FullscreenUI::S().achievements_login_open);
    window();
    // press_window returns false for a button that cannot be pressed. An empty pair, a missing
    // password and a missing name are tried in turn, and each must keep "Login" disabled.
    EXPECT_FALSE(press_window("Login"));
    FullscreenUI::SetAchievementsLoginFields("ann", "");
    EXPECT_FALSE(press_window("Login"));
    FullscreenUI::SetAchievementsLoginFields("", "pw");
    EXPECT_FALSE(press_window("Login"));
    FullscreenUI::SetAchievementsLoginFields("ann", "pw");
    ASSERT_TRUE(press_window("Login"));
    // The running state begins with the press and not when the task is picked up, so the window is
    // already locked while the task waits in the queue.
    EXPECT_TRUE(FullscreenUI::IsAchievementsLoginRunning());
    EXPECT_EQ(cpu_.PendingCount(), 1u);
    // A second press, Cancel and a close request while the login runs do nothing.
    EXPECT_FALSE(press_window("Login"));
    EXPECT_FALSE(press_window("Cancel"));
    EXPECT_EQ(cpu_.PendingCount(), 1u);
    ASSERT_NE(row("Logging in..."), nullptr);

    // The clock is read before and after the login, and the stored timestamp must lie between the
    // two, so the test does not depend on the exact second.
    const std::time_t before = std::time(nullptr);
    EXPECT_EQ(cpu_.RunPending(), 1u);
    EXPECT_FALSE(FullscreenUI::IsAchievementsLoginRunning());
    EXPECT_TRUE(FullscreenUI::HasAchievementsLoginSucceeded());
    EXPECT_EQ(on_disk("Achievements", "Username"), "ann");
    const u64 stamp = FullscreenUI::ParseLoginTimestamp(on_disk("Achievements", "LoginTimestamp").value_or(""));
    EXPECT_GE(stamp, static_cast<u64>(before));
    EXPECT_LE(stamp, static_cast<u64>(std::time(nullptr)));
    EXPECT_EQ(secret("Token"), "tok-7");
    // The token belongs in the secrets file alone; a copy in the base settings would put it in the
    // ordinary configuration.
    EXPECT_EQ(on_disk("Achievements", "Token"), std::nullopt);
    const auto sent = server_->requests();
    // One request, with exactly the typed name and password, shows that the refused second press
    // did not send another.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], "r=login2&u=ann&p=pw");

    window();
    ASSERT_NE(row("Successfully logged in as ann."), nullptr);
    EXPECT_TRUE(password_wiped());
    // After a success the button must not start a second login from the same window.
    EXPECT_FALSE(press_window("Login"));
}

TEST_F(AchievementsPage, DismissAsksForTrackingThenHardcore) {
    server_->answer("login2", kAnn);
    begin_login("ann", "pw");
    cpu_.RunPending();
    // Dismiss closes the window first and then asks about achievements and hardcore mode, one
    // after the other, because both are still off.
    ASSERT_TRUE(press_window("Dismiss"));
    EXPECT_FALSE(FullscreenUI::S().achievements_login_open);
    ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    ASSERT_TRUE(answer_message("Yes")); // "Enable Achievements"
    EXPECT_EQ(on_disk("Achievements", "Enabled"), "true");
    EXPECT_EQ(cpu_.PendingCount(), 1u); // the settings applied on the CPU thread
    ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    ASSERT_TRUE(answer_message("Yes")); // "Enable Hardcore Mode"
    EXPECT_EQ(on_disk("Achievements", "ChallengeMode"), "true");
    // No system runs: nothing to reset.
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());

    // With both on, Dismiss asks nothing.
    begin_login("ann", "pw");
    // This also works off the settings update that the earlier answer left in the queue, along
    // with the new login.
    cpu_.RunPending();
    ASSERT_TRUE(press_window("Dismiss"));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());

    // Tracking on and hardcore off: only the hardcore question, and "No" stores nothing.
    base().SetBoolValue("Achievements", "ChallengeMode", false);
    begin_login("ann", "pw");
    cpu_.RunPending();
    ASSERT_TRUE(press_window("Dismiss"));
    ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    ASSERT_TRUE(answer_message("No"));
    EXPECT_EQ(on_disk("Achievements", "ChallengeMode"), "false");
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
}

TEST_F(AchievementsPage, AFailedLoginToastsOnTheGSThreadAndKeepsThePasswordForAnotherTry) {
    server_->answer("login2", R"({"_status":401,"Success":false,"Error":"Invalid user/password combination."})");
    // The password is deliberately a visible value, so that the check below can tell a kept field
    // from a wiped one.
    begin_login("ann", "wrong");
    // Blanked before the task runs, so the text read later must come from this failure.
    ImGuiFullscreen::ShowToast("", "", 0.0f);
    cpu_.RunPending();
    EXPECT_FALSE(FullscreenUI::IsAchievementsLoginRunning());
    EXPECT_FALSE(FullscreenUI::HasAchievementsLoginSucceeded());
    // The failure is found in the CPU task but its toast is queued for the GS thread. Without this
    // wait the blank toast could still be the one read.
    fullscreen_ui_test::drain_gs_thread();
    const std::string toast = ImGuiFullscreen::GetToast().message;
    // rfind with position 0 matches only at the start, so this checks the opening of the message;
    // the service's own text and the advice may follow anywhere after it.
    EXPECT_EQ(toast.rfind("Login failed.\nError: ", 0), 0u) << toast;
    EXPECT_NE(toast.find("Invalid user/password combination."), std::string::npos) << toast;
    EXPECT_NE(toast.find("Please check your username and password, and try again."), std::string::npos);
    EXPECT_EQ(std::string(FullscreenUI::GetAchievementsLoginPasswordField()), "wrong");
    // A failed login must leave no token behind.
    EXPECT_EQ(secret("Token"), std::nullopt);
    // Editable again, and Cancel closes the window with both fields wiped.
    ASSERT_TRUE(press_window("Cancel"));
    EXPECT_FALSE(FullscreenUI::S().achievements_login_open);
    EXPECT_TRUE(password_wiped());
}

TEST_F(AchievementsPage, ALoginTaskDroppedUnrunLetsTheWindowClose) {
    {
        Host::CPUThreadQueue doomed;
        // The login is queued on a queue that is destroyed without running it, as happens when the
        // CPU thread ends with work pending. The running state must still end, or the window could
        // not be closed.
        Host::InstallCPUThreadQueue(&doomed);
        begin_login("ann", "pw");
        EXPECT_TRUE(FullscreenUI::IsAchievementsLoginRunning());
        // The fixture's queue is put back while the other still exists, so the host never holds a
        // pointer to a destroyed queue.
        Host::InstallCPUThreadQueue(&cpu_);
    } // the queue goes with its work
    EXPECT_FALSE(FullscreenUI::IsAchievementsLoginRunning());
    ASSERT_TRUE(press_window("Cancel"));
    EXPECT_FALSE(FullscreenUI::S().achievements_login_open);
    // No request reached the server, so the task was dropped and not run during destruction.
    EXPECT_TRUE(server_->requests().empty());
}

TEST_F(AchievementsPage, WithoutACPUThreadLoginAndLogoutRunOnAWorker) {
    server_->answer("login2", kAnn);
    // With the host refusing work, the login cannot wait in cpu_. It runs on a worker thread
    // instead, and the test has to wait for that worker before it reads any result.
    Host::g_cpu_thread_refuses = true;
    begin_login("ann", "pw");
    FullscreenUI::WaitForAchievementsTasks();
    EXPECT_TRUE(FullscreenUI::HasAchievementsLoginSucceeded());
    EXPECT_EQ(secret("Token"), "tok-7");
    ASSERT_TRUE(press_window("Dismiss"));
    // The question after Dismiss is closed unanswered, since this test is about the login and
    // logout alone.
    ImGuiFullscreen::CloseMessageDialog();
    page();
    ASSERT_TRUE(press_page("Logout"));
    FullscreenUI::WaitForAchievementsTasks();
    EXPECT_EQ(secret("Token"), std::nullopt);
    EXPECT_EQ(on_disk("Achievements", "Username"), std::nullopt);
    page();
    EXPECT_NE(row("Not Logged In"), nullptr);
}

TEST_F(AchievementsPage, TheAccountRowShowsTheTokensDateAndOpensTheEncodedProfile) {
    base().SetStringValue("Achievements", "Username", "a b/c");
    // The trailing letters are ignored, so the row must show the date of second 123.
    base().SetStringValue("Achievements", "LoginTimestamp", "123abc");
    secrets_->SetStringValue("Achievements", "Token", "tok");
    // The date as the C library's local time prints it, under a zone of our choosing.
    const char* old_tz = std::getenv("TZ");
    // The old zone is copied because setenv may invalidate the pointer that getenv returned.
    const std::string kept = old_tz ? old_tz : "";
    // This zone is five and a half hours ahead of UTC, so second 123 is 05:32:03 on the first day
    // of 1970. A result in UTC would differ and be noticed. tzset makes the C library take up the
    // change.
    setenv("TZ", "Asia/Kolkata", 1);
    tzset();
    page();
    const std::string date = qor_test::run_output("TZ=Asia/Kolkata LC_ALL=C date -d @123 +%c");
    // The zone is restored before the first ASSERT that follows, so a failing test does not leave
    // the process in another zone.
    if (old_tz)
        setenv("TZ", kept.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    const RowRecord* user = nullptr;
    for (const RowRecord& r : recorder_.rows)
        if (r.title.find("a b/c") != std::string::npos) user = &r;
    ASSERT_NE(user, nullptr);
    // The output of date ends with a line break, which is cut off before the comparison.
    EXPECT_EQ(user->summary, "Login token generated on " + date.substr(0, date.find('\n')));
    EXPECT_EQ(FullscreenUI::TimeToPrintableString(123).empty(), false);

    Host::g_opened_url.clear();
    // The title carries an icon, which is stripped to get the label that press() looks for.
    ASSERT_TRUE(press_page(StripIcon(user->title)));
    // The queue is run before the recorded address is read, so a request to open it that is still
    // waiting there is not missed.
    cpu_.RunPending();
    EXPECT_EQ(Host::g_opened_url, server_->url() + "/user/a%20b%2fc");

    // Logout goes to the CPU thread and clears all three.
    ASSERT_TRUE(press_page("Logout"));
    EXPECT_EQ(cpu_.RunPending(), 1u);
    EXPECT_EQ(secret("Token"), std::nullopt);
    EXPECT_EQ(on_disk("Achievements", "Username"), std::nullopt);
    EXPECT_EQ(on_disk("Achievements", "LoginTimestamp"), std::nullopt);

    // An empty stored name: "Unknown", and no profile to open.
    secrets_->SetStringValue("Achievements", "Token", "tok");
    page();
    ASSERT_NE(row("Unknown"), nullptr);
    Host::g_opened_url.clear();
    ASSERT_TRUE(press_page("Unknown"));
    cpu_.RunPending();
    EXPECT_EQ(Host::g_opened_url, "");
}

TEST_F(AchievementsPage, TrackingAndTheNotificationSwitchesDecideTheRows) {
    page();
    EXPECT_TRUE(row("Enable Achievements")->enabled);
    for (const char* r : {"Enable Hardcore Mode", "Enable Spectator Mode", "Show Achievement Notifications",
                          "Overlay Position", "Enable In-Game Overlays"}) {
        // The rows are present but greyed while tracking is off. This differs from the
        // notification rows checked next, which are not drawn at all.
        ASSERT_NE(row(r), nullptr) << r;
        EXPECT_FALSE(row(r)->enabled) << r;
    }
    // N and L count as off without tracking.
    EXPECT_EQ(row("Notification Position"), nullptr);
    EXPECT_EQ(row("Unlock Notification Duration"), nullptr);
    // Turning tracking on enables the rows in the same frame.
    ASSERT_TRUE(press_page("Enable Achievements"));
    EXPECT_TRUE(row("Enable Hardcore Mode")->enabled);
    EXPECT_TRUE(row("Overlay Position")->enabled);
    // The position and duration rows appear when either switch is on, so shown is n or l. Each
    // duration row then follows its own switch: with n true and l false, the unlock row is enabled
    // and the leaderboard row greyed.
    struct Case {
        bool n, l;
        bool shown, unlock, leaderboard;
    };
    for (const Case& c : std::vector<Case>{{true, true, true, true, true},
                                           {true, false, true, true, false},
                                           {false, true, true, false, true},
                                           {false, false, false, false, false}}) {
        base().SetBoolValue("Achievements", "Notifications", c.n);
        base().SetBoolValue("Achievements", "LeaderboardNotifications", c.l);
        page();
        SCOPED_TRACE(testing::Message() << c.n << c.l);
        ASSERT_EQ(row("Notification Position") != nullptr, c.shown);
        // With both switches off the rows do not exist, and reading their enabled state would go
        // through a null pointer.
        if (!c.shown) continue;
        EXPECT_EQ(row("Unlock Notification Duration")->enabled, c.unlock);
        EXPECT_EQ(row("Leaderboard Notification Duration")->enabled, c.leaderboard);
    }
    // The last case left both notification switches off, yet the sound row is still there. With no
    // sound stored, it shows the default path under the resources folder.
    EXPECT_EQ(row("Notification Sound")->summary, (dir_ / "resources" / "sounds/achievements/message.wav").string());

    // Per game: no account and no sounds, and a game without its own "Enabled" disables the rows.
    open_game_store("SLUS-20062_000000AB.ini");
    page();
    EXPECT_EQ(row("Not Logged In"), nullptr);
    EXPECT_EQ(row("Notification Sound"), nullptr);
    // The global settings have tracking on, but the game does not inherit that here: hardcore
    // stays greyed until the game has a value of its own.
    EXPECT_FALSE(row("Enable Hardcore Mode")->enabled);
}

TEST_F(AchievementsPage, SoundsPreviewThroughSDLAndResetToTheirDefaults) {
    const std::string wav = dir_.file("ding.wav");
    // The sound file is made on the spot: a tenth of a second of mono, 16-bit audio at 22050
    // samples a second. Without the tool the test is skipped, not failed.
    if (!qor_test::run("sox -n -r 22050 -c 1 -b 16 " + qor_test::quoted(wav) + " synth 0.1 sine 440"))
        GTEST_SKIP() << "sox is not installed";
    // The dummy driver needs no sound device, and it must be named before the player opens its
    // audio output.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    host_audio::InstallSoundPlayer();
    base().SetStringValue("Achievements", "InfoSoundName", wav.c_str());
    page();
    EXPECT_EQ(row("Notification Sound")->summary, wav);
    ImGuiFullscreen::ShowToast("", "", 0.0f);
    ASSERT_TRUE(press_page("Notification Sound"));
    // The sound dialog's options are 0 to choose a file, 1 to preview and 2 to reset to the
    // default.
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "") << host_audio::GetSoundPlayer().error();
    // A tenth of 22050 is 2205 samples of two bytes each, so 4410 bytes must have been queued.
    // This shows that the file was decoded and handed over whole, which an empty toast alone would
    // not.
    EXPECT_EQ(host_audio::GetSoundPlayer().LastQueuedBytes(), 2205u * 2);

    // The unlock sound's default is missing from the resources folder.
    ASSERT_TRUE(press_page("Achievement Unlock Sound"));
    ImGuiFullscreen::ChooseFromChoiceDialog(1);
    // The failure names the full path that was tried, which here is the default one, because no
    // unlock sound is stored.
    EXPECT_EQ(ImGuiFullscreen::GetToast().message,
              "Failed to preview sound:\n" + (dir_ / "resources" / "sounds/achievements/unlock.wav").string());

    ASSERT_TRUE(press_page("Notification Sound"));
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Sound reset to default.");
    // Resetting deletes the key rather than storing the default path.
    EXPECT_EQ(on_disk("Achievements", "InfoSoundName"), std::nullopt);
    // Lowered so that the second reset, which finds no key to delete, can be seen to change
    // nothing and to say so with another message.
    FullscreenUI::S().settings_changed = false;
    ASSERT_TRUE(press_page("Notification Sound"));
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_EQ(ImGuiFullscreen::GetToast().message, "Sound is already using default.");
    EXPECT_FALSE(FullscreenUI::S().settings_changed);

    // A file chosen in the selector is stored; the selector closes either way.
    ASSERT_TRUE(press_page("Leaderboard Submit Sound"));
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    ASSERT_TRUE(ImGuiFullscreen::IsFileSelectorOpen());
    // The chosen path goes to the key of the row that opened the selector, here the leaderboard
    // submit sound.
    ImGuiFullscreen::ChooseInFileSelector(wav);
    EXPECT_FALSE(ImGuiFullscreen::IsFileSelectorOpen());
    EXPECT_EQ(on_disk("Achievements", "LBSubmitSoundName"), wav);
}

TEST_F(AchievementsPage, HardcoreOnForARunningGameAsksToResetTheSystem) {
    page();
    ASSERT_NE(row("Game not loaded or no achievements available."), nullptr);
    // A failed ASSERT inside the helper would only leave the helper. This wrapper ends the test as
    // well, so the checks below do not run without a loaded game.
    ASSERT_NO_FATAL_FAILURE(run_known_game());
    page();
    // 77 is the id given in the server's answer to loadgame; the row is for display and cannot be
    // pressed.
    ASSERT_NE(row("Game: 77 (Ombrelune)"), nullptr);
    EXPECT_FALSE(row("Game: 77 (Ombrelune)")->enabled);
    ASSERT_NE(row("Rich presence inactive or unsupported."), nullptr);
    // The helper enabled achievements in the running configuration only. The page reads the stored
    // setting, so it is set too, or the hardcore row would stay greyed.
    base().SetBoolValue("Achievements", "Enabled", true);
    page();
    // The row is pressed three times in this test: on with a game running, off again, and on once
    // more without a system. Only the first has a running system to reset, so only it may open the
    // question.
    ASSERT_TRUE(press_page("Enable Hardcore Mode"));
    EXPECT_EQ(on_disk("Achievements", "ChallengeMode"), "true");
    ASSERT_TRUE(ImGuiFullscreen::IsMessageDialogOpen());
    ASSERT_TRUE(answer_message("Yes")); // "Reset System"
    EXPECT_EQ(cpu_.PendingCount(), 1u); // the reset, left unrun: no machine stands behind this state
    // Turning it off asks nothing.
    ASSERT_TRUE(press_page("Enable Hardcore Mode"));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
    // Without a running system nothing is asked either.
    VMManager::Internal::SetStateDirectly(VMState::None);
    ASSERT_TRUE(press_page("Enable Hardcore Mode"));
    EXPECT_FALSE(ImGuiFullscreen::IsMessageDialogOpen());
}

} // namespace
