// The graphics page's last groups: texture replacement and dumping (hardware renderers), post-processing,
// filters, and the advanced options shown with the advanced settings.
#include "core/ImGui/settings/page_graphics.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include "common/EmuFolders.h"

#include <iterator>

namespace FullscreenUI {
namespace {

using namespace PageIcons;

// Draws the closing groups of the graphics page from the GraphicsPageValues snapshot passed in,
// which must be filled before the call. The entry point at the end picks the groups: texture rows
// need a hardware renderer, advanced rows need the advanced flag, and the other two are drawn in
// either case. Several groups first read a controlling setting and use it to enable or disable the
// rows that depend on it, while the rows themselves stay visible. Apart from the texture folder,
// the rows store their values in the one section named here.
constexpr const char* kGS = "VizIroz/GS";

// The position is the stored value, and entry 0 has to remain the "off" choice:
// draw_post_processing enables the sharpness row for any other value.
constexpr const char* kCASModes[] = {"None (Default)", "Sharpen Only (Internal Resolution)",
                                     "Sharpen and Resize (Display Resolution)"};
constexpr const char* kTVShaders[] = {"None (Default)", "Scanline Filter", "Diagonal Filter", "Triangular Filter",
                                      "Wave Filter",    "CRT Shadow Mask", "4x Supersampling", "Nx Supersampling"};
constexpr const char* kDownloadModes[] = {"Accurate (Recommended)", "Accurate Force Full (Can Reduce Readbacks)",
                                          "Disable Readbacks (Synchronize GS Thread)", "Unsynchronized (Non-Deterministic)",
                                          "Disabled (Ignore Transfers)"};
// Shared by two rows that both start at -1, so Automatic is stored as -1, Force Disabled as 0 and
// Force Enabled as 1. An entry added in front would shift the meaning for both.
constexpr const char* kForceChoices[] = {"Automatic (Default)", "Force Disabled", "Force Enabled"};
// The row's default is 1, which is LZMA and not the first entry.
constexpr const char* kDumpCompression[] = {"Uncompressed", "LZMA (xz)", "Zstandard (zst)"};
constexpr const char* kTexturePreloading[] = {"None", "Partial", "Full (Hash Cache)"};

// Shortens the switch rows of this file by fixing the section and wrapping the texts. Callers pass
// plain literals: help goes through PageText here and label through RowLabel, so neither should be
// wrapped beforehand. With enabled false the row is shown but cannot be changed.
void toggle(SettingsInterface* bsi, const char* icon, const char* label, const char* help, const char* key,
            bool default_value, bool enabled = true) {
    DrawToggleSetting(bsi, RowLabel(icon, label).c_str(), PageText(help), kGS, key, default_value, enabled);
}

void draw_texture_groups(const GraphicsPageValues& p) {
    SettingsInterface* bsi = p.bsi;
    // Both switches are read as effective values, not straight from bsi, and before any row is
    // drawn. The fallback false has to match the default given to the two toggles below; if they
    // differed, an unset switch could show one state while its dependent rows followed the other.
    const bool dumping = GetEffectiveBoolSetting(bsi, kGS, "DumpReplaceableTextures", false);
    const bool loading = GetEffectiveBoolSetting(bsi, kGS, "LoadTextureReplacements", false);
    ImGuiFullscreen::MenuHeading(PageText("Texture Replacement"), true);
    toggle(bsi, kImage, "Load Textures", "Loads replacement textures where available and user-provided.",
           "LoadTextureReplacements", false);
    // On by default but disabled until loading is on, so turning on replacements alone already
    // gives asynchronous loading.
    toggle(bsi, kImage, "Asynchronous Texture Loading",
           "Loads replacement textures on a worker thread, reducing microstutter when replacements are enabled.",
           "LoadTextureReplacementsAsync", true, loading);
    toggle(bsi, kImage, "Precache Textures",
           "Preloads all replacement textures to memory. Not necessary with asynchronous loading.",
           "PrecacheTextureReplacements", false, loading);
    // The folder is offered in the global settings only. It goes to the "Folders" section, unlike
    // the rows around it.
    if (!p.game)
        DrawFolderSetting(bsi, RowLabel(kFolder, "Search Directory").c_str(), "Folders", "Textures", EmuFolders::Textures);

    ImGuiFullscreen::MenuHeading(PageText("Texture Dumping"), true);
    toggle(bsi, kImage, "Dump Textures", "Dumps replaceable textures to disk. Will reduce performance.",
           "DumpReplaceableTextures", false);
    // This row and the next depend on dumping, not on loading: the two halves of the group can be
    // used independently.
    toggle(bsi, kImage, "Dump Mipmaps", "Includes mipmaps when dumping textures.", "DumpReplaceableMipmaps", false,
           dumping);
    toggle(bsi, kImage, "Dump FMV Textures", "Allows texture dumping when FMVs are active. You should not enable this.",
           "DumpTexturesWithFMVActive", false, dumping);
}

void draw_post_processing(const GraphicsPageValues& p) {
    SettingsInterface* bsi = p.bsi;
    // Modes 1 and 2 both count as sharpening. The fallback 0 matches the list row's default, so
    // with nothing stored the mode reads "None (Default)" and the sharpness row is disabled.
    const bool sharpening = EffectiveInt(bsi, kGS, "CASMode", 0) != 0;
    ImGuiFullscreen::MenuHeading(PageText("Post-Processing"), true);
    toggle(bsi, kMagic, "FXAA", "Enables FXAA post-processing shader.", "fxaa", false);
    DrawIntListSetting(bsi, RowLabel(kMagic, "Contrast Adaptive Sharpening").c_str(),
                       PageText("Enables Contrast Adaptive Sharpening."), kGS, "CASMode", 0, kCASModes,
                       std::size(kCASModes), true);
    // Runs from 0 to 100 in steps of 1, starting at 50. Its value is kept under its own key, so
    // switching the mode to None and back does not reset it.
    DrawIntStepperSetting(bsi, RowLabel(kMagic, "Sharpness").c_str(),
                          PageText("Determines the intensity the sharpening effect in CAS post-processing."), kGS,
                          "CASSharpness", 50, 0, 100, 1, PageText("%d%%"), sharpening);
}

void draw_filters(const GraphicsPageValues& p) {
    SettingsInterface* bsi = p.bsi;
    // Decides whether the four level rows below can be changed. The fallback must stay equal to
    // the default of the Shade Boost toggle.
    const bool boost = GetEffectiveBoolSetting(bsi, kGS, "ShadeBoost", false);
    ImGuiFullscreen::MenuHeading(PageText("Filters"), true);
    toggle(bsi, kSliders, "Shade Boost", "Enables brightness/contrast/gamma/saturation adjustment.", "ShadeBoost", false);
    struct Level {
        const char* label;
        const char* help;
        const char* key;
    };
    // The rows differ only in these three texts, so a further level needs just one more entry.
    // Static literals also keep the key pointers valid after this function returns, should a row
    // hold on to its key for a later edit.
    static constexpr Level levels[] = {
        {"Brightness", "Adjusts brightness. 50 is normal.", "ShadeBoost_Brightness"},
        {"Contrast", "Adjusts contrast. 50 is normal.", "ShadeBoost_Contrast"},
        {"Gamma", "Adjusts gamma. 50 is normal.", "ShadeBoost_Gamma"},
        {"Saturation", "Adjusts saturation. 50 is normal.", "ShadeBoost_Saturation"},
    };
    // Each level runs from 1 to 100 with 50 as default, the value the help texts call normal; 0
    // cannot be chosen.
    for (const Level& l : levels)
        DrawIntRangeSetting(bsi, RowLabel(kSliders, l.label).c_str(), PageText(l.help), kGS, l.key, 50, 1, 100, "%d",
                            boost);
    DrawIntListSetting(bsi, RowLabel(kTv, "TV Shader").c_str(),
                       PageText("Applies a shader which replicates the visual effects of different styles of television set."),
                       kGS, "TVShader", 0, kTVShaders, std::size(kTVShaders), true);
}

// Enabling here follows two different sources: p.renderer, the setting as chosen, and values
// derived from the adapter. Under Automatic p.renderer is -1, whatever API ends up being used.
void draw_advanced(const GraphicsPageValues& p) {
    SettingsInterface* bsi = p.bsi;
    ImGuiFullscreen::MenuHeading(PageText("Advanced"), true);
    toggle(bsi, kForward, "Skip Presenting Duplicate Frames",
           "Skips displaying frames that don't change in 25/30fps games. Can improve speed, but increase input lag/make "
           "frame pacing worse.",
           "SkipDuplicateFrames", true);
    toggle(bsi, kTv, "Disable Mailbox Presentation",
           "Forces the use of FIFO over Mailbox presentation, i.e. double buffering instead of triple buffering. Usually "
           "results in worse frame pacing.",
           "DisableMailboxPresentation", false);
    // Needs Direct3D 11 to be chosen by name. Under Automatic the row stays disabled even if the
    // preferred renderer is that one, because the test looks at the setting and not at
    // resolved_renderer.
    toggle(bsi, kTv, "Use Blit Swap Chain",
           "Uses a blit presentation model instead of flipping when using the Direct3D 11 graphics API. This usually "
           "results in slower performance, but may be required for some streaming applications, or to uncap framerates "
           "on some systems.",
           "UseBlitSwapChain", false, p.renderer == 3);
    // Enabled when the chosen adapter can go beyond 12x, whether or not this switch is on. Once it
    // is on, the next time the page values are prepared the resolution list grows up to the
    // adapter's limit.
    toggle(bsi, kExpand, "Extended Upscaling Multipliers",
           "Displays additional, very high upscaling multipliers dependent on GPU and driver capability.",
           "ExtendedUpscalingMultipliers", false, p.extended_multipliers_enabled);
    // Offered per game only, the reverse of the texture folder row, which is global only.
    if (p.game)
        DrawIntListSetting(bsi, RowLabel(kMicrochip, "Hardware Download Mode").c_str(),
                           PageText("Changes synchronization behavior for GS downloads."), kGS, "HWDownloadMode", 0,
                           kDownloadModes, std::size(kDownloadModes), true);
    // Unlike the blit row, this one accepts Automatic: it is enabled for -1 and for 14, the Vulkan
    // code, and disabled for any other choice. The -1 before the condition is the value of the
    // first list entry.
    DrawIntListSetting(bsi, RowLabel(kTv, "Allow Exclusive Fullscreen").c_str(),
                       PageText("Overrides the driver's heuristics for enabling exclusive fullscreen, or direct "
                                "flip/scanout."),
                       kGS, "ExclusiveFullscreenControl", -1, kForceChoices, std::size(kForceChoices), true, -1,
                       p.renderer == -1 || p.renderer == 14);
    DrawIntListSetting(bsi, RowLabel(kMicrochip, "Override Texture Barriers").c_str(),
                       PageText("Forces texture barrier functionality to the specified value."), kGS,
                       "OverrideTextureBarriers", -1, kForceChoices, std::size(kForceChoices), true, -1);
    DrawIntListSetting(bsi, RowLabel(kMicrochip, "GS Dump Compression").c_str(),
                       PageText("Sets the compression algorithm for GS dumps."), kGS, "GSDumpCompression", 1,
                       kDumpCompression, std::size(kDumpCompression), true);
    toggle(bsi, kMicrochip, "Disable Framebuffer Fetch",
           "Prevents the usage of framebuffer fetch when supported by host GPU.", "DisableFramebufferFetch", false);
    toggle(bsi, kMicrochip, "Disable Shader Cache", "Prevents the loading and saving of shaders/pipelines to disk.",
           "DisableShaderCache", false);
    toggle(bsi, kMicrochip, "Disable Vertex Shader Expand", "Falls back to the CPU for expanding sprites/lines.",
           "DisableVertexShaderExpand", false);
    toggle(bsi, kMicrochip, "ROV Barriers Vulkan",
           "Forces extra barriers when using ROV with Vulkan to fix graphical issues present in some games and hardware "
           "configurations.",
           "HWROVBarriersVK", false);
    toggle(bsi, kMicrochip, "Spin CPU During Readbacks",
           "Does useless work on the CPU during readbacks to prevent it from going into powersave modes. May improve "
           "performance during readbacks but with a significant increase in power usage.",
           "HWSpinCPUForReadbacks", false);
    toggle(bsi, kMicrochip, "Spin GPU During Readbacks",
           "Submits useless work to the GPU during readbacks to prevent it from going into powersave modes. May improve "
           "performance during readbacks but with a significant increase in power usage.",
           "HWSpinGPUForReadbacks", false);
    // Default 0 is "None", so textures are not preloaded unless the user asks for it.
    DrawIntListSetting(bsi, RowLabel(kImage, "Texture Preloading").c_str(),
                       PageText("Uploads full textures to the GPU on use, rather than only the utilized regions. Can "
                                "improve performance in some games."),
                       kGS, "texture_preloading", 0, kTexturePreloading, std::size(kTexturePreloading), true);
    // The value is a float with two decimals on display, so the default reads "59.94 Hz". It is
    // limited to 10 to 300, as is the PAL row, whose default is 50.
    DrawFloatRangeSetting(bsi, RowLabel(kClock, "NTSC Frame Rate").c_str(),
                          PageText("Determines what frame rate NTSC games run at."), kGS, "FrameRateNTSC", 59.94f, 10.0f,
                          300.0f, "%.2f Hz", 1.0f);
    DrawFloatRangeSetting(bsi, RowLabel(kClock, "PAL Frame Rate").c_str(),
                          PageText("Determines what frame rate PAL games run at."), kGS, "FrameRatePAL", 50.0f, 10.0f,
                          300.0f, "%.2f Hz", 1.0f);
}

} // namespace

// The call order is the order on screen. Skipping a group hides its rows but leaves the stored
// values as they are, so they return unchanged when a hardware renderer is chosen or the advanced
// settings are shown again.
void DrawGraphicsTextureAndPostGroups(const GraphicsPageValues& page) {
    if (page.hardware) draw_texture_groups(page);
    draw_post_processing(page);
    draw_filters(page);
    if (page.show_advanced) draw_advanced(page);
}

} // namespace FullscreenUI
