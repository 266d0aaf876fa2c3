/*
 * Turns the service's answer to a load request into the loaded game's records, and answers
 * questions about that game. A load enters at rc_client_begin_load_game, goes out through
 * StartLoad, and comes back to a completion where build_game makes the sets, achievements and
 * leaderboards before the client takes the game. While a login is pending the load waits in
 * client->deferred_load instead. The public structures hold bare char pointers into strings owned
 * by the records behind them, so a string must have its final text before its pointer is taken,
 * and the records must stay where they are on the heap. The getters read client->game and give an
 * empty answer without one.
 */
#include "core/Achievements/RcClientInternal.h"

#include <cstdio>
#include <ctime>
#include <set>

namespace {

using rc_kit::value_or;

// A missing node or one that is no list gives an empty set; an entry that isn't a number goes in
// as 0.
std::set<uint32_t> id_set(const YAML::Node& node) {
    std::set<uint32_t> ids;
    if (node && node.IsSequence())
        for (const auto& n : node) ids.insert(value_or<uint32_t>(n, 0));
    return ids;
}

// An unknown or missing type counts as standard, so the achievement is still loaded.
uint8_t type_of(const std::string& type) {
    if (type == "missable") return RC_CLIENT_ACHIEVEMENT_TYPE_MISSABLE;
    if (type == "progression") return RC_CLIENT_ACHIEVEMENT_TYPE_PROGRESSION;
    if (type == "win_condition") return RC_CLIENT_ACHIEVEMENT_TYPE_WIN;
    return RC_CLIENT_ACHIEVEMENT_TYPE_STANDARD;
}

uint8_t format_of(const std::string& format) {
    if (format == "TIME") return RC_CLIENT_LEADERBOARD_FORMAT_TIME;
    if (format == "SCORE") return RC_CLIENT_LEADERBOARD_FORMAT_SCORE;
    return RC_CLIENT_LEADERBOARD_FORMAT_VALUE;
}

// "STA:...::CAN:...::SUB:...::VAL:..."
void parse_leaderboard(const std::string& mem, rc_kit::Leaderboard* lb) {
    // One flag per part: the leaderboard is valid only if all four were present and parsed, in
    // whatever order they came. A tag given twice keeps the outcome of its last part.
    bool has[4] = {};
    size_t pos = 0;
    while (pos < mem.size()) {
        size_t end = mem.find("::", pos);
        // The last part has no "::" after it and runs to the end of the text; pos then lands past
        // the end and stops the loop.
        if (end == std::string::npos) end = mem.size();
        const std::string part = mem.substr(pos, end - pos);
        const std::string tag = part.substr(0, 4), body = part.size() > 4 ? part.substr(4) : std::string();
        if (tag == "STA:") has[0] = (lb->start = rc_kit::ParseTrigger(body)).valid;
        else if (tag == "CAN:") has[1] = (lb->cancel = rc_kit::ParseTrigger(body)).valid;
        else if (tag == "SUB:") has[2] = (lb->submit = rc_kit::ParseTrigger(body)).valid;
        else if (tag == "VAL:") has[3] = rc_kit::ParseOperand(body, &lb->value);
        pos = end + 2;
    }
    lb->valid = has[0] && has[1] && has[2] && has[3];
}

// Appends one set's achievements to the game's single list, where only the subset id tells the
// sets apart. Each record is allocated on its own, so growing the list moves the pointers to the
// records and not the strings that title, description and badge_name point into.
void add_achievements(rc_client_t* client, rc_kit::Game* game, uint32_t subset, const YAML::Node& list,
                      const std::set<uint32_t>& soft, const std::set<uint32_t>& hard) {
    if (!list || !list.IsSequence()) return;
    for (const auto& n : list) {
        auto a = std::make_unique<rc_kit::Achievement>();
        *static_cast<rc_client_achievement_t*>(a.get()) = {};
        a->subset = subset;
        a->id = value_or<uint32_t>(n["ID"], 0);
        a->title_text = value_or<std::string>(n["Title"], "");
        a->description_text = value_or<std::string>(n["Description"], "");
        a->badge_text = value_or<std::string>(n["BadgeName"], "");
        a->points = value_or<uint32_t>(n["Points"], 0);
        a->type = type_of(value_or<std::string>(n["Type"], ""));
        // A missing "Flags" reads as 3 and so as core; only 5 makes an achievement unofficial.
        a->category = value_or<uint32_t>(n["Flags"], 3) == 5 ? RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL
                                                             : RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
        // A missing or unreadable "MemAddr" doesn't drop the achievement: with an invalid trigger
        // it stays in the list as disabled.
        a->trigger = rc_kit::ParseTrigger(value_or<std::string>(n["MemAddr"], ""));
        // A hardcore unlock sets both bits, so it counts in either mode. Hardcore is looked up
        // first: an id in both lists must not end up with the softcore bit alone.
        if (hard.count(a->id)) a->unlocked = RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE | RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE;
        else if (soft.count(a->id)) a->unlocked = RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE;
        if (!a->badge_text.empty()) {
            a->badge_url = client->host + "/Badge/" + a->badge_text + ".png";
            a->badge_locked_url = client->host + "/Badge/" + a->badge_text + "_lock.png";
        }
        // Taken only after the texts are assigned, since a later assignment could move the
        // characters and leave these pointers dangling.
        a->title = a->title_text.c_str();
        a->description = a->description_text.c_str();
        a->badge_name = a->badge_text.c_str();
        // Needs the trigger, the category and the unlock bits, so it comes after all three are
        // set.
        rc_kit::ApplyUnlockState(client, *a);
        game->achievements.push_back(std::move(a));
    }
}

void add_leaderboards(rc_kit::Game* game, uint32_t subset, const YAML::Node& list) {
    if (!list || !list.IsSequence()) return;
    for (const auto& n : list) {
        auto lb = std::make_unique<rc_kit::Leaderboard>();
        *static_cast<rc_client_leaderboard_t*>(lb.get()) = {};
        lb->subset = subset;
        lb->id = value_or<uint32_t>(n["ID"], 0);
        lb->title_text = value_or<std::string>(n["Title"], "");
        lb->description_text = value_or<std::string>(n["Description"], "");
        lb->format = format_of(value_or<std::string>(n["Format"], "VALUE"));
        parse_leaderboard(value_or<std::string>(n["Mem"], ""), lb.get());
        lb->title = lb->title_text.c_str();
        lb->description = lb->description_text.c_str();
        lb->tracker_value = lb->tracker_text.c_str();
        lb->state = lb->valid ? 1 : 3;
        // Ids start at 1 and run on through the subsets: with 4 leaderboards already in the game,
        // the next one gets tracker id 5.
        lb->tracker.id = static_cast<uint32_t>(game->leaderboards.size() + 1);
        game->leaderboards.push_back(std::move(lb));
    }
}

// Fills in the owned strings only. The public pointers and the counts stay zero until build_game
// completes them, once the lists are full.
void add_subset(rc_client_t* client, rc_kit::Game* game, uint32_t id, const std::string& title, const std::string& badge) {
    auto subset = std::make_unique<rc_kit::Subset>();
    *static_cast<rc_client_subset_t*>(subset.get()) = {};
    subset->id = id;
    subset->title_text = title;
    subset->badge_text = badge;
    if (!badge.empty()) subset->badge_url_text = client->host + "/Images/" + badge + ".png";
    game->subsets.push_back(std::move(subset));
}

// The answer's set, and the subsets of its "Sets", each with its achievements and leaderboards.
std::unique_ptr<rc_kit::Game> build_game(rc_client_t* client, const std::string& hash, const YAML::Node& tree) {
    auto game = std::make_unique<rc_kit::Game>();
    game->hash = hash;
    game->title = value_or<std::string>(tree["Title"], "");
    game->badge_name = value_or<std::string>(tree["ImageName"], "");
    if (!game->badge_name.empty()) game->badge_url = client->host + "/Images/" + game->badge_name + ".png";
    game->rich_presence = value_or<std::string>(tree["RichPresencePatch"], "");
    game->info.id = value_or<uint32_t>(tree["GameID"], 0);
    // The unlock lists are read once from the top of the answer and apply to the subsets'
    // achievements as well.
    const std::set<uint32_t> soft = id_set(tree["Unlocks"]), hard = id_set(tree["HardcoreUnlocks"]);
    // The game's own set goes in before "Sets" is read, so an entry there that repeats the game's
    // id is found by FindSubset and skipped, as is an id listed twice.
    add_subset(client, game.get(), game->info.id, game->title, game->badge_name);
    add_achievements(client, game.get(), game->info.id, tree["Achievements"], soft, hard);
    add_leaderboards(game.get(), game->info.id, tree["Leaderboards"]);
    if (const YAML::Node sets = tree["Sets"]; sets && sets.IsSequence()) {
        for (const auto& n : sets) {
            const uint32_t id = value_or<uint32_t>(n["ID"], 0);
            // A subset needs an id of its own.
            if (id == 0 || game->FindSubset(id)) continue;
            add_subset(client, game.get(), id, value_or<std::string>(n["Title"], ""),
                       value_or<std::string>(n["ImageName"], ""));
            add_achievements(client, game.get(), id, n["Achievements"], soft, hard);
            add_leaderboards(game.get(), id, n["Leaderboards"]);
        }
    }
    // Runs after every set has been added. The counts begin at zero from the cleared base, and
    // each comparison adds 1 or 0.
    for (auto& subset : game->subsets) {
        subset->title = subset->title_text.c_str();
        subset->badge_name = subset->badge_text.c_str();
        subset->badge_url = subset->badge_url_text.c_str();
        for (const auto& a : game->achievements) subset->num_achievements += a->subset == subset->id;
        for (const auto& lb : game->leaderboards) subset->num_leaderboards += lb->subset == subset->id;
    }
    // These point into the Game object itself. It lives behind a unique_ptr, so handing it to the
    // client moves the owner and leaves the strings in place.
    game->info.title = game->title.c_str();
    game->info.hash = game->hash.c_str();
    game->info.badge_name = game->badge_name.c_str();
    game->info.badge_url = game->badge_url.c_str();
    // Comes last because it lays out the memory reads from the triggers, which must all be in the
    // game by now.
    rc_kit::RegisterMemRefs(*game);
    return game;
}

} // namespace

namespace rc_kit {

// The game keeps ownership; the pointer is good for as long as the game is.
const Subset* Game::FindSubset(uint32_t id) const {
    for (const auto& subset : subsets)
        if (subset->id == id) return subset.get();
    return nullptr;
}

// Looks at three things in order: an invalid trigger disables the achievement whatever its
// unlocks, an unlock in the current mode retires it unless encore is on, and the rest is active
// or, for an unofficial one the client didn't ask for, inactive. With hardcore on, an achievement
// that has only the softcore bit is still active; with hardcore off, the same bit makes it
// unlocked.
void ApplyUnlockState(rc_client_t* client, Achievement& a) {
    const bool unlocked_here =
        client->hardcore ? (a.unlocked & RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE) != 0 : a.unlocked != 0;
    const bool usable = a.trigger.valid && (a.category == RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE || client->unofficial);
    if (!a.trigger.valid) a.state = RC_CLIENT_ACHIEVEMENT_STATE_DISABLED;
    else if (unlocked_here && !client->encore) a.state = RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED;
    else a.state = usable ? RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE : RC_CLIENT_ACHIEVEMENT_STATE_INACTIVE;
}

// Sends the request and leaves the rest to the completion. Without a user, name and token go out
// as empty fields.
void StartLoad(rc_client_t* client, const std::string& hash, rc_client_callback_t callback, void* userdata,
               std::shared_ptr<rc_client_async_handle_t> handle) {
    const std::string fields = "r=loadgame" + Field("u", client->user ? client->user->name_text : "") +
                               Field("t", client->user ? client->user->token_text : "") + Field("m", hash) +
                               Field("h", client->hardcore ? "1" : "0");
    // The hash is captured by value because the answer may come after the caller's string is gone.
    // The client is captured as a bare pointer.
    Post(client, fields, handle, [client, hash, callback, userdata](int status, const std::string& body) {
        YAML::Node tree;
        std::string error;
        int result = ParseResponse(status, body, &tree, &error);
        if (result == RC_OK) {
            auto game = build_game(client, hash, tree);
            // An answer can be well formed and still name no game. The game built from it is then
            // dropped here and client->game is left alone.
            if (game->info.id == 0) {
                result = RC_NO_GAME_LOADED;
                error = "Unknown game";
            } else {
                client->game = std::move(game);
                Log(client, "Loaded game " + std::to_string(client->game->info.id));
            }
        }
        // The message lives in a local string, so the callback must copy it to keep it.
        if (callback) callback(result, result == RC_OK ? nullptr : error.c_str(), client, userdata);
    });
}

} // namespace rc_kit

// Checks the arguments and the login before touching anything, so a refused call leaves the
// current game loaded. Each refusal reports through the callback and returns null.
rc_client_async_handle_t* rc_client_begin_load_game(rc_client_t* client, const char* hash,
                                                    rc_client_callback_t callback, void* userdata) {
    if (!client || !hash || !*hash) {
        if (callback) callback(RC_INVALID_STATE, "hash is required", client, userdata);
        return nullptr;
    }
    if (client->login == rc_client_t::Login::None) {
        if (callback) callback(RC_LOGIN_REQUIRED, "Login required", client, userdata);
        return nullptr;
    }
    // The old game goes before the request is sent, so a load that fails leaves no game rather
    // than the previous one.
    client->game.reset();
    auto handle = rc_kit::NewHandle(client);
    // The hash is copied into the deferred load, as the caller's buffer need not last until the
    // login ends. The client holds one such load, and a later one takes its place. No request runs
    // yet, so the handle is returned directly and not through Pending.
    if (client->login == rc_client_t::Login::Pending) {
        client->deferred_load = std::make_unique<rc_kit::DeferredLoad>(rc_kit::DeferredLoad{hash, callback, userdata, handle});
        return handle.get();
    }
    rc_kit::StartLoad(client, hash, callback, userdata, handle);
    return rc_kit::Pending(client, handle);
}

// Points into the loaded game, so it goes stale with an unload or with the next load that gets
// past its checks.
const rc_client_game_t* rc_client_get_game_info(const rc_client_t* client) {
    return client && client->game ? &client->game->info : nullptr;
}

// Drops a load still waiting for the login along with the game.
void rc_client_unload_game(rc_client_t* client) {
    if (!client) return;
    client->game.reset();
    client->deferred_load.reset();
}

// Unofficial achievements count only if the client asked for them; disabled ones count too.
int rc_client_has_achievements(const rc_client_t* client) {
    if (!client || !client->game) return 0;
    for (const auto& a : client->game->achievements)
        if (a->category == RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE || client->unofficial) return 1;
    return 0;
}

int rc_client_has_leaderboards(const rc_client_t* client) {
    return client && client->game && !client->game->leaderboards.empty();
}

int rc_client_has_rich_presence(const rc_client_t* client) {
    return client && client->game && !client->game->rich_presence.empty();
}

namespace {

// Goes by the unlock bits and not by the state, so encore, which makes unlocked achievements
// active again, doesn't lower the totals. For core achievements worth 5, 10 and 25 points, with
// only the first two unlocked in the current mode, it gives 2 of 3 unlocked and 15 of 40 points.
void summarise(const rc_client_t* client, uint32_t subset, rc_client_user_game_summary_t* summary) {
    *summary = {};
    if (!client || !client->game) return;
    for (const auto& a : client->game->achievements) {
        if (a->subset != subset) continue;
        // Unofficial achievements have a count of their own and add no points.
        if (a->category == RC_CLIENT_ACHIEVEMENT_CATEGORY_UNOFFICIAL) {
            ++summary->num_unofficial_achievements;
            continue;
        }
        // Unsupported achievements are counted here and again among the core ones, so the two
        // numbers overlap.
        if (a->state == RC_CLIENT_ACHIEVEMENT_STATE_DISABLED) ++summary->num_unsupported_achievements;
        ++summary->num_core_achievements;
        summary->points_core += a->points;
        const bool unlocked = client->hardcore ? (a->unlocked & RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE) != 0
                                               : a->unlocked != 0;
        if (unlocked) {
            ++summary->num_unlocked_achievements;
            summary->points_unlocked += a->points;
        }
    }
}

} // namespace

// The game's own set; each subset has a summary of its own.
void rc_client_get_user_game_summary(const rc_client_t* client, rc_client_user_game_summary_t* summary) {
    summarise(client, client && client->game ? client->game->info.id : 0, summary);
}

void rc_client_get_user_subset_summary(const rc_client_t* client, uint32_t subset_id,
                                       rc_client_user_game_summary_t* summary) {
    *summary = {};
    // An unknown id leaves the summary at zero.
    if (client && client->game && client->game->FindSubset(subset_id)) summarise(client, subset_id, summary);
}

// The last "Display:" block's first line, each "@(operand)" replaced by its value.
size_t rc_client_get_rich_presence_message(rc_client_t* client, char buffer[], size_t buffer_size) {
    // Set first, so that the early return below leaves an empty string.
    if (buffer_size) buffer[0] = 0;
    if (!client || !client->game || client->game->rich_presence.empty() || !buffer_size) return 0;
    const std::string& script = client->game->rich_presence;
    size_t at = script.rfind("Display:");
    // 8 is the length of "Display:". A script without that marker is taken as the text itself.
    std::string line = at == std::string::npos ? script : script.substr(at + 8);
    while (!line.empty() && (line.front() == '\n' || line.front() == '\r')) line.erase(0, 1);
    line = line.substr(0, line.find_first_of("\r\n"));
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        // In "Lives @(0xH10)" the "@" is at 6 and the ")" at 13, so the operand is the 5
        // characters from 8, "0xH10". With a 3 at that address the message is "Lives 3", and
        // scanning goes on after the ")".
        if (line.compare(i, 2, "@(") == 0) {
            const size_t close = line.find(')', i);
            rc_kit::Operand op;
            if (close != std::string::npos && rc_kit::ParseOperand(line.substr(i + 2, close - i - 2), &op)) {
                out += std::to_string(rc_kit::ReadOperand(client, op));
                i = close;
                continue;
            }
        }
        // Also reached by an "@(" that is never closed or doesn't parse: it is copied as plain
        // text, character by character.
        out += line[i];
    }
    return static_cast<size_t>(std::snprintf(buffer, buffer_size, "%s", out.c_str()));
}

// The achievement must be one this client handed out, since the cast relies on a kit record behind
// it. Any state but unlocked gives the locked badge, and an achievement without a badge name has
// no URL.
int rc_client_achievement_get_image_url(const rc_client_achievement_t* achievement, int state, char buffer[],
                                        size_t buffer_size) {
    if (!achievement) return RC_INVALID_STATE;
    const auto* a = static_cast<const rc_kit::Achievement*>(achievement);
    const std::string& url = state == RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED ? a->badge_url : a->badge_locked_url;
    if (url.empty()) return RC_INVALID_STATE;
    // The extra 1 is the terminator: a URL of 40 characters needs a buffer of 41. Too small a
    // buffer is left untouched.
    if (url.size() + 1 > buffer_size) return RC_INSUFFICIENT_BUFFER;
    std::snprintf(buffer, buffer_size, "%s", url.c_str());
    return RC_OK;
}
