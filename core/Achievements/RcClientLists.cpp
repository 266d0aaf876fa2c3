/*
 * Builds the lists handed out to callers: achievements, leaderboards and subsets from the loaded
 * game, and leaderboard entries from the service. Each public list is the base of a record here
 * that also owns the vectors its pointers lead into, and the matching destroy function casts back
 * to that record to free them together. A list must therefore go to its own destroy function. The
 * first three lists point at the game's own records and are of use only while that game stays
 * loaded, whereas an entry list holds its own copies.
 */
#include "core/Achievements/RcClientInternal.h"

#include <cstdio>
#include <ctime>

namespace {

using rc_kit::value_or;

// The two vectors run in parallel: items[i] holds the pointers that bucket_records[i] shows.
struct AchievementList : rc_client_achievement_list_t {
    std::vector<rc_client_achievement_bucket_t> bucket_records;
    std::vector<std::vector<rc_client_achievement_t*>> items;
};

// Paired by index in the same way as the achievement list.
struct LeaderboardList : rc_client_leaderboard_list_t {
    std::vector<rc_client_leaderboard_bucket_t> bucket_records;
    std::vector<std::vector<rc_client_leaderboard_t*>> items;
};

// Owns the array of pointers, not the subsets.
struct SubsetList : rc_client_subset_list_t {
    std::vector<const rc_client_subset_t*> items;
};

// users[i] and urls[i] hold the text that records[i] points to, so the three must keep the same
// length and order.
struct EntryList : rc_client_leaderboard_entry_list_t {
    std::vector<rc_client_leaderboard_entry_t> records;
    std::vector<std::string> users, urls;
};

constexpr time_t kRecentSeconds = 10 * 60;

// The first match wins: unofficial comes before everything, then unsupported, then unlocked.
// Recent unlocks, challenges and near misses are told apart only when grouping by progress;
// otherwise they fall into plain unlocked or locked.
uint8_t bucket_of(const rc_client_t* client, const rc_kit::Achievement& a, int grouping, time_t now) {
    if (a.category == RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL) return RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL;
    if (a.state == RC_CLIENT_ACHIEVEMENT_STATE_DISABLED) return RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED;
    if (a.state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED) {
        // An unlock time of 0 means none is known, as for unlocks taken from the load answer, and
        // is never recent. An unlock 599 seconds ago is recent, one 600 seconds ago is not.
        if (grouping == RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS && a.unlock_time && now - a.unlock_time < kRecentSeconds)
            return RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED;
        return RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED;
    }
    if (grouping == RC_CLIENT_ACHIEVEMENT_LIST_GROUPING_PROGRESS) {
        // Tested before the percentage, so a primed achievement at 90 percent shows as a
        // challenge.
        if (a.primed) return RC_CLIENT_ACHIEVEMENT_BUCKET_ACTIVE_CHALLENGE;
        if (a.measured_percent >= 80.0f) return RC_CLIENT_ACHIEVEMENT_BUCKET_ALMOST_THERE;
    }
    (void)client;
    return RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED;
}

// Returns string literals, which is why the buckets can keep the bare pointer.
const char* bucket_label(uint8_t bucket) {
    switch (bucket) {
    case RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED: return "Locked";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED: return "Unlocked";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED: return "Unsupported";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL: return "Unofficial";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED: return "Recently Unlocked";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_ACTIVE_CHALLENGE: return "Active Challenges";
    case RC_CLIENT_ACHIEVEMENT_BUCKET_ALMOST_THERE: return "Almost There";
    default: return "Unknown";
    }
}

// Shared by both entry requests, which differ only in their fields. The callback gets either an
// error and a null list, or RC_OK and a list that is then the receiver's to destroy.
void fetch(rc_client_t* client, const std::string& fields, rc_client_fetch_leaderboard_entries_callback_t callback,
           void* userdata, std::shared_ptr<rc_client_async_handle_t> handle) {
    rc_kit::Post(client, fields, handle, [client, callback, userdata](int status, const std::string& body) {
        YAML::Node tree;
        std::string error;
        const int result = rc_kit::ParseResponse(status, body, &tree, &error);
        if (result != RC_OK) {
            if (callback) callback(result, error.c_str(), nullptr, client, userdata);
            return;
        }
        auto* list = new EntryList;
        *static_cast<rc_client_leaderboard_entry_list_t*>(list) = {};
        // Stays -1 when the user isn't among the entries fetched.
        list->user_index = -1;
        const YAML::Node data = tree["LeaderboardData"];
        list->total_entries = value_or<uint32_t>(data["TotalEntries"], 0);
        const std::string self = client->user ? client->user->name_text : std::string();
        if (const YAML::Node entries = data["Entries"]; entries && entries.IsSequence()) {
            for (const auto& n : entries) {
                rc_client_leaderboard_entry_t e{};
                e.rank = value_or<uint32_t>(n["Rank"], 0);
                e.index = value_or<uint32_t>(n["Index"], 0);
                e.submitted = static_cast<time_t>(value_or<int64_t>(n["DateSubmitted"], 0));
                // The display text is a fixed array inside the entry, so a longer score is cut to
                // fit; the name and the image URL are pointers and need the vectors beside them.
                std::snprintf(e.display, sizeof(e.display), "%s", value_or<std::string>(n["Score"], "").c_str());
                list->users.push_back(value_or<std::string>(n["User"], ""));
                list->records.push_back(e);
            }
        }
        for (size_t i = 0; i < list->records.size(); ++i) {
            list->urls.push_back(client->host + "/UserPic/" + list->users[i] + ".png");
            if (list->users[i] == self) list->user_index = static_cast<int32_t>(i);
        }
        // A separate pass, because the pointers may be taken only once users and urls have stopped
        // growing. Growth moves the string objects, and a short string keeps its characters inside
        // the object, so a pointer taken earlier could dangle.
        for (size_t i = 0; i < list->records.size(); ++i) {
            list->records[i].user = list->users[i].c_str();
            list->records[i].user_image_url = list->urls[i].c_str();
        }
        list->entries = list->records.data();
        list->num_entries = static_cast<uint32_t>(list->records.size());
        if (callback) callback(RC_OK, nullptr, list, client, userdata);
    });
}

} // namespace

// Buckets by set, the game's own first, each in the order of the buckets below.
rc_client_achievement_list_t* rc_client_create_achievement_list(rc_client_t* client, int category, int grouping) {
    if (!client || !client->game) return nullptr;
    auto* list = new AchievementList;
    *static_cast<rc_client_achievement_list_t*>(list) = {};
    static const uint8_t order[] = {RC_CLIENT_ACHIEVEMENT_BUCKET_ACTIVE_CHALLENGE, RC_CLIENT_ACHIEVEMENT_BUCKET_RECENTLY_UNLOCKED,
                                    RC_CLIENT_ACHIEVEMENT_BUCKET_UNLOCKED, RC_CLIENT_ACHIEVEMENT_BUCKET_ALMOST_THERE,
                                    RC_CLIENT_ACHIEVEMENT_BUCKET_LOCKED, RC_CLIENT_ACHIEVEMENT_BUCKET_UNOFFICIAL,
                                    RC_CLIENT_ACHIEVEMENT_BUCKET_UNSUPPORTED};
    const time_t now = std::time(nullptr);
    // Writes the bucket into the game's own records, so it shows the grouping of the list made
    // last. Each achievement has one bucket and so appears at most once in a list.
    for (auto& a : client->game->achievements) a->bucket = bucket_of(client, *a, grouping, now);
    for (const auto& subset : client->game->subsets) {
        for (uint8_t bucket : order) {
            std::vector<rc_client_achievement_t*> items;
            // The category is a bit mask: core and unofficial joined with "or" take both kinds.
            for (auto& a : client->game->achievements)
                if ((a->category & category) && a->subset == subset->id && a->bucket == bucket) items.push_back(a.get());
            if (items.empty()) continue;
            list->items.push_back(std::move(items));
            // The pointer and count are filled in below; the position matches the entry just added
            // to items.
            list->bucket_records.push_back({nullptr, 0, bucket_label(bucket), subset->id, bucket});
        }
    }
    for (size_t i = 0; i < list->items.size(); ++i) {
        list->bucket_records[i].achievements = list->items[i].data();
        list->bucket_records[i].num_achievements = static_cast<uint32_t>(list->items[i].size());
    }
    // Taken after the last push_back, as growing bucket_records would move its array.
    list->buckets = list->bucket_records.data();
    list->num_buckets = static_cast<uint32_t>(list->bucket_records.size());
    return list;
}

// The cast back to the full record makes the delete free the vectors too. Null does nothing.
void rc_client_destroy_achievement_list(rc_client_achievement_list_t* list) {
    delete static_cast<AchievementList*>(list);
}

// The grouping argument is ignored: buckets are always split by set and then by state.
rc_client_leaderboard_list_t* rc_client_create_leaderboard_list(rc_client_t* client, int) {
    if (!client || !client->game) return nullptr;
    auto* list = new LeaderboardList;
    *static_cast<rc_client_leaderboard_list_t*>(list) = {};
    for (const auto& subset : client->game->subsets) {
        std::vector<rc_client_leaderboard_t*> active, inactive, unsupported;
        // Validity is tested first, so a leaderboard whose definition didn't parse is unsupported
        // whatever its active flag says.
        for (auto& lb : client->game->leaderboards)
            if (lb->subset == subset->id) (!lb->valid ? unsupported : lb->active ? active : inactive).push_back(lb.get());
        const struct {
            std::vector<rc_client_leaderboard_t*>* items;
            const char* label;
            uint8_t type;
        } buckets[] = {{&active, "Active", 1}, {&inactive, "Inactive", 2}, {&unsupported, "Unsupported", 3}};
        for (const auto& b : buckets) {
            if (b.items->empty()) continue;
            // The vectors are made anew for each subset, so they can be moved from here.
            list->items.push_back(std::move(*b.items));
            list->bucket_records.push_back({nullptr, 0, b.label, subset->id, b.type});
        }
    }
    for (size_t i = 0; i < list->items.size(); ++i) {
        list->bucket_records[i].leaderboards = list->items[i].data();
        list->bucket_records[i].num_leaderboards = static_cast<uint32_t>(list->items[i].size());
    }
    list->buckets = list->bucket_records.data();
    list->num_buckets = static_cast<uint32_t>(list->bucket_records.size());
    return list;
}

void rc_client_destroy_leaderboard_list(rc_client_leaderboard_list_t* list) {
    delete static_cast<LeaderboardList*>(list);
}

// Keeps the game's order, its own set first.
rc_client_subset_list_t* rc_client_create_subset_list(rc_client_t* client) {
    if (!client || !client->game) return nullptr;
    auto* list = new SubsetList;
    *static_cast<rc_client_subset_list_t*>(list) = {};
    for (const auto& subset : client->game->subsets) list->items.push_back(subset.get());
    list->subsets = list->items.data();
    list->num_subsets = static_cast<uint32_t>(list->items.size());
    return list;
}

void rc_client_destroy_subset_list(rc_client_subset_list_t* list) {
    delete static_cast<SubsetList*>(list);
}

// Asks for a page by position. Entries count from 1 for the caller and from 0 in the request:
// first_entry 11 is sent as 10, and both 1 and 0 are sent as 0. A null client returns null without
// a callback.
rc_client_async_handle_t* rc_client_begin_fetch_leaderboard_entries(
    rc_client_t* client, uint32_t leaderboard_id, uint32_t first_entry, uint32_t count,
    rc_client_fetch_leaderboard_entries_callback_t callback, void* userdata) {
    if (!client) return nullptr;
    auto handle = rc_kit::NewHandle(client);
    fetch(client,
          "r=lbinfo" + rc_kit::Field("i", std::to_string(leaderboard_id)) +
              rc_kit::Field("o", std::to_string(first_entry > 0 ? first_entry - 1 : 0)) +
              rc_kit::Field("c", std::to_string(count)),
          callback, userdata, handle);
    // Null here can also mean that the request has already ended and its callback has run.
    return rc_kit::Pending(client, handle);
}

// Sends the user's name in place of an offset, so it needs a login. Unlike the call above it
// reports a null client too, and the callback then gets that null.
rc_client_async_handle_t* rc_client_begin_fetch_leaderboard_entries_around_user(
    rc_client_t* client, uint32_t leaderboard_id, uint32_t count,
    rc_client_fetch_leaderboard_entries_callback_t callback, void* userdata) {
    if (!client || !client->user) {
        if (callback) callback(RC_LOGIN_REQUIRED, "Login required", nullptr, client, userdata);
        return nullptr;
    }
    auto handle = rc_kit::NewHandle(client);
    fetch(client,
          "r=lbinfo" + rc_kit::Field("i", std::to_string(leaderboard_id)) +
              rc_kit::Field("u", client->user->name_text) + rc_kit::Field("c", std::to_string(count)),
          callback, userdata, handle);
    return rc_kit::Pending(client, handle);
}

// Frees the names and URLs the entries point to as well, so an entry copied out of the list must
// not be read for them afterwards.
void rc_client_destroy_leaderboard_entry_list(rc_client_leaderboard_entry_list_t* list) {
    delete static_cast<EntryList*>(list);
}

int rc_client_leaderboard_entry_get_user_image_url(const rc_client_leaderboard_entry_t* entry, char buffer[],
                                                   size_t buffer_size) {
    if (!entry || !entry->user_image_url) return RC_INVALID_STATE;
    // snprintf returns the length the whole URL needs without its terminator, so an equal size is
    // already too small: 20 characters in a buffer of 20 fail, in 21 they fit. On failure the
    // buffer holds the cut text.
    if (std::snprintf(buffer, buffer_size, "%s", entry->user_image_url) >= static_cast<int>(buffer_size))
        return RC_INSUFFICIENT_BUFFER;
    return RC_OK;
}
