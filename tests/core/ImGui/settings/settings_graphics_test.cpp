// The graphics page over the real Vulkan device list (lavapipe here): the adapter list, the internal
// resolutions its texture limit allows, the rows each renderer shows, and a game's own fixes.
#include "tests/core/ImGui/settings/settings_page_fixture.h"

#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/fullscreen_state/FullscreenUIState.h"
#include "core/ImGui/settings/page_graphics.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/ImGuiKeys.h"

#include "GS/GS/GS.h"
#include "GS/Renderers/Common/GSAdapterInfo.h"
#include "tests/support/command.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <sstream>

namespace {

using namespace settings_test;

// The values vulkaninfo prints for "key = value" lines, in order.
std::vector<std::string> vulkaninfo_values(const std::string& args, const std::string& key) {
    int rc = 0;
    const std::string out = qor_test::run_output("vulkaninfo " + args + " 2>/dev/null", &rc);
    std::vector<std::string> values;
    // A failed run gives an empty list, which a caller can't tell from output without the key, so
    // callers treat an empty list as nothing to compare with.
    if (rc != 0) return values;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const size_t k = line.find(key);
        const size_t eq = line.find('=');
        // The key must stand before the first '=', so a line that only mentions it in its value is
        // passed over.
        if (k == std::string::npos || eq == std::string::npos || eq < k) continue;
        // The word that begins at the key runs up to the next blank, tab or '=' and must equal the
        // key. A longer name that merely starts with it, such as "deviceNameX = y", is therefore
        // dropped.
        const std::string name = line.substr(k, line.find_first_of(" \t=", k) - k);
        if (name != key) continue;
        std::string v = line.substr(eq + 1);
        // Only leading spaces go: "deviceName   = Some GPU" yields "Some GPU" with its inner space
        // kept. A value made of spaces alone becomes empty, because erasing up to npos clears the
        // string.
        v.erase(0, v.find_first_not_of(' '));
        values.push_back(v);
    }
    return values;
}

// Draws the graphics page in a test frame and reads back the rows the recorder took from it. A
// test changes the stores directly or through a dialog, draws again, and then looks at the rows or
// at the INI file on disk. Rows show the state of the last drawn frame, so a store change is
// visible only after another draw().
class GraphicsPage : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        // A fatal failure in the base SetUp() returns from that function only, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        adapters_ = GSGetAdapterInfo(14);
    }

    void draw(bool advanced = false) {
        page_frame([&] { FullscreenUI::DrawGraphicsSettingsPage(edited(), advanced); });
    }
    // Picks the store the page edits: the open game's, else the global one. It is asked again on
    // each draw, so opening or closing a game between two frames switches the page without further
    // setup.
    SettingsInterface* edited() {
        auto& s = FullscreenUI::S();
        return s.game_settings_interface ? static_cast<SettingsInterface*>(s.game_settings_interface.get()) : &base();
    }
    bool press_row(std::string_view label, bool advanced = false) {
        return press(label, [&] { FullscreenUI::DrawGraphicsSettingsPage(edited(), advanced); });
    }
    // The option texts of the internal-resolution dialog, "Use Global Setting" included in per-game mode.
    std::vector<std::string> resolution_options() {
        // If the row can't be pressed the list stays empty, and the caller's size check then fails
        // instead of reading a dialog that is not there.
        std::vector<std::string> out;
        if (!press_row("Internal Resolution")) return out;
        for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions()) out.push_back(text);
        // Closing without choosing leaves the stored multiplier as the caller set it, so the
        // function can be called repeatedly between changes.
        ImGuiFullscreen::CloseChoiceDialog();
        return out;
    }
    // The row of that label that is not a heading ("Graphics API" is both).
    const RowRecord* setting(std::string_view label) const {
        // Titles carry an icon, which is stripped before comparing. The result points into
        // recorder_.rows, so use it before the next frame is drawn.
        for (const RowRecord& r : recorder_.rows)
            if (r.kind != RowKind::Heading && StripIcon(r.title) == label) return &r;
        return nullptr;
    }
    bool drawn(std::string_view label) const { return row(label) != nullptr; }
    // False for a disabled row and for a missing one alike. Where a test means "shown but
    // disabled", it needs a drawn() check beside it.
    bool enabled(std::string_view label) const { return row(label) && row(label)->enabled; }

    // Read once per test in SetUp(); empty on a machine without a Vulkan device, which the tests
    // that need one check first.
    std::vector<GSAdapterInfo> adapters_;
};

TEST_F(GraphicsPage, AdaptersAreTheDevicesVulkaninfoNames) {
    const std::vector<std::string> names = vulkaninfo_values("--summary", "deviceName");
    if (names.empty()) GTEST_SKIP() << "vulkaninfo lists no device on this machine";
    // The names go into a vector and not a set, so the comparison covers order and repeated names
    // as well.
    std::vector<std::string> listed;
    for (const GSAdapterInfo& a : FullscreenUI::CachedGraphicsAdapters(14)) listed.push_back(a.name);
    EXPECT_EQ(listed, names);
    // The limits are read from the full output, while the names came from the summary. Both lists
    // need one value per adapter, and the size checks stop the test before the loop could index
    // past the end.
    const std::vector<std::string> limits = vulkaninfo_values("", "maxImageDimension2D");
    const std::vector<std::string> widths = vulkaninfo_values("", "maxFramebufferWidth");
    ASSERT_EQ(limits.size(), adapters_.size());
    ASSERT_EQ(widths.size(), adapters_.size());
    for (size_t i = 0; i < adapters_.size(); ++i) {
        // A render target has to fit both limits, so the smaller one counts. With 16384 for both,
        // the multiplier below is 16384 / 1280 = 12, the remainder being cut off.
        const u32 limit = std::min<u32>(std::stoul(limits[i]), std::stoul(widths[i]));
        EXPECT_EQ(adapters_[i].max_texture_size, limit) << adapters_[i].name;
        // The lower bound of 1 keeps native resolution on offer even where the limit is under 1280
        // and the division gives 0.
        EXPECT_EQ(adapters_[i].max_upscale_multiplier, std::max<u32>(1, limit / 1280)) << adapters_[i].name;
    }
    // Direct3D's lists are empty here; every other code lists nothing.
    for (u8 code : {3, 15, 11, 12, 13}) EXPECT_TRUE(FullscreenUI::CachedGraphicsAdapters(code).empty()) << int(code);
}

TEST_F(GraphicsPage, TheDevicesTextureLimitGivesItsResolutionOptions) {
    if (adapters_.empty()) GTEST_SKIP() << "no Vulkan device on this machine";
    // The counts and texts below are worked out for 16384, which gives a multiplier of 12, so a
    // device with another limit can't be held to them.
    if (adapters_.front().max_texture_size != 16384) GTEST_SKIP() << "the first device's limit is not 16384";
    EXPECT_EQ(adapters_.front().max_upscale_multiplier, 12u);
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    base().SetBoolValue("VizIroz/GS", "ExtendedUpscalingMultipliers", true);
    std::vector<std::string> options = resolution_options();
    ASSERT_EQ(options.size(), 12u);
    EXPECT_EQ(options.front(), "Native (PS2)");
    // The pixel figure in an option is the multiplier times 360: 12 * 360 = 4320 here, and 16 *
    // 360 = 5760 for the extra option further down.
    EXPECT_EQ(options.back(), "12x Native (~4320px/8K UHD)");
    draw(true);
    // enabled() is also false for a row that is absent, so the row's presence has to be
    // established first.
    ASSERT_TRUE(drawn("Extended Upscaling Multipliers"));
    EXPECT_FALSE(enabled("Extended Upscaling Multipliers")) << "12 is no more than the standard list";

    // A stored multiplier and the number of options it should lead to: 12 is the plain list, 13
    // the list with one more entry for the stored value.
    struct Case {
        const char* stored;
        size_t count;
    };
    // "16" and "16.0" are the same whole number above 12 and add an entry. "25" is the largest
    // that does: "26" and "30" add none. "1.5" is not whole, "12" is in the list already, and the
    // last two are not numbers.
    const Case cases[] = {{"16", 13}, {"16.0", 13}, {"1.5", 12}, {"30", 12}, {"12", 12}, {"25", 13}, {"26", 12},
                          {"abc", 12}, {"", 12}};
    for (const Case& c : cases) {
        base().SetStringValue("VizIroz/GS", "upscale_multiplier", c.stored);
        options = resolution_options();
        EXPECT_EQ(options.size(), c.count) << c.stored;
    }
    // The loop ended on another value, so 16 is stored again before looking at the texts. The
    // extra entry comes last, after the twelve regular ones.
    base().SetStringValue("VizIroz/GS", "upscale_multiplier", "16");
    options = resolution_options();
    ASSERT_EQ(options.size(), 13u);
    EXPECT_EQ(options.back(), "16x Native (~5760px)");
    draw();
    EXPECT_EQ(row("Internal Resolution")->value, "16x Native (~5760px)");
}

TEST_F(GraphicsPage, InternalResolutionIsMatchedByNumber) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    draw();
    ASSERT_TRUE(drawn("Internal Resolution"));
    EXPECT_EQ(row("Internal Resolution")->value, "Native (PS2)") << "the default 1.000000 is the native option";
    // Stored text is compared by its numeric value, so "2.000000" finds 2x and "4e0" finds 4x. A
    // number without an option (1.5) and text that is no number both show "Unknown".
    const std::pair<const char*, const char*> cases[] = {
        {"2.000000", "2x Native (~720px/HD)"}, {"3", "3x Native (~1080px/FHD)"}, {"1.5", "Unknown"},
        {"4e0", "4x Native (~1440px/QHD)"},    {"x", "Unknown"},
    };
    for (const auto& [stored, shown] : cases) {
        base().SetStringValue("VizIroz/GS", "upscale_multiplier", stored);
        draw();
        EXPECT_EQ(row("Internal Resolution")->value, shown) << stored;
    }
    // The last case left "x" in the store; removing the key brings the default back, which is what
    // the tick on option 0 is checked against.
    base().DeleteValue("VizIroz/GS", "upscale_multiplier");
    ASSERT_TRUE(press_row("Internal Resolution"));
    const auto& options = ImGuiFullscreen::GetChoiceDialogOptions();
    // The number of options depends on the device, but at least three are needed for the choice of
    // index 2 below.
    ASSERT_GE(options.size(), 3u);
    EXPECT_TRUE(options[0].second) << "the default marks the native option";
    // Positions count from 0: Native, 2x, 3x. Index 2 is therefore stored as the plain text "3",
    // without decimals.
    ImGuiFullscreen::ChooseFromChoiceDialog(2);
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale_multiplier"), "3");
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
}

TEST_F(GraphicsPage, AGameResolutionFallsBackToTheGlobalOne) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    base().SetStringValue("VizIroz/GS", "upscale_multiplier", "2");
    open_game_store("SLUS-20062_000000AB.ini");
    draw();
    // The row names the fallback and not the value behind it: the global 2x is in force but is not
    // shown.
    EXPECT_EQ(row("Internal Resolution")->value, "Use Global Setting");
    ASSERT_TRUE(press_row("Internal Resolution"));
    const auto& options = ImGuiFullscreen::GetChoiceDialogOptions();
    ASSERT_EQ(options.size(), 13u) << "Use Global Setting, then the twelve";
    EXPECT_EQ(options[0].first, "Use Global Setting");
    EXPECT_TRUE(options[0].second);
    // "Use Global Setting" at 0 moves the others down by one: Native is 1, 2x is 2 and 3x is 3. In
    // global mode the same index would mean 4x.
    ImGuiFullscreen::ChooseFromChoiceDialog(3);
    // The third argument makes on_disk() read the game's file. The global file must still hold its
    // 2 afterwards.
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale_multiplier", true), "3");
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale_multiplier"), "2");
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);
    draw();
    EXPECT_EQ(row("Internal Resolution")->value, "3x Native (~1080px/FHD)");
    ASSERT_TRUE(press_row("Internal Resolution"));
    EXPECT_TRUE(ImGuiFullscreen::GetChoiceDialogOptions()[3].second);
    // Going back to the global setting removes the key from the game's file; a stored copy of the
    // global value would stop following later changes.
    ImGuiFullscreen::ChooseFromChoiceDialog(0);
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale_multiplier", true), std::nullopt);
    // Python's reading of the game's file agrees: the key is gone, the section with it.
    const std::string python = qor_test::python_with("configparser");
    // Everything above has been checked by now, so only the second opinion from Python is left
    // out.
    if (python.empty()) GTEST_SKIP() << "no python3 with configparser";
    int rc = 0;
    // With optionxform set to str, key names are compared with their case; configparser lowercases
    // them otherwise. has_option() answers False for a missing section too, so it needs no
    // separate test for the section being gone.
    const std::string out = qor_test::run_output(
        python + " -c 'import configparser,sys; c=configparser.ConfigParser(); c.optionxform=str; c.read(sys.argv[1]); "
                 "print(c.has_option(\"VizIroz/GS\", \"upscale_multiplier\"))' " +
            qor_test::quoted(FullscreenUI::S().game_settings_interface->GetPath()),
        &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, "False\n");
}

TEST_F(GraphicsPage, AChoiceForAClosedGameLandsNowhere) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    open_game_store("SLUS-20062_000000AB.ini");
    ASSERT_TRUE(press_row("Internal Resolution"));
    // The dialog was opened for the game and is still open when the game's store goes away, so its
    // callback runs with nothing left to write to.
    close_game_store();
    ImGuiFullscreen::ChooseFromChoiceDialog(4);
    EXPECT_FALSE(ImGuiFullscreen::IsChoiceDialogOpen());
    EXPECT_EQ(on_disk("VizIroz/GS", "upscale_multiplier"), std::nullopt) << "never the global settings";
    // The refused choice must not mark the global settings as changed either, since nothing was
    // written to them.
    EXPECT_FALSE(FullscreenUI::S().settings_changed);
}

TEST_F(GraphicsPage, EachRendererShowsItsRows) {
    const char* hardware_rows[] = {"Internal Resolution", "Texture Filtering", "Trilinear Filtering", "Anisotropic Filtering",
                                   "Dithering", "Blending Accuracy", "AA1", "Accurate Alpha Test"};
    const char* software_rows[] = {"Software Rendering Threads", "Auto Flush"};
    // "hardware" selects which of the two row groups is drawn and "rov" whether its row is drawn.
    // "blit" and "exclusive" give the enabled state of their rows.
    struct Case {
        int code;
        bool hardware, rov, blit, exclusive;
    };
    // Codes 11 and 13 get the software rows, the other five the hardware ones. Blit is enabled for
    // 3 alone, exclusive fullscreen for -1 and 14.
    const Case cases[] = {
        {13, false, false, false, false}, {11, false, false, false, false}, {12, true, false, false, false},
        {3, true, true, true, false},     {-1, true, true, false, true},    {15, true, true, false, false},
        {14, true, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        base().SetIntValue("VizIroz/GS", "Renderer", c.code);
        draw(true);
        // Comparing drawn() with the flag checks both directions, so a hardware row that lingers
        // under a software renderer fails as well.
        for (const char* r : hardware_rows) EXPECT_EQ(drawn(r), c.hardware) << r;
        for (const char* r : software_rows) EXPECT_EQ(drawn(r), !c.hardware) << r;
        EXPECT_TRUE(drawn("Mipmapping"));
        EXPECT_EQ(drawn("Rasterizer Ordered View"), c.rov);
        EXPECT_EQ(drawn("Load Textures"), c.hardware);
        EXPECT_EQ(drawn("Dump Textures"), c.hardware);
        EXPECT_EQ(drawn("Search Directory"), c.hardware);
        EXPECT_TRUE(drawn("FXAA"));
        EXPECT_TRUE(drawn("TV Shader"));
        EXPECT_EQ(enabled("Use Blit Swap Chain"), c.blit);
        EXPECT_TRUE(drawn("Use Blit Swap Chain"));
        EXPECT_EQ(enabled("Allow Exclusive Fullscreen"), c.exclusive);
        EXPECT_FALSE(drawn("Manual Hardware Renderer Fixes")) << "global settings have no per-game fixes";
    }
    // The loop left 14 stored; with the key gone the page has to fall back by itself.
    base().DeleteValue("VizIroz/GS", "Renderer");
    draw();
    EXPECT_EQ(setting("Graphics API")->value, "Automatic (Default)");
    EXPECT_TRUE(drawn("Internal Resolution")) << "a missing renderer is Automatic, a hardware one";
    EXPECT_FALSE(drawn("Use Blit Swap Chain")) << "advanced rows only with the advanced settings";
    EXPECT_NE(recorder_.rows.back().title.find("TV Shader"), std::string::npos) << "the page ends after it";
}

TEST_F(GraphicsPage, AspectRatiosAreStoredAsShown) {
    // Both settings go through the same steps. setting() is used instead of row() so that a
    // heading with the same label is never taken for the row.
    for (const char* label : {"Aspect Ratio", "FMV Aspect Ratio Override"}) {
        SCOPED_TRACE(label);
        draw();
        EXPECT_EQ(setting(label)->value, "Auto 4:3/3:2");
        ASSERT_TRUE(press_row(label));
        std::vector<std::string> texts;
        for (const auto& [text, checked] : ImGuiFullscreen::GetChoiceDialogOptions()) texts.push_back(text);
        ASSERT_EQ(texts.size(), 5u);
        // Index 3 is chosen below, and what reaches the file is the option's text "16:9", not its
        // position.
        EXPECT_EQ(texts[3], "16:9");
        ImGuiFullscreen::ChooseFromChoiceDialog(3);
    }
    EXPECT_EQ(on_disk("VizIroz/GS", "AspectRatio"), "16:9");
    EXPECT_EQ(on_disk("VizIroz/GS", "FMVAspectRatioSwitch"), "16:9");
    // A stored text that is none of the five options is shown as "Unknown".
    base().SetStringValue("VizIroz/GS", "AspectRatio", "21:9");
    draw();
    EXPECT_EQ(setting("Aspect Ratio")->value, "Unknown");
}

TEST_F(GraphicsPage, ChoosingARendererStoresItsCode) {
    ASSERT_TRUE(press_row("Graphics API"));
    // The position in the dialog and the stored code differ: option 4 is written as 13.
    ImGuiFullscreen::ChooseFromChoiceDialog(4); // "Software Renderer"
    EXPECT_EQ(on_disk("VizIroz/GS", "Renderer"), "13");
    EXPECT_TRUE(FullscreenUI::S().settings_changed);
    draw();
    EXPECT_EQ(setting("Graphics API")->value, "Software Renderer");
    EXPECT_TRUE(drawn("Software Rendering Threads"));
}

TEST_F(GraphicsPage, UpscaleLimitFollowsTheNamedAdapter) {
    // Builds an adapter from the two values that matter here and leaves the other fields at their
    // defaults, so the test needs no real device.
    auto adapter = [](const char* name, u32 multiplier) {
        GSAdapterInfo a;
        a.name = name;
        a.max_upscale_multiplier = multiplier;
        return a;
    };
    const std::vector<GSAdapterInfo> list = {adapter("Small", 8), adapter("Big", 20), adapter("Huge", 40),
                                             adapter("Bigger", 20)};
    struct Case {
        const char* name;
        bool extended;
        u32 largest;
        bool enabled;
    };
    // "Big" may use its 20 only with the extended switch on; without it the limit is 12 while the
    // switch stays available. "Small" has 8 but still gets the standard 12, and the 40 of "Huge"
    // is cut to 25. "Bi" shows that a partial name finds nothing.
    const Case cases[] = {
        {"Big", true, 20, true},   {"Big", false, 12, true}, {"Small", true, 12, false}, {"", true, 12, false},
        {"None", true, 12, false}, {"Huge", true, 25, true}, {"Bi", true, 12, false},
    };
    for (const Case& c : cases) {
        const FullscreenUI::UpscaleLimit l = FullscreenUI::ChooseUpscaleLimit(list, c.name, c.extended);
        EXPECT_EQ(l.largest, c.largest) << c.name << c.extended;
        EXPECT_EQ(l.extended_enabled, c.enabled) << c.name << c.extended;
    }
    EXPECT_EQ(FullscreenUI::ChooseUpscaleLimit({}, "Big", true).largest, 12u);
    // 0 means that no extra option is needed. The stored value must be greater than the largest
    // one listed: 20 against 20 gives 0, 21 against 20 gives 21.
    EXPECT_EQ(FullscreenUI::ExtraUpscaleMultiplier("20", 20), 0u);
    EXPECT_EQ(FullscreenUI::ExtraUpscaleMultiplier("21", 20), 21u);
    // "inf" and "nan" are texts that C number parsing accepts, and neither may turn into a
    // multiplier.
    EXPECT_EQ(FullscreenUI::ExtraUpscaleMultiplier("inf", 12), 0u);
    EXPECT_EQ(FullscreenUI::ExtraUpscaleMultiplier("nan", 12), 0u);
}

TEST_F(GraphicsPage, AGameHasItsOwnHardwareFixes) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    // The test writes to the game's store directly through this pointer, which must not be used
    // after close_game_store().
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    draw();
    EXPECT_FALSE(drawn("Apply Widescreen Patches")) << "patch toggles are global";
    EXPECT_FALSE(drawn("Apply No-Interlacing Patches"));
    EXPECT_FALSE(drawn("Search Directory"));
    ASSERT_TRUE(drawn("Manual Hardware Renderer Fixes"));
    EXPECT_EQ(row("Manual Hardware Renderer Fixes")->value, "Unset");
    EXPECT_FALSE(drawn("CPU Sprite Render Size"));
    EXPECT_FALSE(drawn("Half Pixel Offset"));

    // Absent from the game, true in the global settings: the game sees the fixes on.
    base().SetBoolValue("VizIroz/GS", "UserHacks", true);
    draw();
    EXPECT_EQ(row("Manual Hardware Renderer Fixes")->value, "Unset");
    for (const char* r : {"CPU Sprite Render Size", "Skip Draw Range End", "Limit Depth to 24 Bits", "Half Pixel Offset",
                          "Texture Offsets X", "Unscaled Palette Texture Draws"})
        EXPECT_TRUE(enabled(r)) << r;
    EXPECT_EQ(row("CPU Sprite Render Size")->value, "Use Global Setting");

    // The game's own false wins over the global true, and the dependent rows disappear.
    game->SetBoolValue("VizIroz/GS", "UserHacks", false);
    draw();
    EXPECT_FALSE(drawn("CPU Sprite Render Size"));
    // Now the other way round: true in the game against false in the global settings, so a page
    // that read the global value would not draw "Round Sprite".
    game->SetBoolValue("VizIroz/GS", "UserHacks", true);
    base().SetBoolValue("VizIroz/GS", "UserHacks", false);
    draw();
    ASSERT_TRUE(press_row("Round Sprite"));
    ImGuiFullscreen::ChooseFromChoiceDialog(3); // after "Use Global Setting": "Full"
    // The entry for the global setting takes position 0, so the stored number is one less than the
    // index: 3 becomes 2.
    EXPECT_EQ(on_disk("VizIroz/GS", "UserHacks_round_sprite_offset", true), "2");
    EXPECT_EQ(on_disk("VizIroz/GS", "UserHacks_round_sprite_offset"), std::nullopt);
    EXPECT_TRUE(FullscreenUI::S().game_settings_changed);

    // The game's own renderer counts here, although the global settings still say 14.
    game->SetIntValue("VizIroz/GS", "Renderer", 13);
    draw();
    EXPECT_FALSE(drawn("Manual Hardware Renderer Fixes")) << "no fixes for the software renderer";
    EXPECT_FALSE(drawn("Hardware Download Mode"));
    draw(true);
    EXPECT_TRUE(drawn("Hardware Download Mode")) << "a game's advanced rows";
    close_game_store();
    draw(true);
    EXPECT_FALSE(drawn("Hardware Download Mode"));
}

// Typed into a stepper's popup as a keyboard user does: its keyboard button, then its field, then the digits.
TEST_F(GraphicsPage, TextureOffsetsStopAt4096EitherWay) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    INISettingsInterface* game = open_game_store("SLUS-20062_000000AB.ini");
    game->SetBoolValue("VizIroz/GS", "UserHacks", true);
    const auto page = [&] { FullscreenUI::DrawGraphicsSettingsPage(edited(), false); };
    // Opens a row's popup, moves the keyboard into its number field and types the text. A failed
    // ASSERT in here leaves only this lambda, so the test body still goes on to its on_disk()
    // check.
    const auto type_into = [&](const char* label, const char* text) {
        ASSERT_TRUE(press_row(label));
        // The popup's window exists for ImGui only once it has been drawn, hence one more frame
        // before it is looked up.
        page_frame(page);
        const RowRecord* r = row(label);
        ASSERT_NE(r, nullptr);
        // The popup is named after the row's full title with its icon, so the recorded title is
        // used and not the bare label.
        ImGuiWindow* popup = ImGui::FindWindowByName(r->title.c_str());
        ASSERT_NE(popup, nullptr) << "the stepper's popup did not open";
        // Activates an item as the keyboard would: focus it, queue Space down and up, then draw.
        // The ID has to come from the popup, since ImGui derives IDs from the window.
        const auto tap = [&](ImGuiID id) {
            page_frame([&] {
                page();
                ImGui::SetFocusID(id, popup);
                // ImGui lets the keyboard activate the focused item only while the navigation
                // highlight is on.
                GImGui->NavDisableHighlight = false;
            });
            // ImGui spreads a press and release of the same key over successive frames, so two
            // frames are drawn for the item to see both.
            ImGuiKeys::AddKeyEvent(ImGuiKeys::Space, true);
            ImGuiKeys::AddKeyEvent(ImGuiKeys::Space, false);
            page_frame(page);
            page_frame(page);
        };
        tap(popup->GetID("\xef\x84\x9c")); // the keyboard button
        tap(popup->GetID("##value"));
        ASSERT_EQ(GImGui->ActiveId, popup->GetID("##value")) << "the field did not take the keyboard";
        page_frame([&] {
            for (const char* c = text; *c; ++c) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
            page();
        });
        // Characters queued during a frame are handed out at the start of the next one, so the
        // field receives the digits here.
        page_frame(page);
        // Releases the field, so that the next call does not begin with the keyboard still held by
        // this one.
        ImGui::ClearActiveID();
    };
    // Both numbers lie far outside the range and must be stored as the nearest bound, 4096 and
    // -4096.
    type_into("Texture Offsets X", "99999");
    EXPECT_EQ(on_disk("VizIroz/GS", "UserHacks_TCOffsetX", true), "4096");
    type_into("Texture Offsets Y", "-99999");
    EXPECT_EQ(on_disk("VizIroz/GS", "UserHacks_TCOffsetY", true), "-4096");
}

TEST_F(GraphicsPage, DependentRowsFollowTheirSwitches) {
    base().SetIntValue("VizIroz/GS", "Renderer", 14);
    draw();
    EXPECT_FALSE(enabled("Asynchronous Texture Loading"));
    EXPECT_FALSE(enabled("Dump Mipmaps"));
    EXPECT_TRUE(drawn("Sharpness"));
    EXPECT_FALSE(enabled("Sharpness")) << "CASMode 0";
    EXPECT_FALSE(enabled("Brightness"));
    ASSERT_TRUE(press_row("Load Textures"));
    EXPECT_FALSE(enabled("Asynchronous Texture Loading")) << "decided before the rows of the frame";
    // The switch was stored while the previous frame was being drawn; this frame is the first to
    // read it from the beginning.
    draw();
    EXPECT_TRUE(enabled("Asynchronous Texture Loading"));
    EXPECT_TRUE(enabled("Precache Textures"));
    base().SetIntValue("VizIroz/GS", "CASMode", 1);
    base().SetBoolValue("VizIroz/GS", "ShadeBoost", true);
    base().SetBoolValue("VizIroz/GS", "DumpReplaceableTextures", true);
    draw();
    for (const char* r : {"Sharpness", "Brightness", "Contrast", "Gamma", "Saturation", "Dump Mipmaps", "Dump FMV Textures"})
        EXPECT_TRUE(enabled(r)) << r;

    // A game without its own value sees the global one.
    INISettingsInterface* game = open_game_store("SLES-50000_00000001.ini");
    draw();
    EXPECT_TRUE(enabled("Sharpness"));
    // An own value of 0 is not the same as no value: it overrides the global 1 and disables the
    // row.
    game->SetIntValue("VizIroz/GS", "CASMode", 0);
    draw();
    EXPECT_FALSE(enabled("Sharpness"));
}

} // namespace
