// Texture names: the pack-file grammar read with the C library's scanf rules, as pack authors' tools write it.
#include "GS/Renderers/HW/GSTextureCache/GSTextureName.h"

#include "GS/GSLocalMemory/GSLocalMemory.h"

#include <cstdio>
#include <cstring>

namespace {

// A 64-bit finaliser: every input bit reaches every output bit in a few multiplies.
u64 mix64(u64 x) {
    // A multiply carries changes only towards higher bits, so each shift first folds the high half
    // into the low half for the next multiply to spread. Zero stays zero.
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    x *= 0xd6e8feb86659fd93ull;
    x ^= x >> 32;
    return x;
}

// The mask keeps the table index within 0 to 63 whatever bits the caller leaves above the format.
bool psm_has_palette(u32 psm) {
    return GSLocalMemory::m_psm[psm & 0x3F].paletteSize != 0;
}

// The old region form keeps the u and v ranges as four signed 16-bit values.
u32 old_region_extent(u64 r, int shift) {
    // Shift 0 picks the u range and shift 32 the v range. The casts to s16 keep the sign:
    // 0x0038FFF8 gives lo = -8 and hi = 56, an extent of 64.
    const s16 lo = static_cast<s16>(r >> shift), hi = static_cast<s16>(r >> (shift + 16));
    return static_cast<u32>(static_cast<s32>(hi) - static_cast<s32>(lo));
}

} // namespace

bool TextureName::HasPalette() const {
    return psm_has_palette(Psm());
}

size_t TextureNameHash::operator()(const TextureName& n) const {
    // The two content hashes are digests already; each field gets its own odd multiplier so that swapped
    // fields differ, and one finaliser spreads the sum. Asked at every look-up a pack may answer.
    const u64 small = (u64{n.region_width} | u64{n.region_height} << 32) * 0x9e3779b97f4a7c15ull ^
                      (u64{n.format_bits} | u64{n.mip_level} << 32) * 0xc2b2ae3d27d4eb4full;
    // The palette hash is multiplied before the XOR so that it cannot simply cancel an equal
    // TEX0Hash. All six fields that operator== compares take part.
    return static_cast<size_t>(mix64(n.TEX0Hash ^ (n.CLUTHash * 0x165667b19e3779f9ull) ^ small));
}

TextureName TextureNameFromKey(const GSTextureCache::HashCacheKey& key, u32 mip_level) {
    TextureName n;
    n.TEX0Hash = key.TEX0Hash;
    const u32 psm = static_cast<u32>(key.TEX0 >> 20) & 0x3F;
    // Without a palette the hash is forced to 0, the value the parser gives names that carry no
    // palette hash, so both sides compare equal.
    n.CLUTHash = psm_has_palette(psm) ? key.CLUTHash : 0;
    n.region_width = static_cast<u32>(key.region_width);
    n.region_height = static_cast<u32>(key.region_height);
    // Bits 0-5 hold PSM, 6-9 TW, 10-13 TH, 15-22 the low TEXA byte, 23 TEXA bit 15 and 24-31 TEXA
    // bits 32-39. Bit 14 stays clear. PSM 0x13, TW 8 and TH 7 with a zero TEXA give 0x1E13.
    n.format_bits = psm | (static_cast<u32>((key.TEX0 >> 26) & 0xF) << 6) |
                    (static_cast<u32>((key.TEX0 >> 30) & 0xF) << 10) | (static_cast<u32>(key.TEXA & 0xFF) << 15) |
                    (static_cast<u32>((key.TEXA >> 15) & 1) << 23) | (static_cast<u32>((key.TEXA >> 32) & 0xFF) << 24);
    n.mip_level = mip_level;
    return n;
}

// Undoes the packing of TextureNameFromKey, except that the mip level has no place in the key and
// is dropped.
GSTextureCache::HashCacheKey HashCacheKeyFromTextureName(const TextureName& name) {
    GSTextureCache::HashCacheKey key;
    const u32 psm = name.Psm();
    const GSLocalMemory::psm_t& e = GSLocalMemory::m_psm[psm];
    key.TEX0Hash = name.TEX0Hash;
    key.CLUTHash = e.paletteSize != 0 ? name.CLUTHash : 0;
    // PSM and TW are neighbours in both layouts, so one ten-bit mask moves them together to bit
    // 20. TH follows at bit 30.
    key.TEX0 = u64{name.format_bits & 0x3FF} << 20 | u64{(name.format_bits >> 10) & 0xF} << 30;
    if (e.paletteSize == 0 && e.formatClass != 0)
        key.TEXA = u64{(name.format_bits >> 15) & 0xFF} | u64{(name.format_bits >> 23) & 1} << 15 |
                   u64{(name.format_bits >> 24) & 0xFF} << 32;
    key.region_width = name.region_width;
    key.region_height = name.region_height;
    return key;
}

std::optional<TextureName> ParseReplacementFileName(std::string_view file_name) {
    // sscanf needs a terminated string, which a string_view does not promise, hence the copy.
    const std::string s(file_name);
    const char* c = s.c_str();
    unsigned long long tex0 = 0, clut = 0, region = 0;
    unsigned rw = 0, rh = 0, bits = 0;
    char next = 0;
    TextureName n;
    // The conversion count alone does not settle a form. The last one reads "1a-2b-00001e13.png"
    // as bits 0x2b with three conversions, and only the '-' in next rejects it. A "-mip1" suffix
    // fails every form the same way.
    if (std::sscanf(c, "%llx-%llx-r%ux%u-%08x%c", &tex0, &clut, &rw, &rh, &bits, &next) == 6 && next == '.') {
        n = {tex0, clut, rw, rh, bits, 0};
    } else if (std::sscanf(c, "%llx-r%ux%u-%08x%c", &tex0, &rw, &rh, &bits, &next) == 5 && next == '.') {
        // A failed attempt may have left values behind, so each branch uses only what its own
        // format filled and writes literal zeros for the rest.
        n = {tex0, 0, rw, rh, bits, 0};
    } else if (std::sscanf(c, "%llx-%llx-r%llx-%08x%c", &tex0, &clut, &region, &bits, &next) == 5 && next == '.') {
        n = {tex0, clut, old_region_extent(region, 0), old_region_extent(region, 32), bits, 0};
    } else if (std::sscanf(c, "%llx-r%llx-%08x%c", &tex0, &region, &bits, &next) == 4 && next == '.') {
        n = {tex0, 0, old_region_extent(region, 0), old_region_extent(region, 32), bits, 0};
    } else if (std::sscanf(c, "%llx-%llx-%08x%c", &tex0, &clut, &bits, &next) == 4 && next == '.') {
        n = {tex0, clut, 0, 0, bits, 0};
    } else if (std::sscanf(c, "%llx-%08x%c", &tex0, &bits, &next) == 3 && next == '.') {
        n = {tex0, 0, 0, 0, bits, 0};
    } else {
        return std::nullopt;
    }
    // Bit 14 is never part of a texture's format.
    n.format_bits &= ~(1u << 14);
    return n;
}

// Picks among the four current forms the parser reads, leaving out a palette hash or region the
// texture lacks. With no palette or region, hash 0x1a and bits 0x1dc0 give "1a-00001dc0.png", and
// level 2 gives "1a-00001dc0-mip2.png".
std::string DumpFileName(const TextureName& n) {
    char buf[128];
    const unsigned long long tex0 = n.TEX0Hash, clut = n.CLUTHash;
    int len;
    if (n.HasPalette() && n.HasRegion())
        len = std::snprintf(buf, sizeof buf, "%llx-%llx-r%ux%u-%08x", tex0, clut, n.region_width, n.region_height,
                            n.format_bits);
    else if (n.HasRegion())
        len = std::snprintf(buf, sizeof buf, "%llx-r%ux%u-%08x", tex0, n.region_width, n.region_height, n.format_bits);
    else if (n.HasPalette())
        len = std::snprintf(buf, sizeof buf, "%llx-%llx-%08x", tex0, clut, n.format_bits);
    else
        len = std::snprintf(buf, sizeof buf, "%llx-%08x", tex0, n.format_bits);
    // The longest form takes 65 characters, so the buffer is never cut short and len is the true
    // length.
    std::string name(buf, static_cast<size_t>(len));
    if (n.mip_level != 0) name += "-mip" + std::to_string(n.mip_level);
    return name + ".png";
}
