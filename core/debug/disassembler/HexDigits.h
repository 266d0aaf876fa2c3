#pragma once
// Eight hexadecimal digits of a 32-bit number, most significant first, computed in one 64-bit register:
// listings print an address or a word on every line.

#include "common/Types.h"

#include <cstring>

inline void HexDigits8(char* out, u32 value, bool upper) {
    // One nibble a byte, the highest nibble in the lowest byte after the swap.
    u64 n = value;
    n = ((n & 0xFFFF0000ull) << 16) | (n & 0x0000FFFFull);
    n = ((n & 0x0000FF000000FF00ull) << 8) | (n & 0x000000FF000000FFull);
    n = ((n & 0x00F000F000F000F0ull) << 4) | (n & 0x000F000F000F000Full);
    n = __builtin_bswap64(n);
    // '0' + nibble, and the distance from '9' + 1 to 'A' or 'a' where the nibble is 10 or more.
    const u64 letters = ((n + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    n += 0x3030303030303030ull + letters * (upper ? 7 : 39);
    std::memcpy(out, &n, 8);
}
