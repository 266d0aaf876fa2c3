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
    // The reference's value now, in the frame before, or before it last changed.
    enum class Read : uint8_t { Value, Delta, Prior } read = Read::Value;
    uint32_t slot = 0; // in the loaded game's slots
};

// One guest value the set reads, and the runs of adjacent bytes the frame reads them in. A run lies in
// one region the host lent (read in place) or in none (one read through the read function), and is at
// most a cache line long, so one write decodes few references; the bytes it had at the last frame stay
// in the game's snapshot, so a run whose bytes are unchanged costs one compare.
struct MemRef {
    uint32_t address = 0;
    uint8_t size = 1;
    bool delta_read = false; // a condition reads its value of the frame before
    uint32_t offset = 0; // in the snapshot
    // The watched conditions reading its value: those it is the first reference of, in place in the game's
    // list, and the others through value_readers.
    uint32_t primary_first = 0, primary_end = 0;
    uint32_t readers_first = 0, readers_end = 0;
    const uint8_t* host = nullptr; // where it lies in a lent region, or null
};
struct PeekRun {
    uint32_t address = 0, length = 0, offset = 0;
    const uint8_t* host = nullptr;
    uint32_t first_memref = 0, end_memref = 0;
    uint32_t starts = 0; // its table in the game's run_starts: the references before each byte offset
    bool wide = false;   // may be read in whole 16-byte blocks
    uint8_t reach = 0;   // how far before a byte a reference over it may start: its widest reference's size - 1
};
// A run of one reference, read as four bytes and masked where four bytes lie in its region ("wide").
struct SingleRun {
    const uint8_t* host = nullptr;
    uint32_t memref = 0;
    uint32_t mask = 0;
    uint8_t size = 1;
    bool wide = false;
};

inline constexpr uint32_t kLongestRun = 64;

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
// (16-bit), "0xX<hex>" (32-bit), each with a "d" in front for its value in the frame before or a "p" for
// its value before it last changed, decimal or "h<hex>" constants. Plain, trigger and measured conditions
// must all hold; a condition with ".N." holds once its comparison held in N frames; while a "P:" condition
// holds the trigger is paused (fails, counts nothing), and when an "R:" condition holds every count starts
// again and the trigger fails. A measured condition with a count measures the count.
struct Trigger {
    std::vector<Condition> conditions;
    bool valid = false;
    bool measured = false; // has a measured condition, so every condition is looked at each frame
    bool counts = false;   // has counted conditions: every condition is looked at each frame
    bool pauses = false, resets = false;
    // Its conditions in the loaded game's packed list, which a full evaluation walks.
    uint32_t packed_first = 0, packed_count = 0;
    // Without counts its outcome follows its conditions' outcomes alone: the game keeps those and a tally
    // of them (its index here), and the frame looks again only at conditions whose inputs changed.
    bool watched = false;
    uint32_t tally = 0;
};

// A condition as a full evaluation walks it, packed with the rest of the game's.
struct PackedCondition {
    const uint32_t* left;
    const uint32_t* right;
    uint32_t* hits; // its count, or null without a target
    uint32_t hit_target;
    uint8_t accepts;
    Condition::Flag flag;
};

// A condition of a watched trigger, looked at again when one of its inputs changes. Its outcome is kept
// as "counted": a failing plain, trigger or measured condition, a holding pause or reset.
struct WatchedCondition {
    uint32_t left, right; // in the game's slots
    uint32_t tally;
    uint8_t counted_outcomes; // the comparison's outcomes (bit 0 less, 1 equal, 2 greater) that are counted
    uint8_t kind;    // the tally's count it adds to, or kShownValue
    uint8_t spare = 0;
    uint8_t counted; // bit 0: counted now; bit 1: its owner looks again whenever its inputs change
};
// A trigger's counts of failing core conditions, failing trigger conditions, holding pauses and holding
// resets; what it holds follows from them (and its measured value from its measured condition's slots).
struct TriggerTally {
    enum Kind : uint8_t { kFailingCore, kFailingTrigger, kPausing, kResetting, kShownValue, kKinds };
    uint32_t count[kKinds] = {};
    uint32_t owner = 0; // the achievement, or the leaderboard after them, that it belongs to
    uint32_t measured_left = 0, measured_right = 0;
    bool empty = true, has_trigger = false, measured = false;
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
    // Each reference's value, its value in the frame before and before it last changed, then the
    // conditions' constants: the inputs the conditions read.
    std::vector<uint32_t> slots;
    uint32_t* values() { return slots.data(); }
    uint32_t* deltas() { return slots.data() + memrefs.size(); }
    uint32_t* priors() { return slots.data() + 2 * memrefs.size(); }
    std::vector<PackedCondition> packed;
    std::vector<PeekRun> runs; // of several references
    std::vector<SingleRun> singles;
    std::vector<uint16_t> run_starts;
    std::vector<uint8_t> peek;    // the snapshot: every run's bytes as the last frame read them
    std::vector<uint8_t> scratch; // a run read through the read function, before it is compared
    // References whose value changed in the last frame and whose value of the frame before is read.
    std::vector<uint32_t> changed;
    uint32_t changed_count = 0;
    // The watched conditions, and for each reference those that read its value (or prior value) and
    // those that read its value of the frame before.
    std::vector<WatchedCondition> watched;
    std::vector<TriggerTally> tallies;
    std::vector<uint32_t> value_readers, delta_readers_first, delta_readers;
    // Owners (achievements by index, then leaderboards) to look at this frame: those whose tallies or
    // shown values changed, those whose triggers count (every frame), those whose state changed last frame.
    std::vector<uint8_t> due;
    std::vector<uint32_t> due_list; // the first due_count, one place per owner
    uint32_t due_count = 0;
    std::vector<uint32_t> every_frame, due_next;
    bool all_due = true;
    // Every reference read on its own and every trigger evaluated condition by condition, every frame:
    // what the watched frame must equal.
    bool evaluate_everything = false;
    uint64_t view_generation = 0; // the client's memory view the references are bound to

    const Subset* FindSubset(uint32_t id) const;
};
// Gives every memory operand of the game's triggers its peek, lays out the runs and the watched conditions.
void RegisterMemRefs(Game& game);
// Lists the watched triggers' conditions under the references they read, with a tally per trigger.
void RegisterWatches(Game& game);
// Reads every reference for this frame; each changed input makes its watched conditions look again.
void UpdateMemRefs(rc_client_t* client);
// Every watched condition looked at again and every tally counted afresh, from the slots as they are.
void RecountWatches(Game& game);
// A watched condition's outcome as its tally counts it.
inline uint8_t CountedNow(const uint32_t* slots, const WatchedCondition& c) {
    const uint32_t left = slots[c.left], right = slots[c.right];
    // Less, equal or greater as bit 0, 1 or 2, tested against the accepted outcomes without a branch.
    const unsigned outcome = static_cast<unsigned>(left > right) << 1 | static_cast<unsigned>(left == right);
    return static_cast<uint8_t>((c.counted_outcomes >> outcome) & 1);
}
inline void MarkDue(Game& game, uint32_t owner) {
    if (game.due[owner]) return;
    game.due[owner] = 1;
    game.due_list[game.due_count++] = owner;
}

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
// What a begin call returns: the handle while its call runs, null once it has ended (a request that could
// not start has had its callback already, and the handle went with it).
rc_client_async_handle_t* Pending(rc_client_t* client,
                                  const std::shared_ptr<rc_client_async_handle_t>& handle);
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
