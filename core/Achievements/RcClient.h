#pragma once
// Our achievements kit: a client of the achievements service that logs a user in, loads a game's set by
// its hash, evaluates the set's triggers against guest memory every frame and raises events. It reaches
// the network and guest memory only through the two functions its creator passes, and every completion
// runs inside those functions' callbacks on the creator's polling thread.
//
// Service protocol: every request is a POST of form fields to "{host}/dorequest.php" answered with JSON;
// images are GET requests of "{host}/Badge/{name}.png" and "{host}/UserPic/{user}.png".

#include <cstddef>
#include <cstdint>
#include <ctime>

// Result codes.
enum : int {
    RC_OK = 0,
    RC_INVALID_STATE = -14,
    RC_OUT_OF_MEMORY = -15,
    RC_INVALID_JSON = -20,
    RC_API_FAILURE = -21,
    RC_LOGIN_REQUIRED = -28,
    RC_NO_GAME_LOADED = -29,
    RC_ABORTED = -31,
    RC_NO_RESPONSE = -32,
    RC_ACCESS_DENIED = -33,
    RC_INVALID_CREDENTIALS = -34,
    RC_INSUFFICIENT_BUFFER = -36,
};
const char* rc_error_str(int result);

// Server response statuses besides the HTTP ones.
inline constexpr int RC_API_SERVER_RESPONSE_CLIENT_ERROR = -1;
inline constexpr int RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR = -2;

struct rc_client_t;
struct rc_client_async_handle_t;

struct rc_api_request_t {
    const char* url;
    const char* post_data; // null for a GET
    const char* content_type;
};

struct rc_api_server_response_t {
    const char* body;
    size_t body_length;
    int http_status_code;
};

using rc_client_server_callback_t = void (*)(const rc_api_server_response_t* response, void* callback_data);
using rc_client_server_call_t = void (*)(const rc_api_request_t* request, rc_client_server_callback_t callback,
                                         void* callback_data, rc_client_t* client);
using rc_client_read_memory_func_t = uint32_t (*)(uint32_t address, uint8_t* buffer, uint32_t num_bytes,
                                                  rc_client_t* client);
using rc_client_callback_t = void (*)(int result, const char* error_message, rc_client_t* client, void* userdata);
using rc_client_message_callback_t = void (*)(const char* message, const rc_client_t* client);

struct rc_client_user_t {
    const char* display_name;
    const char* username;
    const char* token;
    uint32_t score;
    uint32_t score_softcore;
    uint32_t num_unread_messages;
};

struct rc_client_game_t {
    uint32_t id;
    const char* title;
    const char* hash;
    const char* badge_name;
    const char* badge_url;
};

struct rc_client_subset_t {
    uint32_t id;
    const char* title;
    const char* badge_name;
    const char* badge_url;
    uint32_t num_achievements;
    uint32_t num_leaderboards;
};

enum : uint8_t {
    RC_CLIENT_ACHIEVEMENT_STATE_INACTIVE = 0,
    RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE = 1,
    RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED = 2,
    RC_CLIENT_ACHIEVEMENT_STATE_DISABLED = 3,
};
enum : uint8_t {
    RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE = 1,
    RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL = 2,
    RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE_AND_UNOFFICIAL = 3,
};
enum : uint8_t {
    RC_CLIENT_ACHIEVEMENT_TYPE_STANDARD = 0,
    RC_CLIENT_ACHIEVEMENT_TYPE_MISSABLE = 1,
    RC_CLIENT_ACHIEVEMENT_TYPE_PROGRESSION = 2,
    RC_CLIENT_ACHIEVEMENT_TYPE_WIN = 3,
};
enum : uint8_t {
    RC_CLIENT_ACHIEVEMENT_BUCKET_UNKNOWN = 0,
    RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED = 1,
    RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED = 2,
    RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED = 3,
    RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL = 4,
    RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED = 5,
    RC_CLIENT_ACHIEVEMENT_BUCKET_ACTIVE_CHALLENGE = 6,
    RC_CLIENT_ACHIEVEMENT_BUCKET_ALMOST_THERE = 7,
};
enum : uint8_t {
    RC_CLIENT_ACHIEVEMENT_UNLOCKED_NONE = 0,
    RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE = 1,
    RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE = 2,
};
enum : int {
    RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_LOCK_STATE = 0,
    RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS = 1,
};

struct rc_client_achievement_t {
    const char* title;
    const char* description;
    const char* badge_name;
    char measured_progress[24];
    float measured_percent;
    uint32_t id;
    uint32_t points;
    time_t unlock_time;
    uint8_t state;
    uint8_t category;
    uint8_t bucket;
    uint8_t unlocked;
    uint8_t type;
};

enum : uint8_t {
    RC_CLIENT_LEADERBOARD_FORMAT_TIME = 0,
    RC_CLIENT_LEADERBOARD_FORMAT_SCORE = 1,
    RC_CLIENT_LEADERBOARD_FORMAT_VALUE = 2,
};

struct rc_client_leaderboard_t {
    const char* title;
    const char* description;
    const char* tracker_value;
    uint32_t id;
    uint8_t state;
    uint8_t format;
};

struct rc_client_leaderboard_tracker_t {
    char display[24];
    uint32_t id;
};

struct rc_client_leaderboard_scoreboard_t {
    uint32_t leaderboard_id;
    char submitted_score[24];
    char best_score[24];
    uint32_t new_rank;
    uint32_t num_entries;
};

struct rc_client_server_error_t {
    const char* error_message;
    const char* api;
    int result;
    uint32_t related_id;
};

enum : uint32_t {
    RC_CLIENT_EVENT_TYPE_NONE = 0,
    RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED = 1,
    RC_CLIENT_EVENT_LEADERBOARD_STARTED = 2,
    RC_CLIENT_EVENT_LEADERBOARD_FAILED = 3,
    RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED = 4,
    RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW = 5,
    RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE = 6,
    RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW = 7,
    RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE = 8,
    RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE = 9,
    RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW = 10,
    RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE = 11,
    RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE = 12,
    RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD = 13,
    RC_CLIENT_EVENT_RESET = 14,
    RC_CLIENT_EVENT_GAME_COMPLETED = 15,
    RC_CLIENT_EVENT_SERVER_ERROR = 16,
    RC_CLIENT_EVENT_DISCONNECTED = 17,
    RC_CLIENT_EVENT_RECONNECTED = 18,
    RC_CLIENT_EVENT_SUBSET_COMPLETED = 19,
};

struct rc_client_event_t {
    uint32_t type;
    rc_client_achievement_t* achievement;
    rc_client_leaderboard_t* leaderboard;
    rc_client_leaderboard_tracker_t* leaderboard_tracker;
    rc_client_leaderboard_scoreboard_t* leaderboard_scoreboard;
    rc_client_server_error_t* server_error;
    rc_client_subset_t* subset;
};
using rc_client_event_handler_t = void (*)(const rc_client_event_t* event, rc_client_t* client);

struct rc_client_user_game_summary_t {
    uint32_t num_core_achievements;
    uint32_t num_unofficial_achievements;
    uint32_t num_unlocked_achievements;
    uint32_t num_unsupported_achievements;
    uint32_t points_core;
    uint32_t points_unlocked;
};

struct rc_client_achievement_bucket_t {
    rc_client_achievement_t** achievements;
    uint32_t num_achievements;
    const char* label;
    uint32_t subset_id;
    uint8_t bucket_type;
};
struct rc_client_achievement_list_t {
    rc_client_achievement_bucket_t* buckets;
    uint32_t num_buckets;
};

struct rc_client_leaderboard_bucket_t {
    rc_client_leaderboard_t** leaderboards;
    uint32_t num_leaderboards;
    const char* label;
    uint32_t subset_id;
    uint8_t bucket_type;
};
struct rc_client_leaderboard_list_t {
    rc_client_leaderboard_bucket_t* buckets;
    uint32_t num_buckets;
};

struct rc_client_subset_list_t {
    const rc_client_subset_t** subsets;
    uint32_t num_subsets;
};

struct rc_client_leaderboard_entry_t {
    const char* user;
    const char* user_image_url;
    char display[24];
    time_t submitted;
    uint32_t rank;
    uint32_t index;
};
struct rc_client_leaderboard_entry_list_t {
    rc_client_leaderboard_entry_t* entries;
    uint32_t num_entries;
    int32_t user_index; // -1 when the user is not among them
    uint32_t total_entries;
};
using rc_client_fetch_leaderboard_entries_callback_t = void (*)(int result, const char* error_message,
                                                                rc_client_leaderboard_entry_list_t* list,
                                                                rc_client_t* client, void* userdata);

// Guest memory the host lets the kit read in place, start and size in the kit's addresses: a reference
// lying wholly inside a region is loaded from its host bytes each frame, any other goes through the read
// function. The host keeps the bytes valid until it sets other regions (an equal set changes nothing).
struct rc_client_memory_region_t {
    uint32_t start;
    uint32_t size;
    const uint8_t* host;
};

// Creation and settings.
void rc_client_set_memory_regions(rc_client_t* client, const rc_client_memory_region_t* regions, uint32_t count);
rc_client_t* rc_client_create(rc_client_read_memory_func_t read_memory, rc_client_server_call_t server_call);
void rc_client_destroy(rc_client_t* client);
void rc_client_enable_logging(rc_client_t* client, int level, rc_client_message_callback_t callback);
void rc_client_set_userdata(rc_client_t* client, void* userdata);
void* rc_client_get_userdata(const rc_client_t* client);
void rc_client_set_host(rc_client_t* client, const char* host);
void rc_client_set_event_handler(rc_client_t* client, rc_client_event_handler_t handler);
// Turned on with a game loaded, it raises the reset event: unlocks of a hardcore session start afresh.
void rc_client_set_hardcore_enabled(rc_client_t* client, int enabled);
int rc_client_get_hardcore_enabled(const rc_client_t* client);
void rc_client_set_encore_mode_enabled(rc_client_t* client, int enabled);
void rc_client_set_unofficial_enabled(rc_client_t* client, int enabled);
void rc_client_set_spectator_mode_enabled(rc_client_t* client, int enabled);
int rc_client_get_spectator_mode_enabled(const rc_client_t* client);
// Marks a pending request so that its completion is dropped; its callback is not called.
void rc_client_abort_async(rc_client_t* client, rc_client_async_handle_t* handle);

// Users.
rc_client_async_handle_t* rc_client_begin_login_with_token(rc_client_t* client, const char* username,
                                                           const char* token, rc_client_callback_t callback,
                                                           void* userdata);
rc_client_async_handle_t* rc_client_begin_login_with_password(rc_client_t* client, const char* username,
                                                              const char* password, rc_client_callback_t callback,
                                                              void* userdata);
const rc_client_user_t* rc_client_get_user_info(const rc_client_t* client);
void rc_client_logout(rc_client_t* client);
int rc_client_user_get_image_url(const rc_client_user_t* user, char buffer[], size_t buffer_size);

// Games. A load begun while a login is pending waits for it; with nobody logged in it fails with
// RC_LOGIN_REQUIRED.
rc_client_async_handle_t* rc_client_begin_load_game(rc_client_t* client, const char* hash,
                                                    rc_client_callback_t callback, void* userdata);
const rc_client_game_t* rc_client_get_game_info(const rc_client_t* client);
void rc_client_unload_game(rc_client_t* client);
int rc_client_has_achievements(const rc_client_t* client);
int rc_client_has_leaderboards(const rc_client_t* client);
int rc_client_has_rich_presence(const rc_client_t* client);
void rc_client_get_user_game_summary(const rc_client_t* client, rc_client_user_game_summary_t* summary);
void rc_client_get_user_subset_summary(const rc_client_t* client, uint32_t subset_id,
                                       rc_client_user_game_summary_t* summary);
size_t rc_client_get_rich_presence_message(rc_client_t* client, char buffer[], size_t buffer_size);
int rc_client_achievement_get_image_url(const rc_client_achievement_t* achievement, int state, char buffer[],
                                        size_t buffer_size);

// Lists; each is freed with its destroy call.
rc_client_achievement_list_t* rc_client_create_achievement_list(rc_client_t* client, int category, int grouping);
void rc_client_destroy_achievement_list(rc_client_achievement_list_t* list);
rc_client_leaderboard_list_t* rc_client_create_leaderboard_list(rc_client_t* client, int grouping);
void rc_client_destroy_leaderboard_list(rc_client_leaderboard_list_t* list);
rc_client_subset_list_t* rc_client_create_subset_list(rc_client_t* client);
void rc_client_destroy_subset_list(rc_client_subset_list_t* list);

// Leaderboard entries: first is 1-based; the list is the callback's to free.
rc_client_async_handle_t* rc_client_begin_fetch_leaderboard_entries(
    rc_client_t* client, uint32_t leaderboard_id, uint32_t first_entry, uint32_t count,
    rc_client_fetch_leaderboard_entries_callback_t callback, void* userdata);
rc_client_async_handle_t* rc_client_begin_fetch_leaderboard_entries_around_user(
    rc_client_t* client, uint32_t leaderboard_id, uint32_t count,
    rc_client_fetch_leaderboard_entries_callback_t callback, void* userdata);
void rc_client_destroy_leaderboard_entry_list(rc_client_leaderboard_entry_list_t* list);
int rc_client_leaderboard_entry_get_user_image_url(const rc_client_leaderboard_entry_t* entry, char buffer[],
                                                   size_t buffer_size);

// The runtime: triggers are evaluated in do_frame, each in a frame where a value it reads changed (and in
// the first frame after a load, a reset, restored progress or a mode change); idle only moves pending
// work on.
void rc_client_do_frame(rc_client_t* client);
void rc_client_idle(rc_client_t* client);
void rc_client_reset(rc_client_t* client);

// The progress of the loaded game (armed triggers, measured values, leaderboard attempts).
size_t rc_client_progress_size(rc_client_t* client);
int rc_client_serialize_progress_sized(rc_client_t* client, uint8_t* buffer, size_t buffer_size);
int rc_client_deserialize_progress_sized(rc_client_t* client, const uint8_t* buffer, size_t buffer_size);
