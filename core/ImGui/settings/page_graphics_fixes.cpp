// The graphics page's "Hardware Fixes" and "Upscaling Fixes": a game's own fixes of the hardware renderers,
// shown only while a game's settings are edited with a hardware renderer in effect.
#include "core/ImGui/settings/page_graphics.h"

#include "core/ImGui/settings/page_rows.h"
#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"

#include <iterator>

namespace FullscreenUI {
namespace {

using namespace PageIcons;

// Draws two groups of rows that edit one game's renderer fixes in a single settings section.
// DrawGraphicsFixesGroups decides from the page values whether to draw at all, adds the master
// switch, and with that switch on hands the store to draw_hardware_fixes and then
// draw_upscaling_fixes. Those name the rows and pass them through list, toggle and spin, which
// fill in the section, the icon and the default. No state is kept here between frames: the store
// holds the settings, and the tables below give the option texts.
constexpr const char* kGS = "VizIroz/GS";

// A row gets no separate value table, so an option's position is the integer it stands for. Here
// the position is also the leading number, and the width is 64 times it: position 3 reads 192,
// position 10 reads 640.
constexpr const char* kSpriteRenderSizes[] = {"0 (Disabled)",        "1 (64 Max Width)",  "2 (128 Max Width)",
                                              "3 (192 Max Width)",   "4 (256 Max Width)", "5 (320 Max Width)",
                                              "6 (384 Max Width)",   "7 (448 Max Width)", "8 (512 Max Width)",
                                              "9 (576 Max Width)",   "10 (640 Max Width)"};
constexpr const char* kSpriteRenderLevels[] = {"Sprites Only", "Sprites/Triangles", "Blended Sprites/Triangles"};
constexpr const char* kSoftwareClut[] = {"0 (Disabled)", "1 (Normal)", "2 (Aggressive)"};
constexpr const char* kGpuTargetClut[] = {"Disabled (Default)", "Enabled (Exact Match)", "Enabled (Check Inside Target)"};
constexpr const char* kAutoFlush[] = {"Disabled (Default)", "Enabled (Sprites Only)", "Enabled (All Primitives)"};
constexpr const char* kTextureInsideRt[] = {"Disabled", "Inside Target", "Merge Targets"};
constexpr const char* kLimit24Bit[] = {"Disabled (Default)", "Prioritize Upper Bits", "Prioritize Lower Bits"};
// Six options, positions 0 to 5. Moving an entry would give a number already stored for a game
// another meaning.
constexpr const char* kHalfPixelOffset[] = {"Off (Default)",    "Normal (Vertex)", "Special (Texture)", "Special (Texture - Aggressive)",
                                            "Align to Native",  "Align to Native - with Texture Offset"};
constexpr const char* kNativeScaling[] = {"Off (Default)", "Normal", "Aggressive", "Normal (Maintain Upscale)",
                                          "Aggressive (Maintain Upscale)"};
constexpr const char* kRoundSprite[] = {"Off (Default)", "Half", "Full"};
// Automatic has to stay first, because list passes 0 as the default.
constexpr const char* kBilinearUpscale[] = {"Automatic (Default)", "Force Bilinear", "Force Nearest"};

// Draws a choice row for an integer key. The table arrives as a bare pointer, so its length is
// lost and count must come from std::size of the same table; too large a count would let the
// widget read past the end.
void list(SettingsInterface* bsi, const char* label, const char* help, const char* key, const char* const* options,
          size_t count) {
    DrawIntListSetting(bsi, RowLabel(kWrench, label).c_str(), PageText(help), kGS, key, 0, options, count, true);
}

// Passes false as the default, so a fix counts as off until it is switched on. For keys named
// Disable, on means that the feature is off.
void toggle(SettingsInterface* bsi, const char* label, const char* help, const char* key) {
    DrawToggleSetting(bsi, RowLabel(kWrench, label).c_str(), PageText(help), kGS, key, false);
}

// Passes 0 as the default and 1 as the step, so the range given must contain 0. The text format is
// %d, which fits the int value.
void spin(SettingsInterface* bsi, const char* label, const char* help, const char* key, int min, int max) {
    DrawIntStepperSetting(bsi, RowLabel(kWrench, label).c_str(), PageText(help), kGS, key, 0, min, max, 1, "%d");
}

// Does not check the master switch or the renderer itself; the caller has done so. The heading is
// the caller's too, since the switch sits between it and these rows.
void draw_hardware_fixes(SettingsInterface* bsi) {
    list(bsi, "CPU Sprite Render Size", "Uses software renderer to draw texture decompression-like sprites.",
         "UserHacks_CPUSpriteRenderBW", kSpriteRenderSizes, std::size(kSpriteRenderSizes));
    list(bsi, "CPU Sprite Render Level", "Determines filter level for CPU sprite render.",
         "UserHacks_CPUSpriteRenderLevel", kSpriteRenderLevels, std::size(kSpriteRenderLevels));
    list(bsi, "Software CLUT Render", "Uses software renderer to draw texture CLUT points/sprites.",
         "UserHacks_CPUCLUTRender", kSoftwareClut, std::size(kSoftwareClut));
    list(bsi, "GPU Target CLUT",
         "Try to detect when a game is drawing its own color palette and then renders it on the GPU with special handling.",
         "UserHacks_GPUTargetCLUTMode", kGpuTargetClut, std::size(kGpuTargetClut));
    // Start and end are two separate keys, each with a range of 0 to 5000. Neither row looks at
    // the other, so the pair is not ordered here.
    spin(bsi, "Skip Draw Range Start", "Object range to skip drawing.", "UserHacks_SkipDraw_Start", 0, 5000);
    spin(bsi, "Skip Draw Range End", "Object range to skip drawing.", "UserHacks_SkipDraw_End", 0, 5000);
    list(bsi, "Auto Flush", "Force a primitive flush when a framebuffer is also an input texture.",
         "UserHacks_AutoFlushLevel", kAutoFlush, std::size(kAutoFlush));
    toggle(bsi, "Framebuffer Conversion", "Convert 4-bit and 8-bit framebuffer on the CPU instead of the GPU.",
           "UserHacks_CPU_FB_Conversion");
    toggle(bsi, "Disable Depth Conversion", "Disable the support of depth buffers in the texture cache.",
           "UserHacks_DisableDepthSupport");
    toggle(bsi, "Disable Safe Features", "This option disables multiple safe features.", "UserHacks_Disable_Safe_Features");
    toggle(bsi, "Disable Render Fixes", "This option disables game-specific render fixes.", "UserHacks_DisableRenderFixes");
    // This key and paltex lack the UserHacks_ prefix but sit in the same section, and their rows
    // are hidden by the master switch like the rest.
    toggle(bsi, "Preload Frame Data", "Uploads GS data when rendering a new frame to reproduce some effects accurately.",
           "preload_frame_with_gs_data");
    toggle(bsi, "Disable Partial Source Invalidation",
           "Removes texture cache entries when there is any intersection, rather than only the intersected areas.",
           "UserHacks_DisablePartialInvalidation");
    list(bsi, "Texture Inside RT",
         "Allows the texture cache to reuse as an input texture the inner portion of a previous framebuffer.",
         "UserHacks_TextureInsideRt", kTextureInsideRt, std::size(kTextureInsideRt));
    toggle(bsi, "Read Targets When Closing",
           "Flushes all targets in the texture cache back to local memory when shutting down.", "UserHacks_ReadTCOnClose");
    toggle(bsi, "Estimate Texture Region",
           "Attempts to reduce the texture size when games do not set it themselves (e.g. games that draw their "
           "backgrounds in many small strips).",
           "UserHacks_EstimateTextureRegion");
    toggle(bsi, "GPU Palette Conversion",
           "When enabled GPU converts colormap-textures, otherwise the CPU will. It is a trade-off between GPU and CPU.",
           "paltex");
    toggle(bsi, "Draw Buffering",
           "Attempts to reduce draw calls in games which do heavy context switching for blending purposes.",
           "UserHacks_DrawBuffering");
    list(bsi, "Limit Depth to 24 Bits", "Truncate 32-bit depth values to 24 bits. Helps games struggling with Z-fighting.",
         "UserHacks_Limit24BitDepth", kLimit24Bit, std::size(kLimit24Bit));
}

// Adds its own heading, because it follows directly on the last hardware row.
void draw_upscaling_fixes(SettingsInterface* bsi) {
    ImGuiFullscreen::MenuHeading(PageText("Upscaling Fixes"), true);
    list(bsi, "Half Pixel Offset", "Adjusts vertices relative to upscaling.", "UserHacks_HalfPixelOffset",
         kHalfPixelOffset, std::size(kHalfPixelOffset));
    list(bsi, "Native Scaling", "Attempt to do rescaling at native resolution.", "UserHacks_native_scaling",
         kNativeScaling, std::size(kNativeScaling));
    list(bsi, "Round Sprite", "Adjusts sprite coordinates.", "UserHacks_round_sprite_offset", kRoundSprite,
         std::size(kRoundSprite));
    list(bsi, "Bilinear Dirty Upscale",
         "Can smooth out textures due to be bilinear filtered when upscaling. E.g. the glare of a bright light source.",
         "UserHacks_BilinearHack", kBilinearUpscale, std::size(kBilinearUpscale));
    spin(bsi, "Texture Offsets X", "Adjusts target texture offsets.", "UserHacks_TCOffsetX", -4096, 4096);
    spin(bsi, "Texture Offsets Y", "Adjusts target texture offsets.", "UserHacks_TCOffsetY", -4096, 4096);
    toggle(bsi, "Align Sprite", "Fixes issues with upscaling (vertical lines) in some games.", "UserHacks_align_sprite_X");
    toggle(bsi, "Merge Sprite", "Replaces multiple post-processing sprites with a larger single sprite.",
           "UserHacks_merge_pp_sprite");
    toggle(bsi, "Force Even Sprite Position",
           "Lowers the GS precision to avoid gaps between pixels when upscaling. Fixes the text of some games.",
           "UserHacks_ForceEvenSpritePosition");
    toggle(bsi, "Unscaled Palette Texture Draws", "Can fix some broken effects which rely on pixel perfect precision.",
           "UserHacks_NativePaletteDraw");
}

} // namespace

// Takes the store and the two conditions from the page values. The store pointer is passed on
// unchecked, so it must be valid whenever game and hardware are both set.
void DrawGraphicsFixesGroups(const GraphicsPageValues& page) {
    if (!page.game || !page.hardware) return;
    ImGuiFullscreen::MenuHeading(PageText("Hardware Fixes"), true);
    DrawToggleSetting(page.bsi, RowLabel(kWrench, "Manual Hardware Renderer Fixes").c_str(),
                      PageText("Disables automatic hardware fixes, allowing you to set fixes manually."), kGS, "UserHacks",
                      false);
    // Read after its row has written a flip of this frame.
    if (!GetEffectiveBoolSetting(page.bsi, kGS, "UserHacks", false)) return;
    // Reached with the master switch on. With it off these rows vanish but their keys are left in
    // the store, so the earlier choices are there when it is switched on again.
    draw_hardware_fixes(page.bsi);
    draw_upscaling_fixes(page.bsi);
}

} // namespace FullscreenUI
