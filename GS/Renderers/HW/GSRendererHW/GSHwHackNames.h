/*
 * Turns a render fix's name into its position in one of three tables, one for each point where the
 * renderer calls a hook. GSHwHacks.cpp sizes its function tables from these and lists the
 * functions in the same order, so a name added, removed or moved here needs the same change there.
 */
#pragma once
// The names of the renderer's per-game hooks, in table order: the game database stores a hook as its index.

#include <array>
#include <string_view>

namespace GSHwHack {

// New names belong at the end: one put in the middle shifts the index of every later name, and a
// stored number would then pick another hook.
inline constexpr std::array<std::string_view, 21> kSkipCountHooks = {
    "GSC_PageChannelShuffle",    "GSC_SkipAfterT8Pass",      "GSC_SkipT8HOverlay",     "GSC_CPUDrawLowFrames",
    "GSC_CPUDrawNarrowUnfiltered", "GSC_CollapseToOneSprite", "GSC_AlphaFromFrameShuffle",
    "GSC_SkipListedPostPasses",  "GSC_SkipMaskedBaseReads",  "GSC_NarrowRegionClampU", "GSC_CPUDrawPalettedStrips",
    "GSC_WidenStripSprites",     "GSC_SkipAfterZ16SCopy",    "GSC_PaletteChannelSplit", "GSC_ShiftZ24FrameHalf",
    "GSC_ClearDepthAtFrame",     "GSC_WidenAlphaTestedCopy", "GSC_AlignUpscaledSprites",
    "GSC_DepthToAlphaViaPalette", "GSC_HalfSizeBlurSequence", "GSC_SkipZ24CopiesUpscaled"};

inline constexpr std::array<std::string_view, 6> kBeforeDrawHooks = {
    "OI_PointListPalette",  "OI_CPUDrawTinySprites",   "OI_ClearFixedTargets",
    "OI_Copy16BitTexture",  "OI_ClearDepthOnSprite",   "OI_PointListThenCPUSprites"};

inline constexpr std::array<std::string_view, 2> kMoveHandlerHooks = {"MV_CopyColourToDepth",
                                                                      "MV_DepthToColourViaPalette"};

// The index of an exact, case-sensitive name in its table, or -1.
template <size_t N>
constexpr int FindHook(const std::array<std::string_view, N>& table, std::string_view name) {
    for (size_t i = 0; i < N; i++) {
        if (table[i] == name) return static_cast<int>(i);
    }
    // No match gives -1, the number pick() takes as no fix.
    return -1;
}

inline int FindSkipCountHook(std::string_view name) { return FindHook(kSkipCountHooks, name); }
inline int FindBeforeDrawHook(std::string_view name) { return FindHook(kBeforeDrawHooks, name); }
inline int FindMoveHandlerHook(std::string_view name) { return FindHook(kMoveHandlerHooks, name); }

} // namespace GSHwHack
