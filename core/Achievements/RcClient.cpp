/*
 * Creates and configures the achievements client and carries its requests to the server and back.
 * Post hands a request and a heap-allocated CallData to the creator's server function, whose
 * callback, server_done, takes the handle off the client's list and runs the completion unless the
 * request was aborted. ParseResponse turns a reply into a result code and a tree. Changing a mode
 * that decides which achievements are active updates the loaded game's states at once. None of
 * these functions takes a lock.
 */
#include "core/Achievements/RcClientInternal.h"

#include "common/Path.h"
#include "common/YAML.h"

#include <algorithm>

namespace {

constexpr const char* kDefaultHost = "https://retroachievements.org";

struct CallData {
    rc_client_t* client;
    std::shared_ptr<rc_client_async_handle_t> handle;
    rc_kit::Completion done;
};

// Takes ownership of the CallData and frees it on both ways out, so the server function must call
// back exactly once per request. A null body has to come with length 0.
void server_done(const rc_api_server_response_t* response, void* data) {
    std::unique_ptr<CallData> call(static_cast<CallData*>(data));
    if (call->handle) {
        rc_kit::ForgetHandle(call->client, call->handle.get());
        if (call->handle->aborted) return;
    }
    call->done(response->http_status_code, std::string(response->body ? response->body : "", response->body_length));
}

} // namespace

const char* rc_error_str(int result) {
    switch (result) {
    case RC_OK: return "OK";
    case RC_INVALID_STATE: return "Invalid state";
    case RC_OUT_OF_MEMORY: return "Out of memory";
    case RC_INVALID_JSON: return "Invalid JSON";
    case RC_API_FAILURE: return "API failure";
    case RC_LOGIN_REQUIRED: return "Login required";
    case RC_NO_GAME_LOADED: return "No game loaded";
    case RC_ABORTED: return "Aborted";
    case RC_NO_RESPONSE: return "No response";
    case RC_ACCESS_DENIED: return "Access denied";
    case RC_INVALID_CREDENTIALS: return "Invalid credentials";
    case RC_INSUFFICIENT_BUFFER: return "Buffer not large enough";
    default: return "Unknown error";
    }
}

rc_client_t* rc_client_create(rc_client_read_memory_func_t read_memory, rc_client_server_call_t server_call) {
    if (!read_memory || !server_call) return nullptr;
    auto* client = new rc_client_t;
    client->read_memory = read_memory;
    client->server_call = server_call;
    client->host = kDefaultHost;
    return client;
}

void rc_client_destroy(rc_client_t* client) {
    if (!client) return;
    for (auto& h : client->handles) h->aborted = true;
    delete client;
}

void rc_client_enable_logging(rc_client_t* client, int level, rc_client_message_callback_t callback) {
    client->log_level = level;
    client->log_callback = callback;
}

void rc_client_set_userdata(rc_client_t* client, void* userdata) { client->userdata = userdata; }
void* rc_client_get_userdata(const rc_client_t* client) { return client ? client->userdata : nullptr; }

void rc_client_set_host(rc_client_t* client, const char* host) {
    // Null and an empty string both select the default. Slashes at the end are cut because Post
    // appends a path that starts with one.
    std::string h = host && *host ? host : kDefaultHost;
    while (!h.empty() && h.back() == '/') h.pop_back();
    client->host = h;
}

void rc_client_set_event_handler(rc_client_t* client, rc_client_event_handler_t handler) {
    client->event_handler = handler;
}
namespace {

// A mode that decides which achievements are active: the loaded game's states follow it.
void set_mode(rc_client_t* client, bool* mode, int enabled) {
    if (*mode == (enabled != 0)) return;
    *mode = enabled != 0;
    if (!client->game) return;
    for (auto& a : client->game->achievements) rc_kit::ApplyUnlockState(client, *a);
    // Triggers are otherwise evaluated only when a value they read changes; marking them due gets
    // them looked at in the next frame under the new mode.
    rc_kit::MarkAllDue(client);
}

} // namespace

// A hardcore session starts from a fresh runtime: the client is told to reset it.
void rc_client_set_hardcore_enabled(rc_client_t* client, int enabled) {
    // Remembered before set_mode overwrites it: the reset event goes out only on the step from off
    // to on with a game loaded, after the states have been updated.
    const bool was = client->hardcore;
    set_mode(client, &client->hardcore, enabled);
    if (!was && client->hardcore && client->game) {
        rc_client_event_t e{};
        e.type = RC_CLIENT_EVENT_RESET;
        rc_kit::Raise(client, e);
    }
}
int rc_client_get_hardcore_enabled(const rc_client_t* client) { return client && client->hardcore; }
void rc_client_set_encore_mode_enabled(rc_client_t* client, int enabled) { set_mode(client, &client->encore, enabled); }
void rc_client_set_unofficial_enabled(rc_client_t* client, int enabled) { set_mode(client, &client->unofficial, enabled); }
void rc_client_set_spectator_mode_enabled(rc_client_t* client, int enabled) { client->spectator = enabled != 0; }
int rc_client_get_spectator_mode_enabled(const rc_client_t* client) { return client && client->spectator; }

void rc_client_set_memory_regions(rc_client_t* client, const rc_client_memory_region_t* regions, uint32_t count) {
    if (!client) return;
    // Sizes are compared first so that std::equal does not read past the new array. Regions match
    // by host address, not by the bytes there, so changed memory contents do not make a new set.
    const bool same = client->regions.size() == count &&
                      std::equal(client->regions.begin(), client->regions.end(), regions, [](const auto& a, const auto& b) {
                          return a.start == b.start && a.size == b.size && a.host == b.host;
                      });
    if (same) return;
    client->regions.assign(regions, regions + count);
    ++client->view_generation;
}

void rc_client_abort_async(rc_client_t* client, rc_client_async_handle_t* handle) {
    if (!client || !handle) return;
    // Only a mark: a request already sent runs on, and server_done later drops its result. A load
    // still waiting to start is discarded below instead.
    handle->aborted = true;
    if (client->deferred_load && client->deferred_load->handle.get() == handle) client->deferred_load.reset();
}

namespace rc_kit {

std::shared_ptr<rc_client_async_handle_t> NewHandle(rc_client_t* client) {
    auto h = std::make_shared<rc_client_async_handle_t>();
    client->handles.push_back(h);
    return h;
}

void ForgetHandle(rc_client_t* client, rc_client_async_handle_t* handle) {
    auto& v = client->handles;
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& h) { return h.get() == handle; }), v.end());
}

// Null when the handle is no longer listed, as when the server function answered before Post
// returned and server_done has already forgotten it; the caller then gets no pointer to a finished
// request.
rc_client_async_handle_t* Pending(rc_client_t* client,
                                  const std::shared_ptr<rc_client_async_handle_t>& handle) {
    const auto& v = client->handles;
    return std::find(v.begin(), v.end(), handle) != v.end() ? handle.get() : nullptr;
}

std::string Field(const char* name, const std::string& value) {
    return std::string("&") + name + "=" + Path::EncodeURL(value);
}

void Post(rc_client_t* client, const std::string& fields, std::shared_ptr<rc_client_async_handle_t> handle,
          Completion done) {
    const std::string url = client->host + "/dorequest.php";
    // The request points into url and fields, which need not outlive this call, so a server
    // function that sends later has to copy them.
    rc_api_request_t request{url.c_str(), fields.c_str(), "application/x-www-form-urlencoded"};
    client->server_call(&request, server_done, new CallData{client, std::move(handle), std::move(done)}, client);
}

// Writes out only on RC_OK and error only on failure. An error status with a body is still parsed
// for the server's own message: 403 with Success false gives RC_ACCESS_DENIED, while an empty 500
// gives RC_NO_RESPONSE and "HTTP error 500".
int ParseResponse(int status, const std::string& body, YAML::Node* out, std::string* error) {
    if (status < 0 || (status != 200 && body.empty())) {
        *error = status < 0 ? "No response from server" : "HTTP error " + std::to_string(status);
        return RC_NO_RESPONSE;
    }
    std::optional<YAML::Node> tree = ParseYAML(body, "response");
    if (!tree || !tree->IsMap()) {
        *error = "Invalid response from server";
        return RC_INVALID_JSON;
    }
    try {
        const YAML::Node success = (*tree)["Success"];
        // A missing Success counts as a failure; one that is not a boolean makes the conversion
        // throw and ends as RC_INVALID_JSON.
        if (!success || !success.as<bool>()) {
            const YAML::Node message = (*tree)["Error"];
            *error = message ? message.as<std::string>() : "Request failed";
            return status == 401 ? RC_INVALID_CREDENTIALS : status == 403 ? RC_ACCESS_DENIED : RC_API_FAILURE;
        }
    } catch (const YAML::Exception&) {
        *error = "Invalid response from server";
        return RC_INVALID_JSON;
    }
    *out = *tree;
    return RC_OK;
}

void Log(const rc_client_t* client, const std::string& message) {
    if (client->log_callback && client->log_level >= 3) client->log_callback(message.c_str(), client);
}

// The handler sees a copy that dies when Raise returns, so it must not keep the event pointer.
void Raise(rc_client_t* client, rc_client_event_t event) {
    if (client->event_handler) client->event_handler(&event, client);
}

} // namespace rc_kit
