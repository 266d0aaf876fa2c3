/*
 * Logs the user in and out and keeps the stored credentials in step. A stored token is used
 * without waiting: BeginTokenLogin starts the request, and its callback goes on to load the game.
 * A password login holds its caller until the callback has filled in the result, and on success
 * stores the name and token for later token logins. The name and login time go to the base
 * settings, the token to the secrets layer.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Timer.h"
#include "common/http/HTTPDownloader.h"

#include <fmt/format.h>

#include <ctime>

namespace Achievements {

namespace {

// Lives on LoginWithPassword's stack and is filled in by the callback, so that function must not
// return while the request is pending. done is separate from result and request because the
// callback may run before the begin call returns, whether the login succeeded or not.
struct LoginWithPasswordParameters {
    const char* username = nullptr;
    Error* error = nullptr;
    rc_client_async_handle_t* request = nullptr;
    bool result = false;
    bool done = false;
};

void ClientLoginWithTokenCallback(int result, const char* error_message, rc_client_t* client, void*) {
    ModuleState& s = S();
    // Cleared on failure too, since a leftover handle would read as a login in progress and be
    // aborted by Shutdown.
    s.login_request = nullptr;
    if (result != RC_OK) {
        ReportFmtError("Login failed: {}", error_message ? error_message : "Unknown");
        return;
    }
    ShowLoginSuccess(client);
    if (VMManager::IsVMValid()) BeginLoadGame();
}

void ClientLoginWithPasswordCallback(int result, const char* error_message, rc_client_t* client, void* userdata) {
    auto* params = static_cast<LoginWithPasswordParameters*>(userdata);
    params->request = nullptr;
    params->done = true;
    if (result != RC_OK) {
        const char* message = error_message ? error_message : "Unknown";
        LogError("Login failed: %s: %s", rc_error_str(result), message);
        Error::SetString(params->error, fmt::format("{}: {}", rc_error_str(result), message));
        params->result = false;
        return;
    }
    const rc_client_user_t* user = rc_client_get_user_info(client);
    // Without a token there is nothing to store for the next login, so this counts as a failure
    // even though the request succeeded.
    if (!user || !user->token || !*user->token) {
        LogError("rc_client_get_user_info() returned NULL");
        Error::SetString(params->error, "rc_client_get_user_info() returned NULL");
        params->result = false;
        return;
    }
    params->result = true;
    // The name as the user typed it, not as the service spells it.
    Host::SetBaseStringSettingValue("Achievements", "Username", params->username);
    Host::SetBaseStringSettingValue("Achievements", "LoginTimestamp",
                                    fmt::format("{}", static_cast<long long>(std::time(nullptr))).c_str());
    {
        auto lock = Host::LockSecretsSettings();
        if (SettingsInterface* secrets = Host::GetSecretsSettingsLayer()) {
            secrets->SetStringValue("Achievements", "Token", user->token);
            secrets->Save();
        }
    }
    ShowLoginSuccess(client);
}

} // namespace

void BeginTokenLogin(const std::string& username, const std::string& token) {
    ModuleState& s = S();
    s.login_request = rc_client_begin_login_with_token(s.client, username.c_str(), token.c_str(),
                                                       ClientLoginWithTokenCallback, nullptr);
}

bool LoginWithPassword(const char* username, const char* password, Error* error) {
    ModuleState& s = S();
    const std::string host = Host::GetBaseStringSettingValue("Achievements", "Host");
    auto lock = LockClient();

    rc_client_t* client = s.client;
    HTTPDownloader* http = s.http.get();
    rc_client_t* temporary_client = nullptr;
    std::unique_ptr<HTTPDownloader> temporary_http;
    // With no client running, a temporary one does the login, so credentials can be obtained and
    // stored before achievements are started.
    if (!client) {
        if (!CreateClient(&temporary_client, &temporary_http, host)) {
            Error::SetString(error, "Failed to create client.");
            return false;
        }
        client = temporary_client;
        http = temporary_http.get();
    }

    LoginWithPasswordParameters params;
    params.username = username;
    params.error = error;
    params.request = rc_client_begin_login_with_password(client, username, password,
                                                         ClientLoginWithPasswordCallback, &params);
    // No request and no callback means the login never started; a callback that has already run
    // has set its own result or error.
    if (!params.request && !params.done) {
        Error::SetString(error, "Failed to create login request.");
    } else if (!params.done) {
        // The wait holds no lock, so the emulation thread's frames go on; only this login's completion is
        // polled here (the permanent client's other completions still arrive through its own polling, under
        // the lock, as always).
        for (;;) {
            // The completion arrives inside this call, so done is tested right after it. The lock
            // is given up for the sleep alone.
            http->PollRequests();
            if (params.done) break;
            lock.unlock();
            SleepMilliseconds(1);
            lock.lock();
        }
    }
    // A temporary client is never s.client, so no game load starts on a client that the next line
    // destroys.
    if (params.result && client == s.client && VMManager::IsVMValid()) BeginLoadGame();
    if (temporary_client) DestroyClient(&temporary_client, &temporary_http);
    return params.result;
}

// The stored credentials are removed even when there is no client. With one, the game is unloaded
// before the user is logged out.
void Logout() {
    ModuleState& s = S();
    if (s.client || s.external_integration) {
        auto lock = LockClient();
        if (s.client) {
            if (HasActiveGame()) ClearGameInfo();
            LogInfo("Achievements: Logging out...");
            rc_client_logout(s.client);
        }
    }
    LogInfo("Achievements: Clearing credentials...");
    Host::RemoveBaseSettingValue("Achievements", "Username");
    Host::RemoveBaseSettingValue("Achievements", "LoginTimestamp");
    auto lock = Host::LockSecretsSettings();
    if (SettingsInterface* secrets = Host::GetSecretsSettingsLayer()) {
        secrets->DeleteValue("Achievements", "Token");
        secrets->Save();
    }
}

// The string belongs to the client's user record, so it has to be copied if it is needed after a
// logout or shutdown.
const char* GetLoggedInUserName() {
    ModuleState& s = S();
    const rc_client_user_t* user = s.client ? rc_client_get_user_info(s.client) : nullptr;
    return user ? user->username : nullptr;
}

void ShowLoginSuccess(const rc_client_t* client) {
    const rc_client_user_t* user = rc_client_get_user_info(client);
    if (!user) return;
    auto lock = LockClient();
    // Leaves out the temporary client of a password login: the badge lookup below reads s.client
    // and would not find its user.
    if (client != S().client || !EmuConfig.Achievements.Notifications || !MTGS::IsOpen()) return;
    std::string badge = GetLoggedInUserBadgePath();
    std::string title = user->display_name;
    std::string text =
        fmt::format(fmt::runtime(Host::TranslateView("Achievements",
                                                     "Score: {0} pts (Casual: {1} pts)\nUnread messages: {2}")),
                    user->score, user->score_softcore, user->num_unread_messages);
    // The texts are built here under the lock and moved into the job, so the GS thread does not
    // touch the user record.
    RunOnGSThread([badge = std::move(badge), title = std::move(title), text = std::move(text)]() mutable {
        if (!InitializeFullscreenUI()) return;
        ImGuiFullscreen::AddNotification("achievements_login", 5.0f, std::move(title), std::move(text),
                                         std::move(badge));
    });
}

} // namespace Achievements
