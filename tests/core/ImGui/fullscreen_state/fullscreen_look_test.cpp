// The interface's look and its small services: the background picture's layout in each mode and its
// refusals by name, the tint's alpha, the footer hints by input and button swap, and the texture
// coordinates of a texture drawn at a size.
#include "tests/core/ImGui/fullscreen_state/fullscreen_ui_fixture.h"

#include "core/ImGui/fullscreen_state/FullscreenUIBackground.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/Input/InputManager.h"

#include "common/image/Image.h"
#include "tests/core/core_test_settings.h"
#include "tests/support/command.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace {

using fsui_test::FullscreenUIFixture;
using FullscreenUI::BackgroundQuad;
using FullscreenUI::LayoutCustomBackground;
using FullscreenUI::S;

TEST(FullscreenBackground, EachModeLaysThePictureOutOnTheDisplay) {
    struct Case {
        const char* mode;
        float dw, dh, tw, th;
        BackgroundQuad quad;
    };
    // With these sizes fit_h is 720, so the fitted picture runs from y = 152 to 872. fill_w is
    // about 1820.4, so the filling picture runs from x = -270.2 to 1550.2, past both sides of the
    // display.
    const float fit_h = 1080.0f * 1280.0f / 1920.0f, fill_w = 1920.0f * 1024.0f / 1080.0f;
    // An unknown mode name must give the same layout as fit. Centring keeps the picture's own
    // size: (1280 - 200) / 2 = 540 and (720 - 100) / 2 = 310.
    const Case cases[] = {
        // Scaled by 1280/1920 and letterboxed top and bottom.
        {"fit", 1280, 1024, 1920, 1080, {0.0f, (1024 - fit_h) / 2, 1280, (1024 + fit_h) / 2, 1, 1}},
        {"bogus", 1280, 1024, 1920, 1080, {0.0f, (1024 - fit_h) / 2, 1280, (1024 + fit_h) / 2, 1, 1}},
        // Scaled by 1024/1080 and cropped left and right.
        {"fill", 1280, 1024, 1920, 1080, {(1280 - fill_w) / 2, 0.0f, (1280 + fill_w) / 2, 1024, 1, 1}},
        {"center", 1280, 720, 200, 100, {540, 310, 740, 410, 1, 1}},
        {"stretch", 1280, 720, 200, 100, {0, 0, 1280, 720, 1, 1}},
    };
    for (const Case& c : cases) {
        const std::vector<BackgroundQuad> q = LayoutCustomBackground(c.mode, c.dw, c.dh, c.tw, c.th);
        ASSERT_EQ(q.size(), 1u) << c.mode;
        EXPECT_NEAR(q[0].x0, c.quad.x0, 0.01f) << c.mode;
        EXPECT_NEAR(q[0].y0, c.quad.y0, 0.01f) << c.mode;
        EXPECT_NEAR(q[0].x1, c.quad.x1, 0.01f) << c.mode;
        EXPECT_NEAR(q[0].y1, c.quad.y1, 0.01f) << c.mode;
        // The quad uses the whole texture in all of these modes: fill crops by reaching past the
        // display, not by changing texture coordinates.
        EXPECT_EQ(q[0].u1, 1.0f);
        EXPECT_EQ(q[0].v1, 1.0f);
    }
}

TEST(FullscreenBackground, TilesCutTheLastRowAndColumnAndNeverPassTheLimit) {
    // 3 x 2 tiles of 100 x 80 on 250 x 150: the last column is half a tile, the last row 70/80 of one.
    const std::vector<BackgroundQuad> small = LayoutCustomBackground("tile", 250, 150, 100, 80);
    // 250 / 100 rounds up to 3 columns and 150 / 80 to 2 rows. The last quad is the bottom right
    // one, cut on both axes: it shows 50 of 100 pixels across and 70 of 80 down, and its texture
    // coordinates shrink alike so the picture is not squeezed.
    ASSERT_EQ(small.size(), 6u);
    const BackgroundQuad& corner = small.back();
    EXPECT_FLOAT_EQ(corner.x0, 200);
    EXPECT_FLOAT_EQ(corner.x1, 250);
    EXPECT_FLOAT_EQ(corner.y1, 150);
    EXPECT_FLOAT_EQ(corner.u1, 0.5f);
    EXPECT_FLOAT_EQ(corner.v1, 70.0f / 80.0f);

    // A 1 x 1 picture asks for 1920 x 1080 tiles; the grown tile covers the screen in at most 16384.
    const std::vector<BackgroundQuad> dots = LayoutCustomBackground("tile", 1920, 1080, 1, 1);
    EXPECT_LE(dots.size(), FullscreenUI::kMaxBackgroundTiles);
    // The lower bound keeps the tile from growing much more than the limit demands.
    EXPECT_GT(dots.size(), 16000u);
    // The area alone asks for a side of sqrt(2073600 / 16384) = 11.25, but whole tiles of that
    // side would be 171 x 96 = 16416, still over the limit. The real tile therefore has to be a
    // little larger, and the check is a lower bound.
    const float w = dots[0].x1 - dots[0].x0;
    EXPECT_GE(w, std::sqrt(1920.0f * 1080.0f / 16384.0f)); // at least the grown tile of 11.25
    // The outermost edges must meet the display exactly, with no gap and nothing beyond it.
    float right = 0, bottom = 0;
    for (const BackgroundQuad& q : dots) right = std::max(right, q.x1), bottom = std::max(bottom, q.y1);
    EXPECT_FLOAT_EQ(right, 1920);
    EXPECT_FLOAT_EQ(bottom, 1080);
}

TEST(FullscreenBackground, OpacityGivesTheTintsAlpha) {
    // Opacity is a percentage, limited to 0 to 100 before it is scaled. 50 gives 127.5, which is
    // cut to 127 and not rounded up.
    const std::pair<float, int> cases[] = {{100, 255}, {50, 127}, {0, 0}, {150, 255}, {-5, 0}};
    for (auto [opacity, alpha] : cases) EXPECT_EQ(FullscreenUI::BackgroundAlpha(opacity), alpha) << opacity;
}

class FullscreenLook : public FullscreenUIFixture {
protected:
    // Writes the path to the base settings, loads on the GS thread and reports whether a picture
    // is in place. The flag and the texture must both be set, so a state where only one of them is
    // would count as not loaded.
    bool background_for(const std::string& setting) {
        core_test::base_settings().SetStringValue("UI", "FSUIBackgroundPath", setting.c_str());
        bool has = false;
        on_gs([&] {
            FullscreenUI::LoadCustomBackground();
            has = S().has_custom_background && S().custom_background_texture;
        });
        return has;
    }
};

TEST_F(FullscreenLook, GifAndWebPBackgroundsAreRefusedByNameInAnyCase) {
    ASSERT_TRUE(initialize());
    // Every file holds a real PNG, so only the name can refuse it.
    for (const char* name : {"bg.png", "bg.GIF", "bg.gif", "bg.WebP", "bg.webp"})
        ASSERT_TRUE(qor_test::run("convert -size 32x16 xc:'#ff0000' PNG32:" + qor_test::quoted(dir_ / name)));
    struct Case {
        std::string setting;
        bool loads;
    };
    // The order matters: a refused name comes right after one that loads, so the earlier picture
    // has to be dropped and not kept. An absolute path is used as it is, and an empty setting
    // means no background.
    const Case cases[] = {{"bg.png", true}, {"bg.GIF", false}, {"bg.gif", false}, {"bg.WebP", false},
                          {"bg.webp", false}, {"missing.png", false}, {(dir_ / "bg.png").string(), true}, {"", false}};
    for (const Case& c : cases) EXPECT_EQ(background_for(c.setting), c.loads) << c.setting;
    // A relative setting is taken under the data root.
    EXPECT_TRUE(background_for("bg.png"));
    // The interface state is read on the GS thread, where the load has filled it in.
    on_gs([&] { EXPECT_EQ(S().custom_background_path, (dir_ / "bg.png").string()); });
}

TEST_F(FullscreenLook, TheFrameDrawsTheBackgroundBehindTheLandingPageInItsMode) {
    ASSERT_TRUE(qor_test::run("convert -size 64x32 xc:'#00ff00' PNG32:" + qor_test::quoted(dir_ / "bg.png")));
    // The settings are written before initialize(), because this test never calls
    // LoadCustomBackground itself.
    core_test::base_settings().SetStringValue("UI", "FSUIBackgroundPath", "bg.png");
    core_test::base_settings().SetStringValue("UI", "FSUIBackgroundMode", "stretch");
    core_test::base_settings().SetFloatValue("UI", "FSUIBackgroundOpacity", 50.0f);
    ASSERT_TRUE(initialize());
    on_gs([] {
        FullscreenUI::Render();
        ImDrawData* data = ImGuiManager::RenderDrawData();
        ASSERT_NE(data, nullptr);
        // The background has no other mark in the draw data, so its draw is found by the texture's
        // ID.
        void* id = S().custom_background_texture->GetID();
        bool found = false;
        // The outer loop ends with the first list that draws the picture, but every command in
        // that list using the texture is still checked.
        for (int l = 0; l < data->CmdListsCount && !found; ++l) {
            const ImDrawList* dl = data->CmdLists[l];
            for (const ImDrawCmd& cmd : dl->CmdBuffer) {
                if (cmd.TextureId != id || cmd.ElemCount == 0) continue;
                // The command's first index leads to one of its vertices, and the top byte of that
                // vertex's colour is the tint's alpha.
                const ImDrawVert& v = dl->VtxBuffer[dl->IdxBuffer[cmd.IdxOffset]];
                EXPECT_EQ(v.col >> 24, 127u); // opacity 50
                found = true;
            }
        }
        EXPECT_TRUE(found) << "no draw of the background texture";
        // Rendering closed the Dear ImGui frame, so a new one is opened for whatever runs next on
        // this thread.
        ImGuiManager::NewFrame();
    });
}

TEST_F(FullscreenLook, FootersFollowTheInputAndTheButtonSwap) {
    ASSERT_TRUE(initialize());
    on_gs([] {
        std::string text;
        // No real input arrives in this test, so Dear ImGui's internal record of the last
        // navigation source is set by hand; the builders choose keyboard or pad glyphs by it.
        GImGui->NavInputSource = ImGuiInputSource_Keyboard;
        FullscreenUI::BuildSelectionFooter(text, true);
        EXPECT_EQ(text, "\xe2\x8f\xb5\xe2\x8f\xb7 Change Selection    \xe2\x90\xae Select    \xe2\x90\xaf Back");
        // The same string is passed again without clearing, so each builder must replace the text
        // and not append to it.
        FullscreenUI::BuildFileSelectorFooter(text);
        EXPECT_EQ(text, "\xe2\x8f\xb5\xe2\x8f\xb7 Change Selection    \xe2\x90\xad Parent Directory    \xe2\x90\xae Select    "
                        "\xe2\x90\xaf Cancel");
        FullscreenUI::BuildInputDialogFooter(text);
        EXPECT_EQ(text, "\xe2\x90\xbd Enter Value    \xe2\x90\xae Select    \xe2\x90\xaf Cancel");

        GImGui->NavInputSource = ImGuiInputSource_Gamepad;
        const ImGuiFullscreen::ButtonGlyphs g = ImGuiFullscreen::GetButtonGlyphSet();
        for (bool swap : {false, true}) {
            ImGuiFullscreen::SetSwapGamepadButtons(swap);
            FullscreenUI::BuildChoiceDialogFooter(text);
            // Glyph 0 confirms and glyph 1 cancels until the swap exchanges them; the glyph for
            // moving the selection stays the same.
            const std::string confirm = g.glyph[swap ? 1 : 0], cancel = g.glyph[swap ? 0 : 1];
            EXPECT_EQ(text, std::string(g.glyph[6]) + " Change Selection    " + confirm + " Select    " + cancel + " Cancel")
                << swap;
        }
        ImGuiFullscreen::SetSwapGamepadButtons(false);
        for (bool nintendo : {false, true}) {
            ImGuiManager::SetNintendoButtonLayout(nintendo);
            FullscreenUI::BuildFileSelectorFooter(text);
            // The Nintendo layout moves the parent directory action from glyph 3 to glyph 2. Only
            // that part of the footer is looked up, as the rest is covered above.
            EXPECT_NE(text.find(std::string(g.glyph[nintendo ? 2 : 3]) + " Parent Directory"), std::string::npos)
                << nintendo;
        }
        ImGuiManager::SetNintendoButtonLayout(false);
        // The navigation source and both button settings are shared, so each is put back before
        // the next test.
        GImGui->NavInputSource = ImGuiInputSource_Keyboard;
    });
}

TEST_F(FullscreenLook, ATextureIsDrawnOneTexelPerPixelButThePlaceholderStretches) {
    ASSERT_TRUE(initialize());
    on_gs([] {
        ImGuiFullscreen::TexturePtr t =
            ImGuiFullscreen::UploadTexture("square", RGBA8Image(64, 64, std::vector<u32>(64 * 64, 0xff00ff00u)));
        ASSERT_TRUE(t);
        // The coordinate is the drawn size over the texture's size: 128 / 64 = 2 here, and 32 / 64
        // = 0.5 by 16 / 64 = 0.25 below.
        const ImVec2 uv = FullscreenUI::TextureImageUV(t.get(), ImVec2(128, 128));
        EXPECT_FLOAT_EQ(uv.x, 2.0f);
        EXPECT_FLOAT_EQ(uv.y, 2.0f);
        const ImVec2 half = FullscreenUI::TextureImageUV(t.get(), ImVec2(32, 16));
        EXPECT_FLOAT_EQ(half.x, 0.5f);
        EXPECT_FLOAT_EQ(half.y, 0.25f);
        // The placeholder is told apart from other textures and gives 1 on both axes, whatever
        // size is asked for.
        const ImVec2 p = FullscreenUI::TextureImageUV(ImGuiFullscreen::GetPlaceholderTexture().get(), ImVec2(500, 7));
        EXPECT_FLOAT_EQ(p.x, 1.0f);
        EXPECT_FLOAT_EQ(p.y, 1.0f);
    });
}

TEST_F(FullscreenLook, TheNavigationLayoutFollowsTheSettings) {
    ASSERT_TRUE(initialize());
    struct Case {
        const char* swap;
        const char* nintendo;
        const char* glyphs;
        u8 style;
        bool swapped, nintendo_layout;
    };
    // An automatic swap follows the Nintendo glyph style, even where the layout itself is turned
    // off. The layout needs that style too: "true" with generic glyphs leaves it off, while "auto"
    // with Nintendo glyphs turns it on. An unknown style name gives 0, the automatic style.
    const Case cases[] = {
        {"true", "false", "xbox", 1, true, false},        {"false", "false", "playstation", 2, false, false},
        {"auto", "true", "nintendo", 3, true, true},      {"false", "auto", "nintendo", 3, false, true},
        {"auto", "true", "generic", 4, false, false},     {"auto", "false", "nintendo", 3, true, false},
        {"auto", "false", "sega", 0, false, false},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote, so each row depends on its own three settings
        // alone.
        reset_settings();
        core_test::base_settings().SetStringValue("UI", "SwapOKFullscreenUI", c.swap);
        core_test::base_settings().SetStringValue("UI", "SDL2NintendoLayout", c.nintendo);
        core_test::base_settings().SetStringValue("UI", "FullscreenUIGlyphStyle", c.glyphs);
        on_gs([&] {
            FullscreenUI::ApplyNavigationLayoutSettings(nullptr);
            EXPECT_EQ(InputManager::GetGlyphStyleOverride(), c.style) << c.glyphs;
            EXPECT_EQ(ImGuiFullscreen::GetSwapGamepadButtons(), c.swapped) << c.swap << " " << c.glyphs;
            EXPECT_EQ(ImGuiManager::IsNintendoButtonLayout(), c.nintendo_layout) << c.nintendo << " " << c.glyphs;
        });
    }
    // Applying the settings changed process-wide input state, which resetting the settings does
    // not undo.
    InputManager::SetGlyphStyleOverride(0);
    ImGuiFullscreen::SetSwapGamepadButtons(false);
    ImGuiManager::SetNintendoButtonLayout(false);
}

} // namespace
