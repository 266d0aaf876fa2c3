#pragma once
// The kit's own records behind the public structures of RcClient.h.

#include "core/Achievements/RcClient.h"

#include <yaml-cpp/yaml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct rc_client_async_handle_t {
    bool aborted = false;
};

namespace rc_kit {

// A field of a JSON answer, or the fallback when it is missing or of another type.
template <typename T>
T value_or(const YAML::Node& node, T fallback) {
    try {
        return node ? node.as<T>() : fallback;
    } catch (const YAML::Exception&) {
        return fallback;
    }
}

// A memory reference or a constant of a condition.
struct Operand {
    bool memory = false;
    uint8_t size = 1; // bytes read: 1, 2 or 4
    uint32_t value = 0;
    int32_t memref = -1; // the loaded game's peek of it, read once a frame; -1 reads on its own
    bool delta = false;  // the value the reference had in the frame before
};

// One guest value the set reads, and the runs of adjacent bytes the frame reads them in. A run lies in
// one region the host lent (read in place) or in none (one read through the read function); the bytes it
// had at the last frame stay in the game's snapshot, so a run whose bytes are unchanged costs one compare.
struct MemRef {
    uint32_t address = 0;
    uint8_t size = 1;
    uint32_t offset = 0; // in the snapshot
    const uint8_t* host = nullptr; // where it lies in a lent region, or null
};
struct PeekRun {
    uint32_t address = 0, length = 0, offset = 0;
    const uint8_t* host = nullptr;
    uint32_t first_memref = 0, end_memref = 0;
};

struct Condition {
    enum class Flag : uint8_t { None, Trigger, Measured, ResetIf, PauseIf } flag = Flag::None;
    Operand left, right;
    enum class Compare : uint8_t { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual } compare = Compare::Equal;
    // The comparison as the outcomes it accepts: bit 0 less, bit 1 equal, bit 2 greater.
    uint8_t accepts = 0;
    // With a target, the condition holds once its comparison held in that many looked-at frames.
    uint32_t hit_target = 0, hits = 0;
};

// Conditions joined by '_': "[T:|M:|R:|P:]operand op operand[.N.]", operands "0xH<hex>" (8-bit), "0x<hex>"
// (16-bit), "0xX<hex>" (32-bit), each with a "d" in front for its value in the frame before, decimal or
// "h<hex>" constants. Plain, trigger and measured conditions must all hold; a condition with ".N." holds
// once its comparison held in N frames; while a "P:" condition holds the trigger is paused (fails, counts
// nothing), and when an "R:" condition holds every count starts again and the trigger fails. A measured
// condition with a count measures the count.
struct Trigger {
    std::vector<Condition> conditions;
    bool valid = false;
    bool measured = false; // has a measured condition, so every condition is looked at each frame
    bool counts = false;   // has counted conditions: every condition is looked at each frame
    bool pauses = false, resets = false;
    // Counts or values of the frame before: the outcome may change while memory stays, so it is looked at
    // every frame.
    bool stateful = false;
    // Its conditions in the loaded game's packed list, which the frame walks.
    uint32_t packed_first = 0, packed_count = 0;
};

// A condition as the frame evaluates it, packed with the rest of the game's.
struct PackedCondition {
    const uint32_t* left;
    const uint32_t* right;
    uint32_t* hits; // its count, or null without a target
    uint32_t hit_target;
    uint8_t accepts;
    Condition::Flag flag;
};
bool ParseOperand(const std::string& text, Operand* out);
Trigger ParseTrigger(const std::string& text);

struct Achievement : rc_client_achievement_t {
    uint32_t subset = 0; // the id of the set it belongs to: the game's own, or a subset's
    std::string title_text, description_text, badge_text, badge_url, badge_locked_url;
    Trigger trigger;
    bool primed = false;
    bool progress_shown = false;
    uint32_t measured_value = 0;
};

struct Leaderboard : rc_client_leaderboard_t {
    uint32_t subset = 0;
    std::string title_text, description_text, tracker_text;
    Trigger start, cancel, submit;
    Operand value;
    bool valid = false;
    bool active = false;
    int32_t current = 0;
    rc_client_leaderboard_tracker_t tracker{};
};

struct Subset : rc_client_subset_t {
    std::string title_text, badge_text, badge_url_text;
};

struct Game {
    rc_client_game_t info{};
    // The game's own set first (its id is the game's), then the subsets the answer's "Sets" name.
    std::vector<std::unique_ptr<Subset>> subsets;
    std::string title, hash, badge_name, badge_url, rich_presence;
    std::vector<std::unique_ptr<Achievement>> achievements;
    std::vector<std::unique_ptr<Leaderboard>> leaderboards;
    std::vector<MemRef> memrefs;
    // Each reference's value, and its value in the frame before, side by side for the conditions' reads.
    std::vector<uint32_t> values, deltas;
    std::vector<PackedCondition> packed;
    std::vector<PeekRun> runs;
    std::vector<uint8_t> peek;    // the snapshot: every run's bytes as the last frame read them
    std::vector<uint8_t> scratch; // a run read through the read function, before it is compared
    std::vector<uint32_t> changed; // references whose value changed in the last frame, for their deltas
    // Who reads each reference: the achievements by index, then the leaderboards after them. A frame
    // looks only at those whose references changed, unless everything is due (a load, a reset, restored
    // progress, a mode that changes which achievements are active).
    std::vector<uint32_t> readers_first, readers;
    std::vector<uint8_t> due;
    std::vector<uint32_t> every_frame; // readers with counts or values of the frame before
    bool all_due = true;
    uint64_t view_generation = 0; // the client's memory view the references are bound to

    const Subset* FindSubset(uint32_t id) const;
};
// Gives every memory operand of the game's triggers its peek, its readers, and lays out the runs.
void RegisterMemRefs(Game& game);
// Reads every reference for this frame and marks the readers of those whose value changed.
void UpdateMemRefs(rc_client_t* client);
// Everything is looked at in the next frame.
void MarkAllDue(rc_client_t* client);
// An achievement's state from its unlocks and the client's modes.
void ApplyUnlockState(rc_client_t* client, Achievement& a);
// Every count of the trigger starts again.
void ResetHits(Trigger& t);

struct User : rc_client_user_t {
    std::string display_text, name_text, token_text, image_url;
};

using Completion = std::function<void(int status, const std::string& body)>;

// A load asked for while the login is still pending.
struct DeferredLoad {
    std::string hash;
    rc_client_callback_t callback = nullptr;
    void* userdata = nullptr;
    std::shared_ptr<rc_client_async_handle_t> handle;
};

// What the service must hear of (an unlock, a score), sent again from idle while the transport fails.
struct Submission {
    std::string fields; // the whole form, user and token included
    std::string api;    // named in a server error
    uint32_t related_id = 0;
    std::function<void(const YAML::Node&)> accepted; // with the answer, once the service took it
};

} // namespace rc_kit

struct rc_client_t {
    rc_client_read_memory_func_t read_memory = nullptr;
    rc_client_server_call_t server_call = nullptr;
    void* userdata = nullptr;
    std::string host;
    rc_client_event_handler_t event_handler = nullptr;
    rc_client_message_callback_t log_callback = nullptr;
    int log_level = 0;
    bool hardcore = false, encore = false, unofficial = false, spectator = false;

    enum class Login { None, Pending, Done } login = Login::None;
    std::unique_ptr<rc_kit::User> user;
    std::unique_ptr<rc_kit::Game> game;
    std::vector<std::shared_ptr<rc_client_async_handle_t>> handles;
    std::unique_ptr<rc_kit::DeferredLoad> deferred_load;
    std::vector<std::shared_ptr<rc_kit::Submission>> retry_queue;
    uint32_t submissions_in_flight = 0;
    bool disconnected = false;
    uint64_t retry_after = 0; // idle calls left before retrying
    std::vector<rc_client_memory_region_t> regions;
    uint64_t view_generation = 1;
};

namespace rc_kit {

// Posts "r={request}&..." to the service; the completion gets the HTTP status (or the transport's
// negative one) and the body. The handle, when given, drops the completion once aborted.
void Post(rc_client_t* client, const std::string& fields, std::shared_ptr<rc_client_async_handle_t> handle,
          Completion done);
std::shared_ptr<rc_client_async_handle_t> NewHandle(rc_client_t* client);
void ForgetHandle(rc_client_t* client, rc_client_async_handle_t* handle);
std::string Field(const char* name, const std::string& value);
// The JSON answer of a request: RC_OK with the tree, or the failure and its message.
int ParseResponse(int status, const std::string& body, YAML::Node* out, std::string* error);
void Log(const rc_client_t* client, const std::string& message);
void Raise(rc_client_t* client, rc_client_event_t event);
void StartLoad(rc_client_t* client, const std::string& hash, rc_client_callback_t callback, void* userdata,
               std::shared_ptr<rc_client_async_handle_t> handle);
void FormatValue(uint8_t format, int32_t value, char* buffer, size_t size);
uint32_t ReadOperand(rc_client_t* client, const Operand& operand);
void Award(rc_client_t* client, uint32_t id, bool hardcore);
// Sends it; a transport failure keeps it for a retry and tells the user once that the service is away,
// and the last one taken after that tells them it is back.
void Submit(rc_client_t* client, std::shared_ptr<Submission> submission);
inline constexpr uint64_t kRetryIdleCalls = 60;

} // namespace rc_kit
