#pragma once

#include "common/Types.h"

// CPU decoders of the block-compressed texture formats BC1-BC3 (S3TC) and BC7 (BPTC). Texels are u32 with
// R in bits 0-7, G 8-15, B 16-23, A 24-31.

// The colour half of BC1/BC2: writes the 4x4 texels at image + y * pitch + x * 4, alpha from the array.
void DecodeBCColorBlock(const u8* block, u32 x, u32 y, u32 pitch, u8* image, const u8 alpha[16]);

void DecodeBC1Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image);
void DecodeBC2Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image);
void DecodeBC3Block(u32 x, u32 y, u32 pitch, const u8* block, u8* image);

// Writes 16 texels, rows of four, top row first; false (and 16 transparent black texels) for a block
// without a mode.
bool DecodeBC7Block(const u8* block, u32 texels[16]);
