#pragma once
// What the device's blend unit can do of each GS blend equation (A - B) * C + D, with the flags that say
// how the renderer completes, splits or replaces it.

#include "common/Types.h"

namespace hw_blend {

// Device blend factors and operations, as the draw record codes them.
enum Factor : u8 {
    kCs = 0,
    kInvCs = 1,
    kCd = 2,
    kInvCd = 3,
    kCs1 = 4,
    kInvCs1 = 5,
    kAs = 6,
    kInvAs = 7,
    kAd = 8,
    kInvAd = 9,
    kAs1 = 10,
    kInvAs1 = 11,
    kCf = 12,
    kInvCf = 13,
    kOne = 14,
    kZero = 15
};
enum Op : u8 { kAdd = 0, kSub = 1, kRevSub = 2 };

// Row flags.
enum Flag : u16 {
    kNoColour = 0x0001,       // the result is Cd
    kNeedsOneSource = 0x0002, // completed by the shader giving 1 (or, with a second pass, a half)
    kNeedsAlphaSource = 0x0004,
    kNeedsDoubleSource = 0x0008,
    kPassCdFactor = 0x0010, // second-pass variants
    kPassDoubleAd = 0x0020,
    kPassHalfCs = 0x0040,
    kPassHalfOneMinusAd = 0x0080,
    kPassAddCsAd = 0x0100,
    kPassSubCsAd = 0x0200,
    kMixSource = 0x0400,     // the shader scales the source, the device does the rest
    kMixOverflow = 0x0800,   // the shader forms A * C + D, the device subtracts B * C
    kMixInverse = 0x1000,    // the shader forms Cs * (1 - C), the device adds Cd * C
    kAccumulate = 0x2000,    // adds or subtracts into Cd: can pass 255 or 0
    kNoDestination = 0x4000, // the shader alone gives the result
    kPreferShader = 0x8000,  // to the shader whenever it is affordable; the target alpha is never rescaled
};
constexpr u16 kPassFlags = 0x03F8;

struct Row {
    u16 flags;
    u8 op, src, dst;
};

// Indexed by A * 27 + B * 9 + C * 3 + D with A, B, D in {0 Cs, 1 Cd, 2 zero} and C in {0 As, 1 Ad, 2 FIX}.
const Row& row(u32 a, u32 b, u32 c, u32 d);

} // namespace hw_blend
