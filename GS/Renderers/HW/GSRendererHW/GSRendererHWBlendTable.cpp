// The device's share of each GS blend equation: 81 rows of flags, operation and factors.
#include "GS/Renderers/HW/GSRendererHW/GSRendererHWBlendTable.h"

namespace hw_blend {

namespace {

// Source alpha is given as the shader's second output (Cs1), which carries values up to 2.0.
constexpr Row kRows[81] = {
    {0x4000, kAdd, kOne, kZero},    //  0 (Cs - Cs) * As + Cs
    {0x0001, kAdd, kZero, kOne},    //  1 (Cs - Cs) * As + Cd
    {0x4000, kAdd, kZero, kZero},   //  2 (Cs - Cs) * As + 0
    {0x4000, kAdd, kOne, kZero},    //  3 (Cs - Cs) * Ad + Cs
    {0x0001, kAdd, kZero, kOne},    //  4 (Cs - Cs) * Ad + Cd
    {0x4000, kAdd, kZero, kZero},   //  5 (Cs - Cs) * Ad + 0
    {0x4000, kAdd, kOne, kZero},    //  6 (Cs - Cs) * F + Cs
    {0x0001, kAdd, kZero, kOne},    //  7 (Cs - Cs) * F + Cd
    {0x4000, kAdd, kZero, kZero},   //  8 (Cs - Cs) * F + 0
    {0x8800, kSub, kOne, kCs1},     //  9 (Cs - Cd) * As + Cs
    {0x0400, kAdd, kCs1, kInvCs1},  // 10 (Cs - Cd) * As + Cd
    {0x0400, kSub, kCs1, kCs1},     // 11 (Cs - Cd) * As + 0
    {0x8000, kSub, kOne, kAd},      // 12 (Cs - Cd) * Ad + Cs
    {0x0000, kAdd, kAd, kInvAd},    // 13 (Cs - Cd) * Ad + Cd
    {0x0020, kSub, kAd, kAd},       // 14 (Cs - Cd) * Ad + 0
    {0x8800, kSub, kOne, kCf},      // 15 (Cs - Cd) * F + Cs
    {0x0400, kAdd, kCf, kInvCf},    // 16 (Cs - Cd) * F + Cd
    {0x0400, kSub, kCf, kCf},       // 17 (Cs - Cd) * F + 0
    {0x4000, kAdd, kOne, kZero},    // 18 (Cs - 0) * As + Cs
    {0x2000, kAdd, kCs1, kOne},     // 19 (Cs - 0) * As + Cd
    {0x4000, kAdd, kCs1, kZero},    // 20 (Cs - 0) * As + 0
    {0x8100, kAdd, kOne, kZero},    // 21 (Cs - 0) * Ad + Cs
    {0x0008, kAdd, kAd, kOne},      // 22 (Cs - 0) * Ad + Cd
    {0x0008, kAdd, kAd, kZero},     // 23 (Cs - 0) * Ad + 0
    {0x4000, kAdd, kOne, kZero},    // 24 (Cs - 0) * F + Cs
    {0x2000, kAdd, kCf, kOne},      // 25 (Cs - 0) * F + Cd
    {0x4000, kAdd, kCf, kZero},     // 26 (Cs - 0) * F + 0
    {0x1000, kAdd, kInvCs1, kCs1},  // 27 (Cd - Cs) * As + Cs
    {0x8400, kRevSub, kCs1, kOne},  // 28 (Cd - Cs) * As + Cd
    {0x0400, kRevSub, kCs1, kCs1},  // 29 (Cd - Cs) * As + 0
    {0x0000, kAdd, kInvAd, kAd},    // 30 (Cd - Cs) * Ad + Cs
    {0x8000, kRevSub, kAd, kOne},   // 31 (Cd - Cs) * Ad + Cd
    {0x0020, kRevSub, kAd, kAd},    // 32 (Cd - Cs) * Ad + 0
    {0x1000, kAdd, kInvCf, kCf},    // 33 (Cd - Cs) * F + Cs
    {0x8400, kRevSub, kCf, kOne},   // 34 (Cd - Cs) * F + Cd
    {0x0400, kRevSub, kCf, kCf},    // 35 (Cd - Cs) * F + 0
    {0x4000, kAdd, kOne, kZero},    // 36 (Cd - Cd) * As + Cs
    {0x0001, kAdd, kZero, kOne},    // 37 (Cd - Cd) * As + Cd
    {0x4000, kAdd, kZero, kZero},   // 38 (Cd - Cd) * As + 0
    {0x4000, kAdd, kOne, kZero},    // 39 (Cd - Cd) * Ad + Cs
    {0x0001, kAdd, kZero, kOne},    // 40 (Cd - Cd) * Ad + Cd
    {0x4000, kAdd, kZero, kZero},   // 41 (Cd - Cd) * Ad + 0
    {0x4000, kAdd, kOne, kZero},    // 42 (Cd - Cd) * F + Cs
    {0x0001, kAdd, kZero, kOne},    // 43 (Cd - Cd) * F + Cd
    {0x4000, kAdd, kZero, kZero},   // 44 (Cd - Cd) * F + 0
    {0x0010, kAdd, kOne, kCs1},     // 45 (Cd - 0) * As + Cs
    {0x0002, kAdd, kCd, kCs1},      // 46 (Cd - 0) * As + Cd
    {0x0004, kAdd, kCd, kCs1},      // 47 (Cd - 0) * As + 0
    {0x0040, kAdd, kOne, kAd},      // 48 (Cd - 0) * Ad + Cs
    {0x0002, kAdd, kCd, kAd},       // 49 (Cd - 0) * Ad + Cd
    {0x0020, kAdd, kZero, kAd},     // 50 (Cd - 0) * Ad + 0
    {0x0010, kAdd, kOne, kCf},      // 51 (Cd - 0) * F + Cs
    {0x0002, kAdd, kCd, kCf},       // 52 (Cd - 0) * F + Cd
    {0x0004, kAdd, kCd, kCf},       // 53 (Cd - 0) * F + 0
    {0x4000, kAdd, kInvCs1, kZero}, // 54 (0 - Cs) * As + Cs
    {0x2000, kRevSub, kCs1, kOne},  // 55 (0 - Cs) * As + Cd
    {0x4000, kRevSub, kCs1, kZero}, // 56 (0 - Cs) * As + 0
    {0x0200, kAdd, kInvAd, kZero},  // 57 (0 - Cs) * Ad + Cs
    {0x0008, kRevSub, kAd, kOne},   // 58 (0 - Cs) * Ad + Cd
    {0x0000, kRevSub, kAd, kZero},  // 59 (0 - Cs) * Ad + 0
    {0x4000, kAdd, kInvCf, kZero},  // 60 (0 - Cs) * F + Cs
    {0x2000, kRevSub, kCf, kOne},   // 61 (0 - Cs) * F + Cd
    {0x4000, kRevSub, kCf, kZero},  // 62 (0 - Cs) * F + 0
    {0x0010, kSub, kOne, kCs1},     // 63 (0 - Cd) * As + Cs
    {0x0000, kAdd, kZero, kInvCs1}, // 64 (0 - Cd) * As + Cd
    {0x0000, kSub, kZero, kCs1},    // 65 (0 - Cd) * As + 0
    {0x0040, kSub, kOne, kAd},      // 66 (0 - Cd) * Ad + Cs
    {0x0080, kAdd, kZero, kInvAd},  // 67 (0 - Cd) * Ad + Cd
    {0x0000, kSub, kZero, kAd},     // 68 (0 - Cd) * Ad + 0
    {0x0010, kSub, kOne, kCf},      // 69 (0 - Cd) * F + Cs
    {0x0000, kAdd, kZero, kInvCf},  // 70 (0 - Cd) * F + Cd
    {0x0000, kSub, kZero, kCf},     // 71 (0 - Cd) * F + 0
    {0x4000, kAdd, kOne, kZero},    // 72 (0 - 0) * As + Cs
    {0x0001, kAdd, kZero, kOne},    // 73 (0 - 0) * As + Cd
    {0x4000, kAdd, kZero, kZero},   // 74 (0 - 0) * As + 0
    {0x4000, kAdd, kOne, kZero},    // 75 (0 - 0) * Ad + Cs
    {0x0001, kAdd, kZero, kOne},    // 76 (0 - 0) * Ad + Cd
    {0x4000, kAdd, kZero, kZero},   // 77 (0 - 0) * Ad + 0
    {0x4000, kAdd, kOne, kZero},    // 78 (0 - 0) * F + Cs
    {0x0001, kAdd, kZero, kOne},    // 79 (0 - 0) * F + Cd
    {0x4000, kAdd, kZero, kZero},   // 80 (0 - 0) * F + 0
};

} // namespace

const Row& row(u32 a, u32 b, u32 c, u32 d) {
    return kRows[(a % 3) * 27 + (b % 3) * 9 + (c % 3) * 3 + d % 3];
}

} // namespace hw_blend
