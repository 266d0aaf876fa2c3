// The kit's frame looks again only at the conditions whose references changed; evaluating every trigger
// every frame must raise the same events, frame by frame, over any memory history.
#include "core/Achievements/RcClientInternal.h"
#include "tests/core/Achievements/kit_set.h"

#include "common/Types.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Guest memory: the lent region in an array of its own, so that a read past its end is out of bounds
// (and caught by the address sanitizer), and the bytes after it, reached only through the reader.
constexpr u32 kLent = 0x300, kMemory = 0x400;
u8 g_lent[kLent];
u8 g_beyond[kMemory - kLent];

u8& byte_at(u32 address) { return address < kLent ? g_lent[address] : g_beyond[address - kLent]; }

uint32_t read_memory(uint32_t address, uint8_t* buffer, uint32_t count, rc_client_t*) {
    if (address + count > kMemory) return 0;
    for (u32 i = 0; i < count; ++i) buffer[i] = byte_at(address + i);
    return count;
}

struct Events {
    std::vector<std::string> frame; // this frame's, in raising order
    std::set<uint32_t> kinds;       // every type raised so far
};

// Each event with what it shows: the progress text, the tracker's value, the submitted value.
void record(const rc_client_event_t* e, rc_client_t* client) {
    auto* events = static_cast<Events*>(rc_client_get_userdata(client));
    std::string text = std::to_string(e->type);
    if (e->achievement) text += " a" + std::to_string(e->achievement->id);
    if (e->leaderboard) text += " l" + std::to_string(e->leaderboard->id);
    if (e->type == RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW ||
        e->type == RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE)
        text += std::string(" ") + e->achievement->measured_progress;
    if (e->leaderboard_tracker) text += std::string(" ") + e->leaderboard_tracker->display;
    if (e->type == RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED) text += std::string(" ") + e->leaderboard->tracker_value;
    events->frame.push_back(text);
    events->kinds.insert(e->type);
}

struct Set {
    const char* name;
    std::vector<std::string> achievements;
    std::vector<std::string> leaderboards; // "STA:...::CAN:...::SUB:...::VAL:..."
    std::set<uint32_t> raises; // event types the history must reach, so that the case shows something
};

// A kit over guest memory, lending 0...0x2FF in place (0x310 on is read through the reader), with a watched
// frame or one that evaluates everything.
rc_client_t* kit(const Set& set, Events* events, bool everything) {
    rc_client_t* client = rc_client_create(read_memory, [](const rc_api_request_t*, rc_client_server_callback_t,
                                                           void*, rc_client_t*) {});
    rc_client_set_event_handler(client, record);
    rc_client_set_userdata(client, events);
    client->spectator = true;
    client->game = std::make_unique<rc_kit::Game>();
    client->game->info.id = 7;
    u32 id = 0;
    for (const std::string& t : set.achievements) {
        client->game->achievements.push_back(kit_set::achievement(client, ++id, t.c_str()));
        EXPECT_TRUE(client->game->achievements.back()->trigger.valid) << t;
    }
    id = 100;
    for (const std::string& text : set.leaderboards) {
        client->game->leaderboards.push_back(kit_set::leaderboard(++id, text));
        EXPECT_TRUE(client->game->leaderboards.back()->valid) << text;
    }
    rc_kit::RegisterMemRefs(*client->game);
    client->game->evaluate_everything = everything;
    const rc_client_memory_region_t region{0, kLent, g_lent};
    rc_client_set_memory_regions(client, &region, 1);
    return client;
}

// The bytes the sets read: a few values, so that comparisons hold and fail often.
constexpr u32 kWatched[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0a, 0x0b,
                            0x3e, 0x3f, 0x40, 0x41, 0x310, 0x311, 0x312, 0x313};
constexpr u8 kValues[] = {0, 1, 2, 3, 3, 255};
// And a stretch of them longer than a cache line, and the last bytes of the lent region.
constexpr u32 kStretch[] = {0x80, 0x114};
constexpr u32 kRegionEnd[] = {0x2f8, 0x300};

// Every byte of kStretch and kRegionEnd read by some reference, so that each is one run of adjacent bytes
// (cut at cache-line length); wider references over them and across the region's end.
std::vector<std::string> stretch_and_region_end() {
    std::vector<std::string> out = {"0xX0080>h02000000_0xH00bf=3", "0x00be=h0303_T:0xH00c0=1",
                                    "0xH00c1=0xH00fe_0x00ff>h0300", "0xH0100=2_0xX0104<h01010101_0xH0108=0xH0085",
                                    "M:0x00c2>=h0203_0xH00c4!=1", "0xH02f8=1_0x02fe=h0303",
                                    "0xH02fa=p0xH02fa_0xH02fb=2_0x02ff=h0303", "0xH02fc>d0xH02fc_T:0xH02fd=3"};
    char text[64];
    for (u32 a = kStretch[0]; a < kStretch[1]; a += 2) {
        std::snprintf(text, sizeof text, "0xH%04x=%u_0xH%04x<2", a, a % 4, a + 1);
        out.push_back(text);
    }
    for (u32 a = kRegionEnd[0]; a < kRegionEnd[1]; ++a) {
        std::snprintf(text, sizeof text, "0xH%04x=%u_0xH%04x!=0", a, a % 3, kRegionEnd[1] - 1 - (a - kRegionEnd[0]));
        out.push_back(text);
    }
    return out;
}

} // namespace

TEST(AchievementsKit, TheWatchedFrameRaisesWhatEvaluatingEverythingEveryFrameRaises) {
    const Set sets[] = {
        {"plain and trigger conditions, every comparison, references against references",
         {"0xH0000=1_0xH0001!=2_T:0xH0002<3", "0xH0003<=1_0xH0004>2", "0xH0005>=3_T:0xH0006=0xH0007",
          "0xH0008=0xH0009_T:0xH000a!=0xH000b_T:0xH0000<=h02", "0xH0001>0xH0002_0xH0003<0xH0004"},
         {},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW,
          RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_HIDE}},
        {"measured values and counts",
         {"M:0xH0008>=3", "M:0x0008>=h0302_0xH000a=1", "0xH0000=1_M:0xH0001=2.5.", "M:0xH0002=3.4._P:0xH0003=1",
          "M:0xH0004>=0xH0005_R:0xH0006=255"},
         {},
         {RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_SHOW, RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_UPDATE,
          RC_CLIENT_EVENT_ACHIEVEMENT_PROGRESS_INDICATOR_HIDE, RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED}},
        {"pauses and resets, with and without counts",
         {"0xH0000=1_P:0xH0001=2_R:0xH0002=3_T:0xH0003=0", "0xH0004=1.4._R:0xH0005=0", "P:0xH0006=1_0xH0007!=0",
          "0xH0008=2.3._P:0xH0009=0_R:0xH000a=255", "R:0xH000b=1_0xH0000>=2_T:0xH0001>=2"},
         {},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW}},
        {"values of the frame before and prior values",
         {"0xH0000>d0xH0000_0xH0001=3", "0xH0001=p0xH0001_0xH0002=0", "d0xH0002=3_0xH0002=0",
          "p0x0003<0x0003_T:0xH0004=d0xH0004", "d0xH0005=p0xH0005_0xH0005!=d0xH0005", "0xH0006=d0xH0006.3.",
          "M:d0xH0007>=3"},
         {},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, RC_CLIENT_EVENT_ACHIEVEMENT_CHALLENGE_INDICATOR_SHOW}},
        {"references in cache lines side by side, across sizes, and read through the reader",
         {"0xX003e>h03000000_0xH0041=1", "0x0040=h0303_T:0xH003f=2", "0xX0310>h02020202_0xH0311=1",
          "0x0312<0xH0313_0xH0040=3", "0xH0310=0xH003e_0xH0311=0xH003f_0xH0312=0xH0040"},
         {},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED}},
        {"a stretch of references longer than a cache line, and runs at the lent region's end",
         stretch_and_region_end(),
         {"STA:0xH0090=1::CAN:0xH00d0=2::SUB:0xH0110=3::VAL:0xX00f0"},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, RC_CLIENT_EVENT_LEADERBOARD_STARTED}},
        {"leaderboards: starting, cancelling, submitting and shown values",
         {},
         {"STA:0xH0000=1::CAN:0xH0001=2::SUB:0xH0002=3::VAL:0xH0003",
          "STA:0xH0004=1_P:0xH0005=1::CAN:0xH0006=0.3.::SUB:d0xH0007=2::VAL:d0x0008",
          "STA:0xH0009>=2::CAN:0xH0009=0::SUB:0xH000a=1_0xH0009=3::VAL:0xX0310",
          "STA:0xH000b=1::CAN:0xH000b=255::SUB:0xH000b=1::VAL:0xH0000", "STA:0xH0001=0::CAN:R:0xH0002=1_0xH0002=2::SUB:p0xH0003=3::VAL:p0xH0004"},
         {RC_CLIENT_EVENT_LEADERBOARD_STARTED, RC_CLIENT_EVENT_LEADERBOARD_FAILED,
          RC_CLIENT_EVENT_LEADERBOARD_SUBMITTED, RC_CLIENT_EVENT_LEADERBOARD_TRACKER_UPDATE}},
        {"achievements and leaderboards reading the same references",
         {"0xH0000=1_T:0xH0001=1", "M:0xH0001>=3", "0xH0002=d0xH0002.2._0xH0000=3"},
         {"STA:0xH0000=1::CAN:0xH0001=0::SUB:0xH0001=3::VAL:0xH0002", "STA:0xH0002=2.2.::CAN:0xH0000=0::SUB:0xH0002=3::VAL:0x0001"},
         {RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED, RC_CLIENT_EVENT_LEADERBOARD_STARTED}},
    };
    for (const Set& set : sets) {
        std::set<uint32_t> raised;
        for (u32 seed : {1u, 2u, 3u}) {
            std::memset(g_lent, 0, sizeof g_lent);
            std::memset(g_beyond, 0, sizeof g_beyond);
            Events watched_events, every_events;
            rc_client_t* watched = kit(set, &watched_events, false);
            rc_client_t* everything = kit(set, &every_events, true);
            std::mt19937 random(seed);
            std::vector<u8> saved[2];
            for (u32 frame = 0; frame < 1500; ++frame) {
                // The game writes a few of the watched bytes, sometimes none.
                for (u32 n = random() % 4; n > 0; --n)
                    byte_at(kWatched[random() % std::size(kWatched)]) = kValues[random() % std::size(kValues)];
                if (random() % 2)
                    byte_at(kRegionEnd[0] + random() % (kRegionEnd[1] - kRegionEnd[0])) = kValues[random() % std::size(kValues)];
                for (u32 n = random() % 6; n > 0; --n)
                    byte_at(kStretch[0] + random() % (kStretch[1] - kStretch[0])) = kValues[random() % std::size(kValues)];
                // Now and then what makes everything due: modes that reactivate achievements, a reset,
                // progress saved and restored later.
                for (int k = 0; k < 2; ++k) {
                    rc_client_t* client = k == 0 ? watched : everything;
                    if (frame % 97 == 50) rc_client_set_hardcore_enabled(client, frame / 97 % 2 == 0);
                    if (frame % 151 == 75) rc_client_set_encore_mode_enabled(client, frame / 151 % 2 == 0);
                    if (frame % 331 == 200) rc_client_reset(client);
                    if (frame % 211 == 100) {
                        saved[k].resize(rc_client_progress_size(client));
                        ASSERT_EQ(rc_client_serialize_progress_sized(client, saved[k].data(), saved[k].size()), RC_OK);
                    }
                    if (frame % 211 == 170) {
                        ASSERT_EQ(rc_client_deserialize_progress_sized(client, saved[k].data(), saved[k].size()), RC_OK);
                    }
                }
                watched_events.frame.clear();
                every_events.frame.clear();
                rc_client_do_frame(watched);
                rc_client_do_frame(everything);
                ASSERT_EQ(watched_events.frame, every_events.frame)
                    << set.name << ", seed " << seed << ", frame " << frame;
            }
            raised.insert(every_events.kinds.begin(), every_events.kinds.end());
            rc_client_destroy(watched);
            rc_client_destroy(everything);
        }
        for (uint32_t type : set.raises) EXPECT_TRUE(raised.count(type)) << set.name << ": never raised " << type;
    }
}
