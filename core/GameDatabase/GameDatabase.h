#pragma once
// The game database: per-serial records read once from the resources folder's "game_database.yaml" (names,
// rounding and clamping, game fixes, speed hacks, GS hardware fixes, card filters, patches by CRC and dynamic
// patches), and the application of a record's fixes to the core configuration.

#include "core/GameDatabase/DynamicPatch.h"

#include "common/Config.h"
#include "common/Types.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace GameDatabase {

enum class GameFixId : u32 { Count = 18 };
enum class SpeedHackId : u32 { VuFlag = 0, InstantVU1, VU1Thread, EECycleRate, Count };
enum class GsHardwareFixId : u32 {
    AutoFlush = 0, CPUFramebufferConversion, ReadTCOnClose, DisableDepthSupport, PreloadFrameData,
    DisablePartialInvalidation, TextureInsideRT, Limit24BitDepth, AlignSprite, MergeSprite, Mipmap,
    AccurateAlphaTest, ForceEvenSpritePosition, BilinearUpscale, NativePaletteDraw, EstimateTextureRegion,
    DrawBuffering, PCRTCOffsets, PCRTCOverscan, TrilinearFiltering, SkipDrawStart, SkipDrawEnd, HalfPixelOffset,
    RoundSprite, NativeScaling, TexturePreloading, Deinterlace, CPUSpriteRenderBW, CPUSpriteRenderLevel,
    CPUCLUTRender, GPUTargetCLUT, GPUPaletteConversion, MinimumBlendingLevel, MaximumBlendingLevel,
    RecommendedBlendingLevel, RecommendedAccurateAlphaTest, RecommendedHWAA1, GetSkipCount, BeforeDraw,
    MoveHandler, Count
};

inline constexpr u8 kRoundModeUnset = 4;
inline constexpr s32 kClampModeUnset = -1;

const char* GameFixName(u32 id);
const char* SpeedHackName(u32 id);
const char* GsHardwareFixName(u32 id);
const char* RoundModeName(u32 mode);

// FNV-1a 64-bit, the maps' hash.
struct Fnv1a {
    size_t operator()(std::string_view s) const;
    size_t operator()(u32 crc) const;
};

struct GameRecord {
    std::string name;
    std::string name_sort;
    std::string name_en;
    std::string region;
    s32 compat = 0;
    u8 ee_round_mode = kRoundModeUnset;
    u8 ee_div_round_mode = kRoundModeUnset;
    u8 vu0_round_mode = kRoundModeUnset;
    u8 vu1_round_mode = kRoundModeUnset;
    s32 ee_clamp_mode = kClampModeUnset;
    s32 vu0_clamp_mode = kClampModeUnset;
    s32 vu1_clamp_mode = kClampModeUnset;
    std::vector<u32> game_fixes;
    std::vector<std::pair<u32, s32>> speed_hacks;
    std::vector<std::pair<u32, s32>> gs_hw_fixes;
    std::vector<std::string> memcard_filters;
    std::unordered_map<u32, std::string, Fnv1a> patches;
    std::vector<Patch::DynamicPatch> dyna_patches;

    // The text for a CRC, else the "default" text; null for CRC 0 and when neither exists.
    const std::string* FindPatch(u32 crc) const;
    std::string MemcardFilterString() const;
    void ApplyCoreFixes(ZamrixConfig& config, bool enabled) const;
    void ApplyGsHardwareFixes(ZamrixConfig::GSOptions& gs) const;
    // Whether the option already holds what the fix would set.
    static bool GsFixMatchesSettings(u32 id, s32 value, const ZamrixConfig::GSOptions& gs);
};

// The record of a serial in any letter case, or null; the first call loads the database.
const GameRecord* LookupSerial(std::string_view serial);
// The number of records loaded.
size_t RecordCount();

// Loads a database text into a fresh map, with the same messages as the file's load; for the loader itself
// and for tests that bring their own text.
using RecordMap = std::unordered_map<std::string, GameRecord, Fnv1a>;
RecordMap ParseDatabase(std::string_view text, std::string_view path);

} // namespace GameDatabase
