/*
 * Checks how start settings and command line options combine into the settings of a run. An option
 * marked as given beats the start setting, and a start setting out of range falls back to a
 * default. The textures folder is ranked in a similar way.
 */
#include "host/app/host_options.h"
#include "host/app/play_settings.h"

#include <gtest/gtest.h>

namespace {

TEST(PlaySettings, CommandLineThenSourceThenDefaults) {
    qor_host::QorHostOptions o;
    qor_host::StartSettings s;
    s.players = 3;
    s.renderer = 2;
    s.upscale = 9;
    s.fullscreen = true;
    // No option is given here, so the start settings decide: renderer 2 and upscale 9 fall back to
    // 0 and 1, while players 3 becomes 4.
    qor_host::PlaySettings p = qor_host::resolve_play_settings(o, s);
    EXPECT_EQ(p.players, 4u);
    EXPECT_EQ(p.renderer, 0u);
    EXPECT_EQ(p.upscale, 1u);
    EXPECT_TRUE(p.fullscreen);

    s.players = 1;
    s.renderer = 1;
    s.upscale = 0;
    o.renderer = 1;
    o.renderer_given = true;
    o.upscale = 3;
    o.upscale_given = true;
    p = qor_host::resolve_play_settings(o, s);
    EXPECT_EQ(p.players, 2u);
    EXPECT_EQ(p.renderer, 1u);
    EXPECT_EQ(p.upscale, 3u);

    // --fullscreen turns it on but never off.
    s.fullscreen = false;
    o.fullscreen = true;
    EXPECT_TRUE(qor_host::resolve_play_settings(o, s).fullscreen);
}

TEST(PlaySettings, TexturesFolderPrecedence) {
    qor_host::QorHostOptions o;
    // An empty remembered folder counts as none, so the last argument is used.
    EXPECT_EQ(qor_host::textures_folder(o, "", "/u/textures"), "/u/textures");
    EXPECT_EQ(qor_host::textures_folder(o, "/remembered", "/u/textures"), "/remembered");
    o.textures_dir = "/given";
    EXPECT_EQ(qor_host::textures_folder(o, "/remembered", "/u/textures"), "/given");
}

} // namespace
