// The kit's triggers over its once-a-frame peeks: sizes, comparisons and overlapping references read together;
// what each frame raises as memory changes, read in place or through the reader; looking again after a reset,
// restored progress or a mode change.
#include "core/Achievements/RcClientInternal.h"
#include "tests/core/Achievements/kit_set.h"

#include "common/Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the kit alone, with no VM and no real server. Tests parse trigger texts into a client,
// write bytes into g_memory between frames and compare the events each frame raises, mostly once
// through the reader callback and once with the memory lent in place. Memory, counters and
// recorded events are globals, so each test clears what it uses. RegisterMemRefs has to run after
// the last achievement or leaderboard is added and before the first frame. The retry test keeps
// the client's requests and answers them by hand.
u8 g_memory[0x400];
// Counts calls of the reader, not bytes, so references that were joined into one read show up as a
// lower number.
u32 g_reads = 0;

// A range that runs past the array gives 0 and copies nothing; there are no partial reads. Two
// bytes at 0x3FF end at 0x401 and are refused, though the call is still counted.
uint32_t read_memory(uint32_t address, uint8_t* buffer, uint32_t count, rc_client_t*) {
    ++g_reads;
    if (address + count > sizeof g_memory) return 0;
    std::memcpy(buffer, g_memory + address, count);
    return count;
}

std::vector<u32> g_triggered;
// Keeps only unlocks, so other events of the same frame, such as the one for a completed set, do
// not get in the way.
void on_event(const rc_client_event_t* e, rc_client_t*) {
    if (e->type == RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED) g_triggered.push_back(e->achievement->id);
}

TEST(AchievementsKit, TriggersReadTheirValuesFromOnePeekAFrame) {
    struct Case {
        const char* trigger;
        bool holds;
    };
    // The bytes from 0x100 are 11 22 33 44 00 99 in hex. Plain numbers are decimal, so 17 matches
    // 0x11, while h marks hex. 0xH reads one byte, 0x two and 0xX four, lowest byte first, which
    // makes the word at 0x100 equal h2211. An underscore joins conditions that must all hold.
    const Case cases[] = {
        {"0xH0100=17", true},           {"0xH0100!=17", false},        {"0x0100=h2211", true},
        {"0xX0100=h44332211", true},    {"0xH0103>=h44", true},        {"0xH0103>h44", false},
        {"0xH0101<h23_0xH0102<=h33", true}, {"0x0102=h4433_0xH0104=0", true}, {"0xH0100=0xH0105", false},
        {"0xH0200=0", true},
    };
    std::memset(g_memory, 0, sizeof g_memory);
    const u8 values[] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x99};
    std::memcpy(g_memory + 0x100, values, sizeof values);
    // The server callback drops every request, so nothing waits for an answer.
    rc_client_t* client = rc_client_create(read_memory, [](const rc_api_request_t*, rc_client_server_callback_t,
                                                           void*, rc_client_t*) {});
    rc_client_set_event_handler(client, on_event);
    client->game = std::make_unique<rc_kit::Game>();
    u32 id = 0;
    for (const Case& c : cases) {
        auto a = std::make_unique<rc_kit::Achievement>();
        *static_cast<rc_client_achievement_t*>(a.get()) = {};
        // Ids run from 1 in the order of the cases; the check below finds case i under id i + 1.
        a->id = ++id;
        a->category = RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
        a->state = RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE;
        a->trigger = rc_kit::ParseTrigger(c.trigger);
        a->title = c.trigger;
        ASSERT_TRUE(a->trigger.valid) << c.trigger;
        client->game->achievements.push_back(std::move(a));
    }
    // Runs once all triggers are in, since it gathers their memory references into the runs that
    // each frame reads.
    rc_kit::RegisterMemRefs(*client->game);
    // Cleared after the setup, so the count covers the single frame below.
    g_reads = 0;
    g_triggered.clear();
    client->spectator = true;
    rc_client_do_frame(client);
    // 0x100-0x105 is one run, 0x200 another.
    EXPECT_EQ(g_reads, 2u);
    for (u32 i = 0; i < std::size(cases); ++i) {
        const bool triggered = std::find(g_triggered.begin(), g_triggered.end(), i + 1) != g_triggered.end();
        EXPECT_EQ(triggered, cases[i].holds) << cases[i].trigger;
    }
    rc_client_destroy(client);
}

TEST(AchievementsKit, MalformedTriggersAreRefused) {
    // In order: no text, no comparison, an unknown size letter, an empty condition after the
    // underscore, no left side, a second equals sign, and a number too large for 32 bits.
    for (const char* text : {"", "0xH0100", "0xZ0100=1", "0xH0100=1_", "=5", "0xH0100==", "0xH0100=99999999999"})
        EXPECT_FALSE(rc_kit::ParseTrigger(text).valid) << text;
}

} // namespace

namespace frames {

// Events as "type:id" in raising order.
std::vector<std::string> g_events;
// An event that concerns neither an achievement nor a leaderboard gets id 0, as in 15:0.
void record(const rc_client_event_t* e, rc_client_t*) {
    const u32 id = e->achievement ? e->achievement->id : e->leaderboard ? e->leaderboard->id : 0;
    g_events.push_back(std::to_string(e->type) + ":" + std::to_string(id));
}

struct Set {
    // The list ends at the first null. Entries left out of the braces are null, so one trigger or
    // none can be given, and four at most.
    const char* triggers[4];
    const char* leaderboard; // "STA:...::CAN:...::SUB:...::VAL:..." or null
};

// A kit over g_memory with one achievement per trigger (ids 1...) and an optional leaderboard (id 50),
// reading g_memory in place when lent is set.
rc_client_t* kit(const Set& set, bool lent) {
    // The caller owns the client and has to destroy it. Requests are dropped unless a test puts
    // its own server_call in afterwards.
    rc_client_t* client = rc_client_create(read_memory, [](const rc_api_request_t*, rc_client_server_callback_t,
                                                           void*, rc_client_t*) {});
    rc_client_set_event_handler(client, record);
    client->spectator = true;
    client->game = std::make_unique<rc_kit::Game>();
    u32 id = 0;
    for (const char* t : set.triggers) {
        if (!t) break;
        client->game->achievements.push_back(kit_set::achievement(client, ++id, t));
    }
    if (set.leaderboard) {
        // Id 50 keeps the leaderboard apart from the achievements, whose ids are 4 at most.
        client->game->leaderboards.push_back(kit_set::leaderboard(50, set.leaderboard));
        EXPECT_TRUE(client->game->leaderboards.back()->valid) << set.leaderboard;
    }
    rc_kit::RegisterMemRefs(*client->game);
    if (lent) {
        // The region covers 0 to 0x2FF only. The last 0x100 bytes of g_memory can still be
        // reached, but only through the reader.
        const rc_client_memory_region_t region{0, 0x300, g_memory};
        rc_client_set_memory_regions(client, &region, 1);
    }
    return client;
}

// Frames count from 0, and a write lands before its frame runs, so that same frame already sees
// the new value.
struct Write {
    u32 frame, address;
    u8 value;
};

// The events of each frame while the writes land before their frames.
std::vector<std::string> run(const Set& set, const std::vector<Write>& writes, u32 frames, bool lent) {
    std::memset(g_memory, 0, sizeof g_memory);
    g_events.clear();
    rc_client_t* client = kit(set, lent);
    std::vector<std::string> out;
    for (u32 f = 0; f < frames; ++f) {
        // Writes for one frame are applied in list order, so the later of two to the same address
        // stands.
        for (const Write& w : writes)
            if (w.frame == f) g_memory[w.address] = w.value;
        g_events.clear();
        rc_client_do_frame(client);
        std::string joined;
        // Every event is followed by a space, hence the trailing spaces in the expected texts; a
        // quiet frame gives an empty string.
        for (const auto& e : g_events) joined += e + " ";
        out.push_back(joined);
    }
    rc_client_destroy(client);
    return out;
}

} // namespace frames

// The expected texts use the kit's event numbers: 1 is an unlock and 15 follows once the whole set
// is unlocked; 5 and 6 show and hide a challenge; 7, 9 and 8 show, update and hide measured
// progress; 2 and 4 are a leaderboard's start and submission, while 10, 12 and 11 show, update and
// hide its value.
TEST(AchievementsKit, EachFrameRaisesWhatItsMemoryCalledForReadInPlaceOrThroughTheReader) {
    using frames::Write;
    struct Case {
        const char* name;
        frames::Set set;
        std::vector<Write> writes;
        // The number of entries also sets how many frames are run, so quiet frames at the end have
        // to be listed as empty strings.
        std::vector<std::string> expected; // per frame
    };
    // In the first case 0x10 becomes 5 before frame 2, which unlocks 1. In frame 3 only half of
    // the second trigger holds; frame 4 completes it and with it the set, and the change back in
    // frame 5 raises nothing. In the last case 0x58 becomes 5 before frame 2, but the d prefix
    // still yields the old 0 there. The value moves in frame 3, where memory no longer changes, so
    // the kit cannot simply skip every frame with unchanged memory.
    const Case cases[] = {
        {"unlocks in the frame its value arrives, not before, once",
         {{"0xH0010=5", "0xH0011=1_0xH0012=2"}, nullptr},
         {{2, 0x10, 5}, {3, 0x11, 1}, {4, 0x12, 2}, {5, 0x10, 0}},
         {"", "", "1:1 ", "", "1:2 15:0 ", ""}},
        {"a challenge shows while its other conditions hold and hides when they stop",
         {{"0xH0020=1_T:0xH0021=1"}, nullptr},
         {{1, 0x20, 1}, {3, 0x20, 0}, {4, 0x20, 1}, {5, 0x21, 1}},
         {"", "5:1 ", "", "6:1 ", "5:1 ", "6:1 1:1 15:0 "}},
        {"measured progress follows its value",
         {{"M:0xH0030>=4"}, nullptr},
         {{1, 0x30, 1}, {2, 0x30, 2}, {4, 0x30, 4}},
         {"", "7:1 ", "9:1 ", "", "8:0 1:1 15:0 "}},
        {"a 16-bit value whose high byte changes",
         {{"0x0040=h0100"}, nullptr},
         {{1, 0x40, 0}, {2, 0x41, 1}},
         {"", "", "1:1 15:0 "}},
        {"a leaderboard starts, follows its value and submits",
         {{nullptr}, "STA:0xH0050=1::CAN:0xH0051=1::SUB:0xH0052=1::VAL:0xH0053"},
         {{1, 0x50, 1}, {2, 0x53, 7}, {3, 0x50, 0}, {4, 0x52, 1}},
         {"", "2:50 10:0 ", "12:0 ", "", "11:0 4:50 "}},
        {"a leaderboard whose submit holds as it starts submits in the next frame, memory unchanged",
         {{nullptr}, "STA:0xH0054=1::CAN:0xH0055=1::SUB:0xH0054=1::VAL:0xH0056"},
         {{1, 0x54, 1}},
         {"", "2:50 10:0 ", "11:0 4:50 ", "2:50 10:0 "}},
        {"a shown value of the frame before follows its reference a frame late",
         {{nullptr}, "STA:0xH0057=1::CAN:0xH0057=2::SUB:0xH0057=3::VAL:d0xH0058"},
         {{1, 0x57, 1}, {2, 0x58, 5}},
         {"", "2:50 10:0 ", "", "12:0 ", ""}},
    };
    for (const Case& c : cases) {
        for (bool lent : {false, true}) {
            // Both ways of reading have to give the same events in the same frames.
            const auto got = frames::run(c.set, c.writes, static_cast<u32>(c.expected.size()), lent);
            EXPECT_EQ(got, c.expected) << c.name << (lent ? " (in place)" : " (through the reader)");
        }
    }
}

TEST(AchievementsKit, ReferencesInALentRegionAreNotReadThroughTheReader) {
    std::memset(g_memory, 0, sizeof g_memory);
    // Together these bytes form the 16-bit value h0409 at 0x2FF, whose high byte is the first one
    // outside the region.
    g_memory[0x2FF] = 9;
    g_memory[0x300] = 4;
    // 0x10 and 0x2FF lie in the region, 0x2FF as 16 bits runs past it, 0x310 lies outside.
    rc_client_t* client = frames::kit({{"0xH0010=0", "0x02ff=h0409", "0xH0310=0", "0xH02ff=9"}, nullptr}, true);
    frames::g_events.clear();
    g_reads = 0;
    rc_client_do_frame(client);
    // 0x10 and the single byte at 0x2FF are taken in place, though the latter shares its address
    // with the straddling reference.
    EXPECT_EQ(g_reads, 2u) << "only the straddling and the outside reference";
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"1:1", "1:2", "1:3", "1:4", "15:0"}));
    // Other bytes lent in place of the same addresses: the values are those bytes.
    rc_client_destroy(client);
    static u8 other[0x300];
    // Byte 0x10 of g_memory is 0 here, so the first frame does not unlock. Only the bytes lent
    // afterwards hold a 7.
    client = frames::kit({{"0xH0010=7"}, nullptr}, true);
    rc_client_do_frame(client);
    std::memset(other, 7, sizeof other);
    const rc_client_memory_region_t region{0, sizeof other, other};
    frames::g_events.clear();
    // A new region at the same addresses has to make the kit look again, since nothing was written
    // to g_memory.
    rc_client_set_memory_regions(client, &region, 1);
    rc_client_do_frame(client);
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"1:1", "15:0"}));
    rc_client_destroy(client);
}

TEST(AchievementsKit, AModeResetOrRestoredProgressLooksAgainAtUnchangedMemory) {
    std::memset(g_memory, 0, sizeof g_memory);
    g_memory[0x10] = 1;
    for (bool lent : {false, true}) {
        // The plain condition holds and the T: one does not, which is the state that shows a
        // challenge. The second frame below repeats nothing.
        rc_client_t* client = frames::kit({{"0xH0010=1_T:0xH0011=1"}, nullptr}, lent);
        frames::g_events.clear();
        rc_client_do_frame(client);
        rc_client_do_frame(client);
        EXPECT_EQ(frames::g_events, std::vector<std::string>{"5:1"});
        // A reset hides the challenge; the next frame, over the same memory, shows it again.
        frames::g_events.clear();
        rc_client_reset(client);
        rc_client_do_frame(client);
        EXPECT_EQ(frames::g_events, (std::vector<std::string>{"6:1", "5:1"}));
        // Progress saved while hidden and restored while shown: hidden, then shown again by the next frame.
        std::vector<u8> saved(rc_client_progress_size(client));
        // Flipping the flag by hand gives a saved block that says hidden while the live
        // achievement counts as shown, without changing memory.
        client->game->achievements[0]->primed = false;
        ASSERT_EQ(rc_client_serialize_progress_sized(client, saved.data(), saved.size()), RC_OK);
        client->game->achievements[0]->primed = true;
        ASSERT_EQ(rc_client_deserialize_progress_sized(client, saved.data(), saved.size()), RC_OK);
        // Cleared after the restore, so the list holds only what the next frame raises.
        frames::g_events.clear();
        rc_client_do_frame(client);
        EXPECT_EQ(frames::g_events, std::vector<std::string>{"5:1"});
        rc_client_destroy(client);
    }
    // Unlocked in softcore only: hardcore mode makes it active again, and unchanged memory unlocks it.
    rc_client_t* client = frames::kit({{"0xH0010=1"}, nullptr}, true);
    frames::g_events.clear();
    rc_client_do_frame(client);
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"1:1", "15:0"}));
    // Already unlocked, so this frame has nothing left to raise; the list is cleared to watch the
    // mode change alone.
    rc_client_do_frame(client);
    frames::g_events.clear();
    rc_client_set_hardcore_enabled(client, 1);
    EXPECT_EQ(client->game->achievements[0]->state, RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE);
    EXPECT_EQ(frames::g_events, std::vector<std::string>{"14:0"}) << "the client is told to reset the runtime";
    // The list is not cleared before this frame, so the check below also proves that the reset
    // event came before the new unlock.
    rc_client_do_frame(client);
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"14:0", "1:1", "15:0"}));
    // Turned off, or on again while on, nothing is raised.
    frames::g_events.clear();
    rc_client_set_hardcore_enabled(client, 1);
    rc_client_set_hardcore_enabled(client, 0);
    EXPECT_TRUE(frames::g_events.empty());
    // The second unlock adds the hardcore bit and keeps the softcore one.
    EXPECT_EQ(client->game->achievements[0]->unlocked,
              RC_CLIENT_ACHIEVEMENT_UNLOCKED_SOFTCORE | RC_CLIENT_ACHIEVEMENT_UNLOCKED_HARDCORE);
    rc_client_destroy(client);
}

namespace retries {

// One request held back by the test. The callback and its data are kept together because the
// answer has to go back with the data that came with the request.
struct Call {
    std::string fields;
    rc_client_server_callback_t done;
    void* data;
};
// In sending order and never shortened by an answer, so a retry gets an index of its own.
std::vector<Call> g_calls;

void server(const rc_api_request_t* request, rc_client_server_callback_t done, void* data, rc_client_t*) {
    g_calls.push_back({request->post_data ? request->post_data : "", done, data});
}

// The status is an HTTP code or one of the kit's own codes for a request that got no answer.
// Answer each call once, using its index in g_calls.
void answer(size_t call, int status, const std::string& body) {
    const rc_api_server_response_t response{body.c_str(), body.size(), status};
    g_calls[call].done(&response, g_calls[call].data);
}

} // namespace retries

TEST(AchievementsKit, UnlocksAndScoresTheServiceMissedAreSentAgainUntilItTakesThem) {
    std::memset(g_memory, 0, sizeof g_memory);
    rc_client_t* client =
        frames::kit({{"0xH0010=1", "0xH0011=1"}, "STA:0xH0050=1::CAN:0xH0051=1::SUB:0xH0052=1::VAL:0xH0053"}, true);
    client->server_call = retries::server;
    // The helper builds its clients as spectators, which send nothing, so this has to be turned
    // off for requests to appear.
    client->spectator = false;
    rc_client_set_hardcore_enabled(client, 1);
    client->user = std::make_unique<rc_kit::User>();
    client->user->name_text = "ann";
    client->user->token_text = "tok";
    retries::g_calls.clear();
    // A frame over zeroed memory comes first, so the unlock and the start come from the writes
    // below.
    rc_client_do_frame(client);
    g_memory[0x10] = 1;
    g_memory[0x50] = 1;
    g_memory[0x53] = 42;
    rc_client_do_frame(client);
    // Submission is kept for the frame after the start, as a leaderboard submits at the earliest
    // one frame after it starts. Byte 0x53 holds 42, which becomes s=42 in the request.
    g_memory[0x52] = 1;
    rc_client_do_frame(client);
    ASSERT_EQ(retries::g_calls.size(), 2u);
    EXPECT_EQ(retries::g_calls[0].fields, "r=awardachievement&u=ann&t=tok&a=1&h=1");
    EXPECT_EQ(retries::g_calls[1].fields, "r=submitlbentry&u=ann&t=tok&i=50&s=42");

    // A time-out and a server failure: the user hears once that the service is away.
    frames::g_events.clear();
    // One failure is below HTTP and the other is a server error. Both count as worth another try,
    // yet only one event is raised for the two.
    retries::answer(0, RC_API_SERVER_RESPONSE_RETRYABLE_CLIENT_ERROR, "");
    retries::answer(1, 503, "");
    EXPECT_EQ(frames::g_events, std::vector<std::string>{"17:0"});
    // Idle waits its turn, then sends both again as they were.
    for (uint64_t i = 0; i < rc_kit::kRetryIdleCalls; ++i) rc_client_idle(client);
    // Exactly kRetryIdleCalls calls have sent nothing; the next one sends both.
    ASSERT_EQ(retries::g_calls.size(), 2u);
    rc_client_idle(client);
    ASSERT_EQ(retries::g_calls.size(), 4u);
    EXPECT_EQ(retries::g_calls[2].fields, retries::g_calls[0].fields);
    EXPECT_EQ(retries::g_calls[3].fields, retries::g_calls[1].fields);
    // The service back: the unlock taken, then the score with its rank; back only once both are in.
    frames::g_events.clear();
    // The retries are calls 2 and 3, with callbacks of their own; 0 and 1 have had their answers.
    retries::answer(2, 200, R"({"Success":true})");
    EXPECT_TRUE(frames::g_events.empty());
    retries::answer(3, 200,
                    R"({"Success":true,"Response":{"Score":42,"BestScore":50,"RankInfo":{"Rank":3,"NumEntries":9}}})");
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"13:50", "18:0"}));
    // A refusal is the service's answer, not a transport failure: reported, not sent again.
    g_memory[0x11] = 1;
    // Run one frame only. The leaderboard's start and submit conditions still hold, so it starts
    // again here, and a further frame would send another score.
    rc_client_do_frame(client);
    ASSERT_EQ(retries::g_calls.size(), 5u);
    frames::g_events.clear();
    retries::answer(4, 200, R"({"Success":false,"Error":"bad token"})");
    EXPECT_EQ(frames::g_events, std::vector<std::string>{"16:0"});
    // One call more than kRetryIdleCalls, the number that brought the retries above, so a queued
    // retry would show up here.
    for (uint64_t i = 0; i <= rc_kit::kRetryIdleCalls; ++i) rc_client_idle(client);
    EXPECT_EQ(retries::g_calls.size(), 5u);
    rc_client_destroy(client);
}

TEST(AchievementsKit, CountsPausesResetsAndValuesOfTheFrameBefore) {
    using frames::Write;
    struct Case {
        const char* name;
        const char* trigger;
        std::vector<Write> writes;
        std::vector<std::string> expected; // per frame
    };
    // A number between dots is how many frames a condition must hold. With 1.3. and the byte set
    // before frame 1, frames 1, 2 and 3 count and the unlock comes in frame 3. In the reset case
    // frame 2 puts the count back to 0, so frames 3 to 5 make up the three. The pause covers
    // frames 1 and 2, leaving 3 and 4 to count. Counts advance while memory stays the same, so
    // such triggers need a look in every frame.
    const Case cases[] = {
        {"a count of three frames, memory unchanged after the first", "0xH0060=1.3.", {{1, 0x60, 1}},
         {"", "", "", "1:1 15:0 "}},
        {"a reset starts the count again", "0xH0060=1.3._R:0xH0061=1", {{1, 0x60, 1}, {2, 0x61, 1}, {3, 0x61, 0}},
         {"", "", "", "", "", "1:1 15:0 "}},
        {"a pause counts nothing while it holds", "0xH0060=1.2._P:0xH0062=1",
         {{1, 0x60, 1}, {1, 0x62, 1}, {3, 0x62, 0}}, {"", "", "", "", "1:1 15:0 "}},
        {"the value of the frame before", "0xH0063=5_d0xH0063=5", {{1, 0x63, 5}}, {"", "", "1:1 15:0 "}},
        {"a rise since the frame before", "0xH0063>d0xH0063", {{2, 0x63, 5}}, {"", "", "1:1 15:0 "}},
        {"a measured count", "M:0xH0064=1.4.", {{1, 0x64, 1}}, {"", "7:1 ", "9:1 ", "9:1 ", "8:0 1:1 15:0 "}},
    };
    for (const Case& c : cases) {
        for (bool lent : {false, true}) {
            const auto got = frames::run({{c.trigger}, nullptr}, c.writes, static_cast<u32>(c.expected.size()), lent);
            EXPECT_EQ(got, c.expected) << c.name << (lent ? " (in place)" : " (through the reader)");
        }
    }
    // Refused are triggers with only R: or P: conditions, a count on a reset, a count of zero or
    // of a letter, d before a plain number, and a count without its closing dot.
    for (const char* text : {"R:0xH0100=1", "P:0xH0100=1_R:0xH0101=1", "R:0xH0100=1.2._0xH0101=1", "0xH0100=1.0.",
                             "0xH0100=1.x.", "d5=1", "0xH0100=1."})
        EXPECT_FALSE(rc_kit::ParseTrigger(text).valid) << text;
}

TEST(AchievementsKit, CountsTravelInTheProgressBlock) {
    std::memset(g_memory, 0, sizeof g_memory);
    g_memory[0x60] = 1;
    rc_client_t* client = frames::kit({{"0xH0060=1.3."}, nullptr}, true);
    rc_client_do_frame(client);
    // The count now stands at two of three, so the block saved below holds a count that is still
    // running.
    rc_client_do_frame(client);
    std::vector<u8> saved(rc_client_progress_size(client));
    ASSERT_EQ(rc_client_serialize_progress_sized(client, saved.data(), saved.size()), RC_OK);
    // A reset starts the count again: two more frames do not reach three.
    rc_client_reset(client);
    frames::g_events.clear();
    rc_client_do_frame(client);
    rc_client_do_frame(client);
    EXPECT_TRUE(frames::g_events.empty());
    // The two counted frames restored: the next one is the third.
    ASSERT_EQ(rc_client_deserialize_progress_sized(client, saved.data(), saved.size()), RC_OK);
    // Two restored plus this frame make three, although memory has not changed since the start.
    rc_client_do_frame(client);
    EXPECT_EQ(frames::g_events, (std::vector<std::string>{"1:1", "15:0"}));
    rc_client_destroy(client);
}
