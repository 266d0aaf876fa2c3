/*
 * Steps a loaded game once per frame and turns what its triggers do into events, unlocks and
 * server submissions. A frame first refreshes the memory values, then steps the owners that are
 * due: achievements first, then leaderboards, each judging its triggers through one evaluation.
 * Unlocks and scores go out through a shared submission path, which queues those that failed and
 * sends them again from the idle call. The same trigger counts and active marks can be written to
 * a progress block and restored from it. Whatever changes them outside a frame must mark
 * everything due, since the stepping otherwise follows changes in memory.
 */
#include "core/Achievements/RcClientInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

using rc_kit::Condition;

// The defaults describe a trigger whose conditions all hold, so core and trigger together would
// fire it. That is why a trigger with no conditions has to clear core explicitly. The value and
// target mean something only when measured is set.
struct Evaluation {
    bool core = true;       // every condition that is not a trigger condition holds
    bool trigger = true;    // every trigger condition holds
    bool has_trigger = false;
    bool measured = false;
    bool reset = false; // a reset condition held: every count started again
    uint32_t value = 0, target = 0;
};

// Example: left 5 and right 3 give outcome 2, so a mask of 6 (equal or greater) yields 1, while 5
// against 5 gives outcome 1 and also passes, and 2 against 3 gives outcome 0 and fails.
bool compares(const rc_kit::PackedCondition& c) {
    const uint32_t left = *c.left, right = *c.right;
    // Less, equal or greater as bit 0, 1 or 2, tested against the accepted outcomes without a branch.
    const unsigned outcome = static_cast<unsigned>(left > right) << 1 | static_cast<unsigned>(left == right);
    return (c.accepts >> outcome) & 1;
}

// A watched trigger's outcome from its tally, as evaluating its conditions would give it.
Evaluation tallied(const rc_kit::Game& game, const rc_kit::Trigger& t) {
    using rc_kit::TriggerTally;
    Evaluation e;
    const TriggerTally& tally = game.tallies[t.tally];
    // Tested in the same order as the full walk: a pause hides a reset in the same frame, and
    // either one leaves no measured value to report.
    if (tally.empty || tally.count[TriggerTally::kPausing]) {
        e.core = false;
        return e;
    }
    if (tally.count[TriggerTally::kResetting]) {
        e.core = false;
        e.reset = true;
        return e;
    }
    e.core = tally.count[TriggerTally::kFailingCore] == 0;
    e.trigger = tally.count[TriggerTally::kFailingTrigger] == 0;
    e.has_trigger = tally.has_trigger;
    if (tally.measured) {
        e.measured = true;
        // The tally keeps slot indexes rather than values, so this reads what the current frame's
        // memory update stored.
        e.value = game.slots[tally.measured_left];
        e.target = game.slots[tally.measured_right];
    }
    return e;
}

// Besides giving the outcome, the full walk advances and clears hit counts, so a trigger must be
// evaluated at most once per frame or one frame would count twice. A watched trigger is answered
// from its tally and changes no counts. Pauses are settled first, then resets, then the remaining
// conditions.
Evaluation evaluate(rc_client_t* client, const rc_kit::Trigger& t) {
    Evaluation e;
    if (client->game && t.watched && !client->game->evaluate_everything) return tallied(*client->game, t);
    // Only a loaded game's triggers are evaluated, each laid out in its packed list.
    if (!client->game || t.packed_count == 0) {
        e.core = false;
        return e;
    }
    rc_kit::PackedCondition* c = client->game->packed.data() + t.packed_first;
    rc_kit::PackedCondition* const end = c + t.packed_count;
    // A pause returns before any count is touched, so hits gathered so far stay frozen until it
    // lifts.
    if (t.pauses) {
        for (const rc_kit::PackedCondition* p = c; p != end; ++p) {
            if (p->flag != Condition::Flag::PauseIf || !compares(*p)) continue;
            e.core = false;
            return e;
        }
    }
    if (t.resets) {
        for (const rc_kit::PackedCondition* r = c; r != end; ++r) {
            if (r->flag != Condition::Flag::ResetIf || !compares(*r)) continue;
            // Clears the counts of the whole trigger, not just those before the reset condition.
            // The packed entries point at the conditions' own counts, so what is serialized later
            // sees the zeros too.
            for (rc_kit::PackedCondition* h = c; h != end; ++h)
                if (h->hits) *h->hits = 0;
            e.core = false;
            e.reset = true;
            return e;
        }
    }
    for (; c != end; ++c) {
        bool holds = compares(*c);
        if (c->hits) {
            // The count stops at its target and then keeps the condition true. With a target of 3
            // and 2 hits, a matching frame makes it 3 and the condition holds; in the next frame
            // it still holds even if the comparison fails, until a reset clears it.
            if (holds && *c->hits < c->hit_target) ++*c->hits;
            holds = *c->hits >= c->hit_target;
        }
        if (c->flag == Condition::Flag::None) {
            if (holds) continue;
            // Without a measured value or counts to follow, the first condition that fails settles the frame.
            e.core = false;
            // Leaving here can skip trigger conditions and so leave has_trigger unset, which does
            // no harm because step_achievement looks at it only while core holds.
            if (!t.measured && !t.counts) return e;
        } else if (c->flag == Condition::Flag::Trigger) {
            e.has_trigger = true;
            e.trigger = e.trigger && holds;
        } else if (c->flag == Condition::Flag::Measured) {
            e.core = e.core && holds;
            e.measured = true;
            // With a hit target, progress is the count towards it; without one, it is the left
            // operand against the right. If several conditions are measured, the last one supplies
            // the pair.
            e.value = c->hits ? *c->hits : *c->left;
            e.target = c->hits ? c->hit_target : *c->right;
        }
    }
    return e;
}

// Goes through evaluate, so asking also advances the trigger's hit counts where it has them.
bool holds(rc_client_t* client, const rc_kit::Trigger& t) {
    const Evaluation e = evaluate(client, t);
    return e.core && e.trigger;
}

// Value-initialized, so the pointers an event type does not use are null for the handler.
rc_client_event_t event_of(uint32_t type) {
    rc_client_event_t e{};
    e.type = type;
    return e;
}

// In hardcore mode an achievement unlocked in softcore alone still counts as locked, which keeps
// mastery from being announced too early.
bool counts_as_unlocked(const rc_client_t* client, const rc_kit::Achievement& a) {
    return client->hardcore ? (a.unlocked & RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE) != 0 : a.unlocked != 0;
}

// Indicators are taken down before the unlock is announced, and the unlock before any mastery it
// completes. The state leaves active before the triggered event, so later steps skip the
// achievement. Spectators and achievements outside the core category unlock locally without an
// award being sent.
void unlock(rc_client_t* client, rc_kit::Achievement& a) {
    if (a.primed) {
        a.primed = false;
        rc_client_event_t e = event_of(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE);
        e.achievement = &a;
        rc_kit::Raise(client, e);
    }
    if (a.progress_shown) {
        a.progress_shown = false;
        rc_kit::Raise(client, event_of(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE));
    }
    a.unlocked |= RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE;
    if (client->hardcore) a.unlocked |= RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE;
    a.state = RC_CLIENT_ACHIEVEMENT_STATE_UNLOCKED;
    a.unlock_time = std::time(nullptr);
    rc_client_event_t e = event_of(RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED);
    e.achievement = &a;
    rc_kit::Raise(client, e);
    if (!client->spectator && a.category == RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE)
        rc_kit::Award(client, a.id, client->hardcore);
    if (a.category != RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE || !client->game) return;
    // The last core achievement of its set masters the game, or the subset.
    for (const auto& other : client->game->achievements)
        if (other->subset == a.subset && other->category == RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE &&
            !counts_as_unlocked(client, *other))
            return;
    // A subset equal to the game's own id is the base set; any other id must be found among the
    // game's subsets, or no event is raised.
    if (a.subset == client->game->info.id) {
        rc_kit::Raise(client, event_of(RC_CLIENT_EVENT_GAME_COMPLETED));
        return;
    }
    rc_client_event_t mastered = event_of(RC_CLIENT_EVENT_SUBSET_COMPLETED);
    mastered.subset = const_cast<rc_kit::Subset*>(client->game->FindSubset(a.subset));
    if (mastered.subset) rc_kit::Raise(client, mastered);
}

void step_achievement(rc_client_t* client, rc_kit::Achievement& a) {
    if (a.state != RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE) return;
    const Evaluation e = evaluate(client, a.trigger);
    // A reset evaluation carries no measured value, so the progress branch below is skipped and
    // the indicator has to be hidden here.
    if (e.reset && a.progress_shown) {
        a.progress_shown = false;
        a.measured_value = 0;
        a.measured_progress[0] = 0;
        a.measured_percent = 0.0f;
        rc_kit::Raise(client, event_of(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE));
    }
    if (e.measured && e.value != a.measured_value) {
        a.measured_value = e.value;
        // The text and percentage are capped at the target while the stored value is not: 12 of 10
        // shows "10/10" and 100 percent, 3 of 8 shows "3/8" and 37.5. A target of zero gives 0
        // percent instead of a division by zero.
        const uint32_t shown = e.value < e.target ? e.value : e.target;
        std::snprintf(a.measured_progress, sizeof(a.measured_progress), "%u/%u", shown, e.target);
        a.measured_percent = e.target ? 100.0f * static_cast<float>(shown) / static_cast<float>(e.target) : 0.0f;
        // A value of zero or one that reached the target updates the stored text but raises no
        // progress event.
        if (e.value > 0 && e.value < e.target) {
            rc_client_event_t ev = event_of(a.progress_shown ? RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE
                                                             : RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW);
            a.progress_shown = true;
            ev.achievement = &a;
            rc_kit::Raise(client, ev);
        }
    }
    if (e.core && e.trigger) {
        unlock(client, a);
    } else if (e.has_trigger && e.core) {
        if (!a.primed) {
            a.primed = true;
            rc_client_event_t ev = event_of(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW);
            ev.achievement = &a;
            rc_kit::Raise(client, ev);
        }
    } else if (a.primed) {
        a.primed = false;
        rc_client_event_t ev = event_of(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE);
        ev.achievement = &a;
        rc_kit::Raise(client, ev);
    }
}

// Formats the current value into the tracker first, so callers must set lb.current before calling.
void tracker_event(rc_client_t* client, rc_kit::Leaderboard& lb, uint32_t type) {
    rc_kit::FormatValue(lb.format, lb.current, lb.tracker.display, sizeof(lb.tracker.display));
    rc_client_event_t e = event_of(type);
    e.leaderboard_tracker = &lb.tracker;
    rc_kit::Raise(client, e);
}

void submit(rc_client_t* client, rc_kit::Leaderboard& lb) {
    char text[24];
    rc_kit::FormatValue(lb.format, lb.current, text, sizeof(text));
    lb.tracker_text = text;
    // Points into tracker_text, so it has to be set again whenever that string is assigned.
    lb.tracker_value = lb.tracker_text.c_str();
    rc_client_event_t e = event_of(RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED);
    e.leaderboard = &lb;
    rc_kit::Raise(client, e);
    // Scores count only in hardcore mode.
    if (client->spectator || !client->hardcore) return;
    auto submission = std::make_shared<rc_kit::Submission>();
    submission->fields = "r=submitlbentry" + rc_kit::Field("u", client->user ? client->user->name_text : "") +
                         rc_kit::Field("t", client->user ? client->user->token_text : "") +
                         rc_kit::Field("i", std::to_string(lb.id)) + rc_kit::Field("s", std::to_string(lb.current));
    submission->api = "submit_lboard_entry";
    submission->related_id = lb.id;
    const uint32_t id = lb.id;
    const uint8_t format = lb.format;
    // The answer may arrive after the game has changed, so the callback keeps the id and format by
    // value rather than a reference to the leaderboard. A missing or ill-typed field ends it
    // without an event.
    submission->accepted = [client, id, format](const YAML::Node& tree) {
        rc_client_leaderboard_scoreboard_t board{};
        board.leaderboard_id = id;
        try {
            const YAML::Node r = tree["Response"];
            rc_kit::FormatValue(format, r["Score"].as<int32_t>(), board.submitted_score, sizeof(board.submitted_score));
            rc_kit::FormatValue(format, r["BestScore"].as<int32_t>(), board.best_score, sizeof(board.best_score));
            board.new_rank = r["RankInfo"]["Rank"].as<uint32_t>();
            board.num_entries = r["RankInfo"]["NumEntries"].as<uint32_t>();
        } catch (const YAML::Exception&) {
            return;
        }
        // Looked up again by id; it stays null when no loaded leaderboard matches, and the
        // scoreboard event is raised all the same. The board is a local, so its pointer is good
        // only while the event is being raised.
        rc_kit::Leaderboard* lb = nullptr;
        if (client->game)
            for (auto& l : client->game->leaderboards)
                if (l->id == id) lb = l.get();
        rc_client_event_t e = event_of(RC_CLIENT_EVENT_LEADERBOARD_SCOREBOARD);
        e.leaderboard = lb;
        e.leaderboard_scoreboard = &board;
        rc_kit::Raise(client, e);
    };
    rc_kit::Submit(client, std::move(submission));
}

// An idle leaderboard tests only its start trigger, and an active one only cancel and submit, so a
// start and a submit never fall in the same step. Cancel wins over submit; when it holds, the
// submit trigger is not evaluated and its counts do not advance.
void step_leaderboard(rc_client_t* client, rc_kit::Leaderboard& lb) {
    if (!lb.valid) return;
    if (!lb.active) {
        if (!holds(client, lb.start)) return;
        lb.active = true;
        lb.current = static_cast<int32_t>(rc_kit::ReadOperand(client, lb.value));
        rc_client_event_t e = event_of(RC_CLIENT_EVENT_LEADERBOARD_STARTED);
        e.leaderboard = &lb;
        rc_kit::Raise(client, e);
        tracker_event(client, lb, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_SHOW);
        return;
    }
    const int32_t value = static_cast<int32_t>(rc_kit::ReadOperand(client, lb.value));
    if (holds(client, lb.cancel)) {
        lb.active = false;
        rc_client_event_t e = event_of(RC_CLIENT_EVENT_LEADERBOARD_FAILED);
        e.leaderboard = &lb;
        rc_kit::Raise(client, e);
        tracker_event(client, lb, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE);
    } else if (holds(client, lb.submit)) {
        lb.active = false;
        lb.current = value;
        tracker_event(client, lb, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE);
        submit(client, lb);
    } else if (value != lb.current) {
        lb.current = value;
        tracker_event(client, lb, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE);
    }
}

constexpr uint32_t kProgressMagic = 0x47504352; // "RCPG"
// An achievement's record: id, primed, measured value, then a count per condition; a leaderboard's: id,
// active, current value, then a count per condition of its start, cancel and submit triggers.
constexpr size_t kRecordHead = 9;

size_t conditions_of(const rc_kit::Leaderboard& lb) {
    return lb.start.conditions.size() + lb.cancel.conditions.size() + lb.submit.conditions.size();
}

// Writes in the host's byte order and moves the cursor on; the caller must already have checked
// that four bytes remain.
void put32(uint8_t*& p, uint32_t v) {
    std::memcpy(p, &v, 4);
    p += 4;
}
uint32_t get32(const uint8_t*& p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
}

} // namespace

namespace rc_kit {

// Negative statuses and those from 500 up are treated as a lost connection and queued to be sent
// again; any other status is a final answer, reported as a server error if it does not parse as
// success. The callback shares ownership of the submission, so it survives until it is answered or
// queued.
void Submit(rc_client_t* client, std::shared_ptr<Submission> submission) {
    ++client->submissions_in_flight;
    Post(client, submission->fields, nullptr, [client, submission](int status, const std::string& body) {
        --client->submissions_in_flight;
        if (status < 0 || status >= 500) {
            client->retry_queue.push_back(submission);
            client->retry_after = kRetryIdleCalls;
            if (!client->disconnected) {
                client->disconnected = true;
                Raise(client, event_of(RC_CLIENT_EVENT_DISCONNECTED));
            }
            return;
        }
        YAML::Node tree;
        std::string error;
        const int result = ParseResponse(status, body, &tree, &error);
        if (result != RC_OK) {
            // Borrows its strings from the local error and the submission, so a handler must copy
            // what it wants to keep.
            rc_client_server_error_t server_error{error.c_str(), submission->api.c_str(), result, submission->related_id};
            rc_client_event_t e = event_of(RC_CLIENT_EVENT_SERVER_ERROR);
            e.server_error = &server_error;
            Raise(client, e);
        } else if (submission->accepted) {
            submission->accepted(tree);
        }
        // Waits for the last outstanding answer: with two in flight, the first success leaves one
        // and raises nothing. A server error also counts as being connected again.
        if (client->disconnected && client->retry_queue.empty() && client->submissions_in_flight == 0) {
            client->disconnected = false;
            Raise(client, event_of(RC_CLIENT_EVENT_RECONNECTED));
        }
    });
}

// The mode is written into the fields now, so a later resend reports the mode of the unlock even
// if the client has switched since.
void Award(rc_client_t* client, uint32_t id, bool hardcore) {
    auto submission = std::make_shared<Submission>();
    submission->fields = "r=awardachievement" + Field("u", client->user ? client->user->name_text : "") +
                         Field("t", client->user ? client->user->token_text : "") + Field("a", std::to_string(id)) +
                         Field("h", hardcore ? "1" : "0");
    submission->api = "award_achievement";
    submission->related_id = id;
    Submit(client, std::move(submission));
}

} // namespace rc_kit

namespace {

// Steps one achievement or leaderboard; false when an event handler unloaded the game.
bool step_owner(rc_client_t* client, rc_kit::Game& game, uint32_t owner) {
    // Owners number the achievements first and the leaderboards after them: with 5 achievements,
    // owner 7 is leaderboard 2.
    const size_t achievements = game.achievements.size();
    if (owner < achievements) {
        step_achievement(client, *game.achievements[owner]);
        return client->game.get() == &game;
    }
    rc_kit::Leaderboard& lb = *game.leaderboards[owner - achievements];
    // A switch between idle and active changes which triggers matter without any memory changing,
    // so the due marks alone would miss it.
    const bool was_active = lb.active;
    step_leaderboard(client, lb);
    if (client->game.get() != &game) return false;
    // Started, cancelled or submitted: the next frame looks at it again over the same memory.
    if (lb.active != was_active) game.due_next.push_back(owner);
    return true;
}

void step_game(rc_client_t* client) {
    rc_kit::Game& game = *client->game;
    rc_kit::UpdateMemRefs(client);
    if (game.all_due || game.evaluate_everything) {
        // Cleared before stepping, so that a handler that marks everything due again gets its full
        // pass in the next frame.
        game.all_due = false;
        // Tallies are otherwise kept up by memory changes alone; a full pass rebuilds them before
        // a watched trigger is read.
        rc_kit::RecountWatches(game);
        std::fill(game.due.begin(), game.due.end(), 0);
        game.due_count = 0;
        game.due_next.clear();
        const uint32_t owners = static_cast<uint32_t>(game.due.size());
        for (uint32_t owner = 0; owner < owners; ++owner)
            if (!step_owner(client, game, owner)) return;
        return;
    }
    // A watched trigger whose tally stays holds or fails as it did; the rest are looked at every frame.
    for (uint32_t owner : game.every_frame) rc_kit::MarkDue(game, owner);
    for (uint32_t owner : game.due_next) rc_kit::MarkDue(game, owner);
    // Emptied before the walk, because stepping a leaderboard adds to it for the next frame.
    game.due_next.clear();
    uint32_t* due = game.due_list.data();
    const uint32_t count = game.due_count;
    game.due_count = 0;
    // Marks arrive in the order memory was read; sorting gives the order of a full pass, so owners
    // marked 7, 2, 5 are stepped 2, 5, 7.
    std::sort(due, due + count);
    // A mark left set would keep the owner off the list when its inputs change next frame.
    for (uint32_t i = 0; i < count; ++i) game.due[due[i]] = 0;
    // Stepping marks nothing due, so the list stays as it is while it is walked.
    for (uint32_t i = 0; i < count; ++i)
        if (!step_owner(client, game, due[i])) return;
}

} // namespace

void rc_client_do_frame(rc_client_t* client) {
    if (!client) return;
    // The idle step follows even with no game loaded, so queued submissions still get sent.
    if (client->game) step_game(client);
    rc_client_idle(client);
}

void rc_client_idle(rc_client_t* client) {
    if (!client || client->retry_queue.empty()) return;
    // The wait is counted in calls, not time: a value of 2 lets two calls pass and the third
    // resends the queue.
    if (client->retry_after > 0) {
        --client->retry_after;
        return;
    }
    // Moved out first, because a submission that fails again is pushed onto the client's queue,
    // which must not be the one being walked.
    auto queue = std::move(client->retry_queue);
    client->retry_queue.clear();
    for (auto& submission : queue) rc_kit::Submit(client, std::move(submission));
}

void rc_client_reset(rc_client_t* client) {
    if (!client || !client->game) return;
    // Counts and active marks change here with no change in memory, so the next frame has to step
    // every owner.
    rc_kit::MarkAllDue(client);
    for (auto& a : client->game->achievements) {
        if (a->primed) {
            a->primed = false;
            rc_client_event_t e = event_of(RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE);
            e.achievement = a.get();
            rc_kit::Raise(client, e);
        }
        if (a->progress_shown) {
            a->progress_shown = false;
            rc_kit::Raise(client, event_of(RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE));
        }
        a->measured_value = 0;
        rc_kit::ResetHits(a->trigger);
    }
    for (auto& lb : client->game->leaderboards) {
        for (rc_kit::Trigger* t : {&lb->start, &lb->cancel, &lb->submit}) rc_kit::ResetHits(*t);
        // An active attempt ends with its tracker hidden, but neither a failed event nor a
        // submission.
        if (!lb->active) continue;
        lb->active = false;
        tracker_event(client, *lb, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_HIDE);
    }
}

// The fixed part is magic, game id and achievement count, then the leaderboard count. One
// achievement with 3 conditions (9 + 12) and one leaderboard with 4 in total (9 + 16) make 16 + 21
// + 25 = 62 bytes. Both the writer and the reader rely on this matching their layout exactly.
size_t rc_client_progress_size(rc_client_t* client) {
    if (!client || !client->game) return 0;
    size_t size = 12 + 4;
    for (const auto& a : client->game->achievements) size += kRecordHead + 4 * a->trigger.conditions.size();
    for (const auto& lb : client->game->leaderboards) size += kRecordHead + 4 * conditions_of(*lb);
    return size;
}

int rc_client_serialize_progress_sized(rc_client_t* client, uint8_t* buffer, size_t buffer_size) {
    if (!client || !client->game) return RC_NO_GAME_LOADED;
    if (buffer_size < rc_client_progress_size(client)) return RC_INSUFFICIENT_BUFFER;
    uint8_t* p = buffer;
    auto hits = [&p](const rc_kit::Trigger& t) {
        // Conditions without a hit target are written too, which keeps a record's length dependent
        // on the condition count alone.
        for (const auto& c : t.conditions) put32(p, c.hits);
    };
    put32(p, kProgressMagic);
    put32(p, client->game->info.id);
    put32(p, static_cast<uint32_t>(client->game->achievements.size()));
    for (const auto& a : client->game->achievements) {
        put32(p, a->id);
        *p++ = a->primed ? 1 : 0;
        put32(p, a->measured_value);
        hits(a->trigger);
    }
    put32(p, static_cast<uint32_t>(client->game->leaderboards.size()));
    for (const auto& lb : client->game->leaderboards) {
        put32(p, lb->id);
        *p++ = lb->active ? 1 : 0;
        put32(p, static_cast<uint32_t>(lb->current));
        for (const rc_kit::Trigger* t : {&lb->start, &lb->cancel, &lb->submit}) hits(*t);
    }
    return RC_OK;
}

int rc_client_deserialize_progress_sized(rc_client_t* client, const uint8_t* buffer, size_t buffer_size) {
    if (!client || !client->game) return RC_NO_GAME_LOADED;
    rc_kit::Game& game = *client->game;
    // The exact size is what keeps the unchecked reads below inside the buffer.
    if (!buffer || buffer_size != rc_client_progress_size(client)) return RC_INVALID_STATE;
    // The block must be this game's, record by record, before anything is taken from it.
    const uint8_t* p = buffer;
    // Each get32 moves the cursor, so the comparisons must stay in this order.
    if (get32(p) != kProgressMagic || get32(p) != game.info.id || get32(p) != game.achievements.size())
        return RC_INVALID_STATE;
    for (const auto& a : game.achievements) {
        if (get32(p) != a->id) return RC_INVALID_STATE;
        // The id is already read; 5 skips the one-byte mark and the four-byte value.
        p += 5 + 4 * a->trigger.conditions.size();
    }
    if (get32(p) != game.leaderboards.size()) return RC_INVALID_STATE;
    for (const auto& lb : game.leaderboards) {
        if (get32(p) != lb->id) return RC_INVALID_STATE;
        p += 5 + 4 * conditions_of(*lb);
    }
    p = buffer + 12;
    auto hits = [&p](rc_kit::Trigger& t) {
        // Capped at the target, so a stored 9 against a target of 5 becomes 5, and a condition
        // without a target gets 0.
        for (auto& c : t.conditions) c.hits = std::min(get32(p), c.hit_target);
    };
    for (auto& a : game.achievements) {
        p += 4;
        // Marks are restored without events; the next frame's full pass raises whatever no longer
        // fits them.
        a->primed = *p++ != 0;
        a->measured_value = get32(p);
        hits(a->trigger);
    }
    p += 4;
    for (auto& lb : game.leaderboards) {
        p += 4;
        lb->active = *p++ != 0;
        lb->current = static_cast<int32_t>(get32(p));
        for (rc_kit::Trigger* t : {&lb->start, &lb->cancel, &lb->submit}) hits(*t);
    }
    rc_kit::MarkAllDue(client);
    return RC_OK;
}
