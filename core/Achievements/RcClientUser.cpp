/*
 * Logs a user in and out and keeps the account data on the client. Both login entry points go
 * through begin_login, which posts the request and returns while the login is pending. The reply
 * fills a new User, finish_login settles the login state and any game load that waited for it, and
 * the caller's callback runs last.
 */
#include "core/Achievements/RcClientInternal.h"

#include <cstdio>

namespace {

using rc_kit::value_or;

// The login state is settled before the waiting load is touched, so the load or its callback
// already sees the outcome.
void finish_login(rc_client_t* client, int result, const std::string& error) {
    if (result == RC_OK) {
        client->login = rc_client_t::Login::Done;
    } else {
        client->login = rc_client_t::Login::None;
        client->user.reset();
    }
    // A load that waited for the login goes on now, or fails as the login did.
    if (auto load = std::move(client->deferred_load)) {
        // An aborted load is dropped here without a call to its callback.
        if (load->handle->aborted) return;
        if (result == RC_OK) {
            rc_kit::StartLoad(client, load->hash, load->callback, load->userdata, load->handle);
        } else {
            rc_kit::ForgetHandle(client, load->handle.get());
            // The load reports RC_LOGIN_REQUIRED whatever code the login failed with; only the
            // error text is passed on.
            if (load->callback) load->callback(RC_LOGIN_REQUIRED, error.c_str(), client, load->userdata);
        }
    }
}

rc_client_async_handle_t* begin_login(rc_client_t* client, const char* username, const char* secret, bool token,
                                      rc_client_callback_t callback, void* userdata) {
    // Refused before any state changes, so an existing login survives a call with an empty name or
    // secret.
    if (!client || !username || !*username || !secret || !*secret) {
        if (callback) callback(RC_INVALID_STATE, "username and credentials are required", client, userdata);
        return nullptr;
    }
    // Set before the request is posted, so that Pending can't overwrite the outcome of a reply.
    // From here until success rc_client_get_user_info returns null, even if a user was logged in
    // before.
    client->login = rc_client_t::Login::Pending;
    client->user.reset();
    auto handle = rc_kit::NewHandle(client);
    const std::string fields =
        "r=login2" + rc_kit::Field("u", username) + rc_kit::Field(token ? "t" : "p", secret);
    rc_kit::Post(client, fields, handle, [client, callback, userdata](int status, const std::string& body) {
        YAML::Node tree;
        std::string error;
        int result = rc_kit::ParseResponse(status, body, &tree, &error);
        if (result == RC_OK) {
            auto user = std::make_unique<rc_kit::User>();
            user->name_text = value_or<std::string>(tree["User"], "");
            // Without a display name in the reply, the user name is shown instead.
            user->display_text = value_or<std::string>(tree["DisplayName"], user->name_text);
            user->token_text = value_or<std::string>(tree["Token"], "");
            user->score = value_or<uint32_t>(tree["Score"], 0);
            user->score_softcore = value_or<uint32_t>(tree["SoftcoreScore"], 0);
            user->num_unread_messages = value_or<uint32_t>(tree["Messages"], 0);
            user->image_url = client->host + "/UserPic/" + user->name_text + ".png";
            // These pointers refer to the User's own strings, so they are set once the texts are
            // final. Moving the unique_ptr below leaves the object in place and the pointers
            // valid; changing a text later would not.
            user->username = user->name_text.c_str();
            user->display_name = user->display_text.c_str();
            user->token = user->token_text.c_str();
            // A reply that parsed well but names no user still fails the login, and client->user
            // stays empty.
            if (user->name_text.empty()) {
                result = RC_INVALID_JSON;
                error = "Invalid response from server";
            } else {
                client->user = std::move(user);
                rc_kit::Log(client, "Login succeeded");
            }
        }
        // Runs before the caller's callback, which therefore finds the new login state in place
        // and any deferred load already started or failed.
        finish_login(client, result, error);
        if (callback) callback(result, result == RC_OK ? nullptr : error.c_str(), client, userdata);
    });
    return rc_kit::Pending(client, handle);
}

} // namespace

rc_client_async_handle_t* rc_client_begin_login_with_token(rc_client_t* client, const char* username,
                                                           const char* token, rc_client_callback_t callback,
                                                           void* userdata) {
    return begin_login(client, username, token, true, callback, userdata);
}

rc_client_async_handle_t* rc_client_begin_login_with_password(rc_client_t* client, const char* username,
                                                              const char* password, rc_client_callback_t callback,
                                                              void* userdata) {
    return begin_login(client, username, password, false, callback, userdata);
}

// The client keeps ownership: the next accepted login or a logout destroys the user behind this
// pointer.
const rc_client_user_t* rc_client_get_user_info(const rc_client_t* client) {
    if (!client || client->login != rc_client_t::Login::Done) return nullptr;
    return client->user.get();
}

void rc_client_logout(rc_client_t* client) {
    if (!client) return;
    // The game is unloaded while the user and login state are still there.
    rc_client_unload_game(client);
    client->user.reset();
    client->login = rc_client_t::Login::None;
}

int rc_client_user_get_image_url(const rc_client_user_t* user, char buffer[], size_t buffer_size) {
    if (!user) return RC_INVALID_STATE;
    const std::string& url = static_cast<const rc_kit::User*>(user)->image_url;
    // The extra one is for the terminating null: a URL of 40 characters needs a buffer of 41. A
    // smaller buffer is left untouched.
    if (url.size() + 1 > buffer_size) return RC_INSUFFICIENT_BUFFER;
    std::snprintf(buffer, buffer_size, "%s", url.c_str());
    return RC_OK;
}
