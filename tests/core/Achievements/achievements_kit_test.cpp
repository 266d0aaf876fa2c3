// The kit's triggers over its once-a-frame peeks: sizes, comparisons and overlapping references read together.
#include "core/Achievements/RcClientInternal.h"

#include "common/Types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

u8 g_memory[0x400];
u32 g_reads = 0;

uint32_t read_memory(uint32_t address, uint8_t* buffer, uint32_t count, rc_client_t*) {
    ++g_reads;
    if (address + count > sizeof g_memory) return 0;
    std::memcpy(buffer, g_memory + address, count);
    return count;
}

std::vector<u32> g_triggered;
void on_event(const rc_client_event_t* e, rc_client_t*) {
    if (e->type == RC_CLIENT_EVENT_ACHIEVEMENT_TRIGGERED) g_triggered.push_back(e->achievement->id);
}

TEST(AchievementsKit, TriggersReadTheirValuesFromOnePeekAFrame) {
    struct Case {
        const char* trigger;
        bool holds;
    };
    const Case cases[] = {
        {"0xH0100=17", true},           {"0xH0100!=17", false},        {"0x0100=h2211", true},
        {"0xX0100=h44332211", true},    {"0xH0103>=h44", true},        {"0xH0103>h44", false},
        {"0xH0101<h23_0xH0102<=h33", true}, {"0x0102=h4433_0xH0104=0", true}, {"0xH0100=0xH0105", false},
        {"0xH0200=0", true},
    };
    std::memset(g_memory, 0, sizeof g_memory);
    const u8 values[] = {0x11, 0x22, 0x33, 0x44, 0x00, 0x99};
    std::memcpy(g_memory + 0x100, values, sizeof values);
    rc_client_t* client = rc_client_create(read_memory, [](const rc_api_request_t*, rc_client_server_callback_t,
                                                           void*, rc_client_t*) {});
    rc_client_set_event_handler(client, on_event);
    client->game = std::make_unique<rc_kit::Game>();
    u32 id = 0;
    for (const Case& c : cases) {
        auto a = std::make_unique<rc_kit::Achievement>();
        *static_cast<rc_client_achievement_t*>(a.get()) = {};
        a->id = ++id;
        a->category = RC_CLIENT_ACHIEVEMENT_CATEGORY_CORE;
        a->state = RC_CLIENT_ACHIEVEMENT_STATE_ACTIVE;
        a->trigger = rc_kit::ParseTrigger(c.trigger);
        a->title = c.trigger;
        ASSERT_TRUE(a->trigger.valid) << c.trigger;
        client->game->achievements.push_back(std::move(a));
    }
    rc_kit::RegisterMemRefs(*client->game);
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
    for (const char* text : {"", "0xH0100", "0xZ0100=1", "0xH0100=1_", "=5", "0xH0100==", "0xH0100=99999999999"})
        EXPECT_FALSE(rc_kit::ParseTrigger(text).valid) << text;
}

} // namespace
