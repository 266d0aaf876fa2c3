#pragma once
// The identity of a replaceable texture (the hash cache key's hashes, region and format) and the file
// names a texture pack and the dumps folder give it.

#include "GS/Renderers/HW/GSTextureCache/GSTextureCache.h"
#include "common/Types.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct TextureName {
    u64 TEX0Hash = 0;
    u64 CLUTHash = 0;
    u32 region_width = 0;
    u32 region_height = 0;
    u32 format_bits = 0;
    u32 mip_level = 0;

    bool operator==(const TextureName&) const = default;

    // PSM, TW and TH as format_bits keeps them.
    u32 Psm() const { return format_bits & 0x3F; }
    u32 Tw() const { return (format_bits >> 6) & 0xF; }
    u32 Th() const { return (format_bits >> 10) & 0xF; }
    bool HasPalette() const;
    bool HasRegion() const { return region_width != 0 || region_height != 0; }
};
static_assert(sizeof(TextureName) == 32);

struct TextureNameHash {
    size_t operator()(const TextureName& n) const;
};

// The name of a hash-cache key at a mip level.
TextureName TextureNameFromKey(const GSTextureCache::HashCacheKey& key, u32 mip_level = 0);
// The key a replacement of that name takes in the hash cache.
GSTextureCache::HashCacheKey HashCacheKeyFromTextureName(const TextureName& name);

// The name a pack file's name stands for, or none when it fits no form of the grammar (the extension is
// not looked at, only that a '.' follows the format bits).
std::optional<TextureName> ParseReplacementFileName(std::string_view file_name);
// The file name a dump of that name is written under.
std::string DumpFileName(const TextureName& name);
