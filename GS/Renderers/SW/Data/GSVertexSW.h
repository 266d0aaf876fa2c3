#pragma once
// The software renderer's 64-byte vertex; the same layout carries gradients, span records and edge records.

#include "common/Types.h"

#include <bit>
#include <cstring>

struct alignas(32) GSVertexSW {
    // Position. Sprites keep z as a float here and their fog in the upper half of the double.
    float x = 0.0f, y = 0.0f;
    double z = 0.0;
    // Span scratch: pixel count, left pixel x, row y of a span record.
    s32 count = 0, left = 0, top = 0, reserved = 0;
    // Texture quad s, t, q, fog (sprites: the clamped depth as u32 in lane 3).
    float t[4] = {};
    // Colour quad r, g, b, a, times 128.
    float c[4] = {};

    // Edge records carry their coverage in place of x.
    u32 coverage() const { return std::bit_cast<u32>(x); }
    void set_coverage(u32 v) { x = std::bit_cast<float>(v); }

    // The sprite layout of the position quad: z as a float, fog beside it.
    float sprite_pz() const { return word_as_float(8); }
    float sprite_fog() const { return word_as_float(12); }
    void set_sprite_position(float pz, float fog) {
        std::memcpy(reinterpret_cast<u8*>(this) + 8, &pz, 4);
        std::memcpy(reinterpret_cast<u8*>(this) + 12, &fog, 4);
    }
    u32 sprite_depth() const { return std::bit_cast<u32>(t[3]); }
    void set_sprite_depth(u32 z) { t[3] = std::bit_cast<float>(z); }

private:
    float word_as_float(int offset) const {
        float v;
        std::memcpy(&v, reinterpret_cast<const u8*>(this) + offset, 4);
        return v;
    }
};
static_assert(sizeof(GSVertexSW) == 64);
