/*
 * Checks two translations of start screen data: page numbers into names, and saved settings into
 * the screen's config and from its result back into settings.
 */
#include "net/start_records/start_screen_records.h"

#include <gtest/gtest.h>

using namespace qor_net;

namespace {

TEST(StartRecords, PageNames) {
    // Numbers without a name give an empty string, not null, which the string comparison relies
    // on.
    const std::pair<int, const char*> rows[] = {{0, "menu"},         {1, ""},         {3, ""},
                                                {4, "host-lobby"},   {5, "join-setup"}, {6, "connecting"},
                                                {7, "client-lobby"}, {8, "settings"}, {9, "error"},
                                                {10, "finished"},    {11, ""}};
    for (const auto& [page, name] : rows) EXPECT_STREQ(start_page_name(StartScreenPage(page)), name) << page;
}

// What net.ini holds goes into the screen and comes back; the texture folder, which no row edits, is kept.
TEST(StartRecords, SettingsThroughTheScreen) {
    NetIniSettings s;
    s.name = "Ann";
    s.address = "host:1";
    s.players = 3;
    s.port = 9000;
    s.local_players = 4;
    s.fullscreen = true;
    s.renderer = 1;
    s.vibration = false;
    s.net_delay = 2;
    s.upscale = 5;
    s.textures = true;
    s.textures_dir = "packs";
    s.widescreen = true;
    const StartScreenConfig c = start_config_from_settings(s, "user", "build 7");
    EXPECT_EQ(c.default_name, "user");
    EXPECT_EQ(c.build_id, "build 7");
    EXPECT_TRUE(c.firewall_hint);
    EXPECT_EQ(c.screenshot_dir, "");
    // Stands in for a player who changes nothing: each value goes from the config to the result by
    // hand. A setting added above has to be copied here too, or the comparison of whole structs
    // below fails.
    StartScreenResult r;
    r.name = c.name;
    r.address = c.address;
    r.players = c.players;
    r.port = uint16_t(c.port);
    r.local_players = c.local_players;
    r.fullscreen = c.fullscreen;
    r.renderer = c.renderer;
    r.upscale = c.upscale;
    r.textures = c.textures;
    r.widescreen = c.widescreen;
    r.vibration = c.vibration;
    r.net_delay = c.net_delay;
    // The result has no folder copied into it, so the folder is passed separately.
    EXPECT_EQ(settings_from_start_result(r, "packs"), s);
}

} // namespace
