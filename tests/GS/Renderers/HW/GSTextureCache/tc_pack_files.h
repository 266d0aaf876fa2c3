#pragma once
// Texture-pack files for the tests: PNGs written through libpng in any colour type, depth and interlacing,
// and DDS files from a small writer (uncompressed layouts, DXT1, DXT5, mip levels, chosen header fields).

#include "common/Types.h"

#include <string>
#include <vector>

namespace tc_pack {

// RGBA8 texels turned into the file's colour type (2 RGB, 6 RGBA, 0 grey, 4 grey+alpha, 3 palette) at the
// depth (8 or 16; palette 8); grey takes the red channel. False when libpng fails.
bool write_png(const std::string& path, u32 width, u32 height, const std::vector<u32>& rgba, int colour_type,
               int depth = 8, bool interlaced = false);

struct Dds {
    u32 width = 0, height = 0;
    u32 flags = 0x1007;          // caps, height, width, pixel format
    u32 pitch_or_linear = 0;
    u32 mip_count = 0;
    u32 pf_flags = 0x41, fourcc = 0, bits = 32;
    u32 masks[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
    std::vector<u8> data;        // every level, as stored
};
bool write_dds(const std::string& path, const Dds& dds);

// One BC1 block of a single colour (RGB565, opaque) and one BC3 block of a single colour and alpha.
std::vector<u8> bc1_block(u16 rgb565);
std::vector<u8> bc3_block(u16 rgb565, u8 alpha);

} // namespace tc_pack
