// The graphics page: its frame, the values worked out before the first row, and the groups "Graphics API",
// "Display" and "Rendering".
#include "core/ImGui/settings/page_graphics.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/settings/settings_pages.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "GS/GS/GS.h"
#include "GS/Renderers/Common/GSAdapterInfo.h"

#include "common/HostSettings.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

namespace FullscreenUI {
namespace {

using namespace PageIcons;

// Draws the first part of the graphics settings page and hands over to the later groups. On each
// draw, prepare turns the stored settings and the adapter list into one GraphicsPageValues
// snapshot plus a list of resolution choices, and the group functions draw their rows from those,
// so it has to run before them. The adapters come from a cache keyed by renderer code, and the
// upscale limit derived from them sets the length of the resolution list. That list sits in a
// static buffer refilled on each draw, which is why the resolution dialog's callback keeps its own
// copy of the texts.
constexpr const char* kGS = "VizIroz/GS";

struct Multiplier {
    const char* name;
    const char* value;
};
// Entry i must hold multiplier i + 1. prepare offers the first limit.largest entries as the
// factors 1 to largest and looks up a single factor n at index n - 1, so 16 is found at index 15.
// Reordering or skipping an entry would offer factors beyond the limit or append the wrong one.
constexpr std::array<Multiplier, kMaxUpscaleMultiplier> kMultipliers = {{
    {"Native (PS2)", "1"},
    {"2x Native (~720px/HD)", "2"},
    {"3x Native (~1080px/FHD)", "3"},
    {"4x Native (~1440px/QHD)", "4"},
    {"5x Native (~1800px/QHD+)", "5"},
    {"6x Native (~2160px/4K UHD)", "6"},
    {"7x Native (~2520px)", "7"},
    {"8x Native (~2880px/5K UHD)", "8"},
    {"9x Native (~3240px)", "9"},
    {"10x Native (~3600px/6K UHD)", "10"},
    {"11x Native (~3960px)", "11"},
    {"12x Native (~4320px/8K UHD)", "12"},
    {"13x Native (~4680px)", "13"},
    {"14x Native (~5040px)", "14"},
    {"15x Native (~5400px)", "15"},
    {"16x Native (~5760px)", "16"},
    {"17x Native (~6120px)", "17"},
    {"18x Native (~6480px/12K UHD)", "18"},
    {"19x Native (~6840px)", "19"},
    {"20x Native (~7200px)", "20"},
    {"21x Native (~7560px)", "21"},
    {"22x Native (~7920px)", "22"},
    {"23x Native (~8280px)", "23"},
    {"24x Native (~8640px/16K UHD)", "24"},
    {"25x Native (~9000px)", "25"},
}};

// Refilled every frame by copying table entries: no allocation per frame.
struct ResolutionOptions {
    // names[i] and values[i] belong together. Slots from count onwards can hold leftovers from an
    // earlier draw and must not be read.
    std::array<const char*, kMaxUpscaleMultiplier> names{};
    std::array<const char*, kMaxUpscaleMultiplier> values{};
    // Can reach the limit plus one, when a stored multiplier above the limit is appended. That
    // still fits the arrays: such an extra is at most 25, so the limit is then at most 24.
    u32 count = 0;
};

// Holds the result for one renderer code; asking for another code replaces it.
struct AdapterCache {
    std::vector<GSAdapterInfo> list;
    u8 renderer = 0;
    // Tells an empty enumeration result from no enumeration yet, and keeps the initial renderer 0
    // from counting as a hit.
    bool made = false;
};

AdapterCache& adapter_cache() {
    static AdapterCache cache;
    return cache;
}

// Expects a concrete code; prepare deals with Automatic before calling it. Of the codes in
// kRendererValues, 3, 14 and 15 pass, while 13 (Software Renderer) and 11 (Null) do not. Codes 12
// and 17 pass as well, though the list does not offer them.
bool is_hardware(u8 code) { return code == 3 || code == 12 || code == 14 || code == 15 || code == 17; }

// Uses from_chars, so the result does not depend on the locale: the decimal separator is always a
// point. Leading spaces and a leading plus sign are refused. "inf" and "nan" do parse, so callers
// that need a finite number have to check for it.
std::optional<double> parse_number(std::string_view text) {
    double v = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // The whole text must be consumed. "2x" stops after the 2 and is refused rather than read as
    // 2, and an empty text fails with an error code.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

// A string list whose stored texts are numbers: "1.000000" is the option "1". The stored value is matched
// by number, so the default and values written as floats still show their option.
void DrawNumericStringListSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* key,
                                  const char* default_value, const char* const* names, const char* const* values,
                                  u32 count, bool enabled) {
    const bool game = IsEditingGameSettings(bsi);
    SmallString256 stored;
    bool has = false;
    {
        // The lock covers just the copy into stored; the rest of the function works on that copy.
        auto lock = Host::LockSettings();
        has = bsi->GetStringValue(kGS, key, &stored);
    }
    // Without a stored value the default takes its place, so a missing key finds the option "1"
    // through "1.000000".
    const std::optional<double> number = parse_number(has ? stored.view() : std::string_view(default_value));
    s64 index = -1;
    for (u32 i = 0; number && i < count; ++i) {
        // Compares two optionals: an option text that does not parse is empty and cannot equal a
        // parsed number. If the stored text itself does not parse, the loop does not run and index
        // stays -1.
        if (parse_number(values[i]) == number) {
            index = i;
            break;
        }
    }
    // The order matters. A game without its own value also has an index, found from the default,
    // but it has to read as following the global setting. "Unknown" is left for texts that match
    // no option, such as "2.5".
    const char* text = (game && !has) ? PageText("Use Global Setting")
                       : index >= 0   ? PageText(names[index])
                                      : PageText("Unknown");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, 50.0f, ImGuiFullscreen::LargeFont(),
                                              ImGuiFullscreen::MediumFont()))
        return;
    // The callback runs after this function has returned, so it works from this remembered target
    // instead of capturing bsi.
    const EditTarget target = RememberEditTarget(bsi);
    // Owned copies, because the callback outlives this draw and the values array may be refilled
    // with a different set by then. key is captured as a bare pointer instead, so callers must
    // pass a text that outlives the dialog, such as a literal.
    std::vector<std::string> stored_values(values, values + count);
    ImGuiFullscreen::OpenChoiceDialog(
        // Globally the default is the current value and is marked as such.
        title, false,
        BuildChoiceOptions(game, game && !has, count, [&](size_t i) { return std::string(PageText(names[i])); }, index),
        [target, key, stored_values = std::move(stored_values)](s32 chosen, const std::string&, bool) {
            // A negative choice changes nothing and just closes the dialog.
            if (chosen >= 0) {
                const std::optional<s64> option = ChoiceToOption(target.game, chosen);
                ApplyEdit(target, [&](SettingsInterface& si) {
                    // No option, or a negative one, removes the key instead of writing a value. In
                    // a game's settings the row then shows "Use Global Setting" again, since that
                    // text depends on the key being absent.
                    if (option && *option >= 0)
                        si.SetStringValue(kGS, key, stored_values[static_cast<size_t>(*option)].c_str());
                    else
                        si.DeleteValue(kGS, key);
                });
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

// Reads everything the rows depend on in one pass, so the groups of one draw agree with each
// other. Also refills options, which the caller owns and must pass on to the rendering group from
// the same call.
GraphicsPageValues prepare(SettingsInterface* bsi, bool show_advanced, ResolutionOptions& options) {
    GraphicsPageValues page;
    page.bsi = bsi;
    page.show_advanced = show_advanced;
    page.game = IsEditingGameSettings(bsi);
    page.renderer = EffectiveInt(bsi, kGS, "Renderer", -1);
    // Automatic is -1 and becomes 255 in a u8, which is what the next test looks for.
    const u8 code = static_cast<u8>(page.renderer);
    if (code == 255) {
        // Automatic counts as hardware whatever the preferred renderer is, and d3d11 and vulkan
        // stay false: they mean that the setting itself names that API. resolved_renderer carries
        // the concrete code for those who need it.
        page.hardware = true;
        page.resolved_renderer = GSGetPreferredRenderer();
    } else {
        page.resolved_renderer = code;
        page.d3d11 = code == 3;
        page.vulkan = code == 14;
        page.hardware = is_hardware(code);
    }
    // A reference into the cache, good until adapters are requested for a different code. It is
    // used up within this function.
    const std::vector<GSAdapterInfo>& adapters = CachedGraphicsAdapters(page.resolved_renderer);

    // Keeps its defaults, 12 and not extended, for a non-hardware renderer or when no adapter is
    // listed.
    UpscaleLimit limit;
    if (page.hardware && !adapters.empty()) {
        SmallString256 name;
        // A missing key leaves name empty, which ChooseUpscaleLimit takes as the first adapter.
        bsi->GetStringValue(kGS, "Adapter", &name);
        bool extended = false;
        const bool has_extended = bsi->GetBoolValue(kGS, "ExtendedUpscalingMultipliers", &extended);
        limit = ChooseUpscaleLimit(adapters, name.view(), has_extended && extended);
    }
    page.extended_multipliers_enabled = limit.extended_enabled;

    options.count = 0;
    // Indexing by i is in bounds because largest is at most kMaxUpscaleMultiplier, the size of
    // both tables.
    for (u32 i = 0; i < limit.largest; ++i) {
        options.names[i] = kMultipliers[i].name;
        options.values[i] = kMultipliers[i].value;
    }
    options.count = limit.largest;
    SmallString256 stored;
    // Keeps a stored multiplier above the limit selectable, so the row shows its name and not
    // "Unknown". With a limit of 12 and "16" stored, extra is 16, entry 15 is copied into slot 12
    // and count becomes 13; the list then runs from 1 to 12 followed by 16.
    if (bsi->GetStringValue(kGS, "upscale_multiplier", &stored)) {
        if (const u32 extra = ExtraUpscaleMultiplier(stored.view(), limit.largest)) {
            options.names[options.count] = kMultipliers[extra - 1].name;
            options.values[options.count] = kMultipliers[extra - 1].value;
            ++options.count;
        }
    }
    page.resolution_count = options.count;
    return page;
}

// Paired by position with kRendererValues, and the row takes its count from this array, so both
// must keep the same length and order.
constexpr const char* kRendererNames[] = {"Automatic (Default)", "Direct3D 11 (Legacy)", "Direct3D 12", "Vulkan",
                                          "Software Renderer", "Null"};
// These texts are what is stored. prepare reads the same key as an integer, so each must be a
// whole number.
constexpr const char* kRendererValues[] = {"-1", "3", "15", "14", "13", "11"};
// Counted up to their null end.
constexpr const char* kAspectRatios[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr};
// Passed as both names and values, so the text on screen is also the text stored: rewording an
// entry means that settings saved with the old wording no longer match.
constexpr const char* kFMVAspectRatios[] = {"Off", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr};
// The stored integer is the position in the list, starting at 0, so new entries belong at the end
// if saved settings are to keep their meaning. The same holds for the other integer lists below,
// except that the trilinear list starts at -1.
constexpr const char* kDeinterlacing[] = {"Automatic (Default)",
                                          "No Deinterlacing",
                                          "Weave (Top Field First, Sawtooth)",
                                          "Weave (Bottom Field First, Sawtooth)",
                                          "Bob (Top Field First)",
                                          "Bob (Bottom Field First)",
                                          "Blend (Top Field First, Half FPS)",
                                          "Blend (Bottom Field First, Half FPS)",
                                          "Adaptive (Top Field First)",
                                          "Adaptive (Bottom Field First)"};
constexpr const char* kScreenshotSizes[] = {"Display Resolution (Aspect Corrected)", "Internal Resolution (Aspect Corrected)",
                                            "Internal Resolution (No Aspect Correction)"};
constexpr const char* kScreenshotFormats[] = {"PNG", "JPEG", "WebP"};
constexpr const char* kPresentFilters[] = {"Off", "Bilinear (Smooth)", "Bilinear (Sharp)"};
constexpr const char* kTextureFilters[] = {"Nearest", "Bilinear (Forced)", "Bilinear (PS2)", "Bilinear (Forced excluding sprite)"};
// Starts at -1: Automatic is -1, Off is 0, PS2 is 1 and Forced is 2. The row passes -1 as its last
// argument to match.
constexpr const char* kTrilinearFilters[] = {"Automatic (Default)", "Off (None)", "Trilinear (PS2)", "Trilinear (Forced)"};
constexpr const char* kAnisotropyNames[] = {"Off (Default)", "2x", "4x", "8x", "16x"};
// The stored text is the factor itself, not the position: "8x" is entry 3 but stores "8". That is
// why this row uses the string list and not the integer list.
constexpr const char* kAnisotropyValues[] = {"0", "2", "4", "8", "16"};
constexpr const char* kDithering[] = {"Off", "Scaled", "Unscaled (Default)", "Force 32bit"};
constexpr const char* kBlending[] = {"Minimum", "Basic (Recommended)", "Medium", "High", "Full (Slow)", "Maximum (Very Slow)"};

// Drawn for every renderer, since this row is the way back from a choice that hides other groups.
void draw_api_group(const GraphicsPageValues& p) {
    ImGuiFullscreen::MenuHeading(PageText("Graphics API"), true);
    DrawStringListSetting(p.bsi, RowLabel(kPaintBrush, "Graphics API").c_str(),
                          PageText("Selects the API used to render the emulated GS."), kGS, "Renderer", "-1",
                          kRendererNames, kRendererValues, std::size(kRendererNames), true);
}

// Its rows apply to hardware and software renderers alike; the one condition is whether a game's
// settings are being edited.
void draw_display_group(const GraphicsPageValues& p) {
    SettingsInterface* bsi = p.bsi;
    ImGuiFullscreen::MenuHeading(PageText("Display"), true);
    // A count of 0 means the array is measured up to its null entry, so that terminator must stay.
    DrawStringListSetting(bsi, RowLabel(kTv, "Aspect Ratio").c_str(),
                          PageText("Selects the aspect ratio to display the game content at."), kGS, "AspectRatio",
                          "Auto 4:3/3:2", kAspectRatios, kAspectRatios, 0, false);
    DrawStringListSetting(bsi, RowLabel(kTv, "FMV Aspect Ratio Override").c_str(),
                          PageText("Selects the aspect ratio for display when a FMV is detected as playing."), kGS,
                          "FMVAspectRatioSwitch", "Auto 4:3/3:2", kFMVAspectRatios, kFMVAspectRatios, 0, false);
    DrawIntListSetting(bsi, RowLabel(kTv, "Deinterlacing").c_str(),
                       PageText("Selects the algorithm used to convert the PS2's interlaced output to progressive for display."),
                       kGS, "deinterlace_mode", 0, kDeinterlacing, std::size(kDeinterlacing), true);
    DrawToggleSetting(bsi, RowLabel(kTv, "Disable Interlace Offset").c_str(),
                      PageText("Disables interlacing offset which may reduce blurring in some situations."), kGS,
                      "disable_interlace_offset", false);
    DrawIntListSetting(bsi, RowLabel(kCamera, "Screenshot Resolution").c_str(),
                       PageText("Determines the resolution at which screenshots will be saved."), kGS, "ScreenshotSize", 0,
                       kScreenshotSizes, std::size(kScreenshotSizes), true);
    DrawIntListSetting(bsi, RowLabel(kCamera, "Screenshot Format").c_str(),
                       PageText("Selects the format which will be used to save screenshots."), kGS, "ScreenshotFormat", 0,
                       kScreenshotFormats, std::size(kScreenshotFormats), true);
    DrawIntRangeSetting(bsi, RowLabel(kCamera, "Screenshot Quality").c_str(),
                        PageText("Selects the quality at which screenshots will be compressed."), kGS, "ScreenshotQuality",
                        90, 1, 100, PageText("%d%%"));
    DrawIntRangeSetting(bsi, RowLabel(kExpand, "Vertical Stretch").c_str(),
                        PageText("Increases or decreases the virtual picture size vertically."), kGS, "StretchY", 100, 10,
                        300, PageText("%d%%"));
    DrawIntMarginsSetting(bsi, RowLabel(kCrop, "Crop").c_str(), PageText("Crops the image, while respecting aspect ratio."),
                          kGS, "CropLeft", 0, "CropTop", 0, "CropRight", 0, "CropBottom", 0, 0, 720, 1, PageText("%dpx"));
    // These two switches are offered in the global settings alone. They are also stored in a
    // different section from the other rows of this group.
    if (!p.game) {
        DrawToggleSetting(bsi, RowLabel(kImage, "Apply Widescreen Patches").c_str(),
                          PageText("Enables loading widescreen patches from patch files."), "VizIroz",
                          "EnableWideScreenPatches", false);
        DrawToggleSetting(bsi, RowLabel(kImage, "Apply No-Interlacing Patches").c_str(),
                          PageText("Enables loading no-interlacing patches from patch files."), "VizIroz",
                          "EnableNoInterlacingPatches", false);
    }
    // Default 2 is the third entry, "Bilinear (Sharp)".
    DrawIntListSetting(bsi, RowLabel(kMagic, "Bilinear Filtering").c_str(),
                       PageText("Smooths out the image when upscaling the console to the screen."), kGS,
                       "linear_present_mode", 2, kPresentFilters, std::size(kPresentFilters), true);
    DrawToggleSetting(bsi, RowLabel(kExpand, "Integer Scaling").c_str(),
                      PageText("Adds padding to the display area to ensure that the ratio between pixels on the host to "
                               "pixels in the console is an integer number. May result in a sharper image in some 2D games."),
                      kGS, "IntegerScaling", false);
    DrawToggleSetting(bsi, RowLabel(kTv, "Screen Offsets").c_str(),
                      PageText("Enables PCRTC Offsets which position the screen as the game requests."), kGS,
                      "pcrtc_offsets", false);
    DrawToggleSetting(bsi, RowLabel(kTv, "Show Overscan").c_str(),
                      PageText("Enables the option to show the overscan area on games which draw more than the safe area "
                               "of the screen."),
                      kGS, "pcrtc_overscan", false);
    // On by default, unlike the other switches in this group.
    DrawToggleSetting(bsi, RowLabel(kMagic, "Anti-Blur").c_str(),
                      PageText("Enables internal Anti-Blur hacks. Less accurate to PS2 rendering but will make a lot of "
                               "games look less blurry."),
                      kGS, "pcrtc_antiblur", true);
}

// Draws one of two separate sets of rows. res must come from the same prepare call as p, as its
// count follows from the same adapter limit.
void draw_rendering_group(const GraphicsPageValues& p, const ResolutionOptions& res) {
    SettingsInterface* bsi = p.bsi;
    ImGuiFullscreen::MenuHeading(PageText("Rendering"), true);
    if (!p.hardware) {
        DrawIntRangeSetting(bsi, RowLabel(kMicrochip, "Software Rendering Threads").c_str(),
                            PageText("Number of threads to use in addition to the main GS thread for rasterization."), kGS,
                            "extrathreads", 2, 0, 10, "%d");
        // The software rows have their own keys: autoflush_sw here, and mipmap where the hardware
        // row uses hw_mipmap. Changing mipmapping for one kind of renderer leaves the other's
        // setting alone.
        DrawToggleSetting(bsi, RowLabel(kBolt, "Auto Flush").c_str(),
                          PageText("Force a primitive flush when a framebuffer is also an input texture."), kGS,
                          "autoflush_sw", true);
        DrawToggleSetting(bsi, RowLabel(kImage, "Mipmapping").c_str(),
                          PageText("Enables emulation of the GS's texture mipmapping."), kGS, "mipmap", true);
        return;
    }
    // Needs the numeric variant because the default "1.000000" and the option "1" differ as text
    // but are equal as numbers.
    DrawNumericStringListSetting(bsi, RowLabel(kExpand, "Internal Resolution").c_str(),
                                 PageText("Multiplies the render resolution by the specified factor (upscaling)."),
                                 "upscale_multiplier", "1.000000", res.names.data(), res.values.data(), res.count, true);
    DrawIntListSetting(bsi, RowLabel(kMagic, "Texture Filtering").c_str(),
                       PageText("Selects where bilinear filtering is utilized when rendering textures."), kGS, "filter", 2,
                       kTextureFilters, std::size(kTextureFilters), true);
    DrawIntListSetting(bsi, RowLabel(kMagic, "Trilinear Filtering").c_str(),
                       PageText("Selects where trilinear filtering is utilized when rendering textures."), kGS, "TriFilter",
                       -1, kTrilinearFilters, std::size(kTrilinearFilters), true, -1);
    DrawStringListSetting(bsi, RowLabel(kMagic, "Anisotropic Filtering").c_str(),
                          PageText("Selects where anisotropic filtering is utilized when rendering textures."), kGS,
                          "MaxAnisotropy", "0", kAnisotropyNames, kAnisotropyValues, std::size(kAnisotropyNames), true);
    DrawIntListSetting(bsi, RowLabel(kPaintBrush, "Dithering").c_str(),
                       PageText("Selects the type of dithering applies when the game requests it."), kGS, "dithering_ps2",
                       2, kDithering, std::size(kDithering), true);
    DrawIntListSetting(bsi, RowLabel(kPaintBrush, "Blending Accuracy").c_str(),
                       PageText("Determines the level of accuracy when emulating blend modes not supported by the host "
                                "graphics API."),
                       kGS, "accurate_blending_unit", 1, kBlending, std::size(kBlending), true);
    DrawToggleSetting(bsi, RowLabel(kPaintBrush, "AA1").c_str(),
                      PageText("Enables emulation of the GS's edge anti-aliasing (AA1)."), kGS, "HWAA1", false);
    DrawToggleSetting(bsi, RowLabel(kPaintBrush, "Accurate Alpha Test").c_str(),
                      PageText("Enables accurate alpha testing, which some games require to render correctly. This may "
                               "require more draw calls and result in a speed penalty."),
                      kGS, "HWAccurateAlphaTest", false);
    DrawToggleSetting(bsi, RowLabel(kImage, "Mipmapping").c_str(),
                      PageText("Enables emulation of the GS's texture mipmapping."), kGS, "hw_mipmap", true);
    // Tests the resolved code, so under Automatic the row follows the preferred renderer: if that
    // is 14 the row appears, if it is 12 it does not.
    if (p.resolved_renderer != 12) {
        DrawToggleSetting(bsi, RowLabel(kPaintBrush, "Rasterizer Ordered View").c_str(),
                          PageText("Enables Rasterizer Ordered View (ROV), which allows feedback loops to be executed with "
                                   "fewer draw calls. Can improve performance in feedback heavy games with higher accuracy "
                                   "settings."),
                          kGS, "HWROV", false);
    }
}

} // namespace

// The returned reference points into the cache, and a call with another code overwrites the list
// behind it. Copy what has to survive such a call.
const std::vector<GSAdapterInfo>& CachedGraphicsAdapters(u8 renderer) {
    AdapterCache& cache = adapter_cache();
    if (!cache.made || cache.renderer != renderer) {
        cache.list = GSGetAdapterInfo(renderer);
        cache.renderer = renderer;
        cache.made = true;
    }
    return cache.list;
}

// Works from its arguments alone, without touching the store or the cache. An empty list yields
// the defaults, 12 and not extended.
UpscaleLimit ChooseUpscaleLimit(const std::vector<GSAdapterInfo>& adapters, std::string_view adapter_name,
                                bool extended_multipliers) {
    UpscaleLimit limit;
    if (adapters.empty()) return limit;
    const GSAdapterInfo* chosen = &adapters.front();
    if (!adapter_name.empty()) {
        const auto it = std::find_if(adapters.begin(), adapters.end(),
                                     [&](const GSAdapterInfo& a) { return a.name == adapter_name; });
        // A name that matches no adapter, such as one saved for a card since removed, leaves the
        // first adapter chosen.
        if (it != adapters.end()) chosen = &*it;
    }
    // An adapter reporting 8 still gets 12, and one reporting 40 gets 25, the end of the
    // multiplier table. The result is copied, not bound to a reference, because the bounds are
    // temporaries.
    const u32 clamped = std::clamp<u32>(chosen->max_upscale_multiplier, 12, kMaxUpscaleMultiplier);
    if (clamped > 12) {
        // Set whether or not the switch is on; otherwise the switch would be disabled while off
        // and could not be turned on. For an adapter reporting 16, largest is 12 with the switch
        // off and 16 with it on.
        limit.extended_enabled = true;
        if (extended_multipliers) limit.largest = clamped;
    }
    return limit;
}

u32 ExtraUpscaleMultiplier(std::string_view stored, u32 largest) {
    const std::optional<double> v = parse_number(stored);
    // Refuses fractions such as "2.5", along with infinities and NaN, which parse_number lets
    // through.
    if (!v || !std::isfinite(*v) || std::floor(*v) != *v) return 0;
    // With largest 12, "16.000000" gives 16, while "12" gives 0 because it is already in the list
    // and "26" gives 0 because the table ends at 25. Checking the range as a double also keeps the
    // conversion below defined, which it would not be for a negative or huge number.
    if (*v <= static_cast<double>(largest) || *v > static_cast<double>(kMaxUpscaleMultiplier)) return 0;
    return static_cast<u32>(*v);
}

// A null store draws nothing, and returns before the button list is begun so that begin and end
// stay paired.
void DrawGraphicsSettingsPage(SettingsInterface* bsi, bool show_advanced_settings) {
    if (!bsi) return;
    // Static so that the arrays are reused between draws; prepare resets the count each time.
    static ResolutionOptions resolutions;
    const GraphicsPageValues page = prepare(bsi, show_advanced_settings, resolutions);
    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
    draw_api_group(page);
    draw_display_group(page);
    draw_rendering_group(page, resolutions);
    DrawGraphicsFixesGroups(page);
    DrawGraphicsTextureAndPostGroups(page);
    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
