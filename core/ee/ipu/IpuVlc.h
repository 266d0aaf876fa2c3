#pragma once
// The variable-length code tables of MPEG-2 and MPEG-1 as published, looked up by the leading bits of the
// next 32 bits of the input (the first bit as bit 31), and the scan and quantiser-scale tables. The lengths
// count the code only, never a sign bit, size bits or the bits of an escape that follow it.

#include "common/Types.h"

// One code: a value (or run), a second value (level) and the code's length; length 0 is no code.
struct IpuVlcEntry {
    s16 value;
    s8 level;
    u8 length;
};

// Runs that mark the end of a block and an escape in the coefficient tables.
inline constexpr s16 kIpuVlcEndOfBlock = 64, kIpuVlcEscape = 65;
// The 11-bit codes of the address increment table that are no increment.
inline constexpr u32 kIpuMbStuffing = 0x00F, kIpuMbEscape = 0x008;

enum class IpuVlcTable : u8 {
    AddressIncrement, // value: increment
    IntraI,           // value: macroblock mode flags
    PredictiveP,
    BidirectionalB,
    CodedBlockPattern, // value: the pattern, block 0 in bit 5
    MotionCode,        // value: motion code 0-16 (the sign bit follows non-zero codes)
    DcLuminance,       // value: size in bits
    DcChrominance,
    CoefficientsB14,      // value: run, level: level (the sign bit follows)
    CoefficientsB14First, // the same for the first coefficient of a non-intra block
    CoefficientsB15,
    Count
};

IpuVlcEntry IpuVlcLookup(IpuVlcTable table, u32 next_bits);
// True when every table was built as a prefix code without overlaps.
bool IpuVlcTablesSound();

// scan[alternate][i]: the storage position (8 p(v) + p(u), p = 0, 4, 1, 5, 2, 6, 3, 7) of scan index i.
extern const u8 (&kIpuScan)[2][64];
// The quantiser scale of a 5-bit code with the non-linear scale type.
extern const u8 kIpuNonLinearScale[32];
