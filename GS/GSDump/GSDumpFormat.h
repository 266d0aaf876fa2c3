#pragma once
// The GS dump byte stream: a header with the disc's serial, CRC and a screenshot, the state blob, the
// privileged registers, then one packet per GIF transfer, FIFO read, register image and vsync.

#include "common/Types.h"

#include <cstddef>

enum class GSDumpPacketType : u8 {
    Transfer = 0,
    VSync = 1,
    ReadFifo = 2,
    Registers = 3,
};

enum class GSDumpTransferPath : u8 {
    Path1Old = 0,
    Path1New = 1,
    Path2 = 2,
    Path3 = 3,
    PathNone = 4,
};

struct GSDumpFileHeader {
    u32 state_version;
    u32 state_size;
    u32 serial_offset;
    u32 serial_size;
    u32 crc;
    u32 screenshot_width;
    u32 screenshot_height;
    u32 screenshot_offset;
    u32 screenshot_size;
};
static_assert(sizeof(GSDumpFileHeader) == 36);

inline constexpr u32 kGSDumpMagic = 0xFFFFFFFFu;
inline constexpr u32 kGSDumpStateVersion = 9;
inline constexpr size_t kGSDumpRegsSize = 8192;
// A GS state holds its version word and the GS's 4 MiB of local memory at the least.
inline constexpr size_t kGSDumpStateMinSize = 4 + 0x400000;
