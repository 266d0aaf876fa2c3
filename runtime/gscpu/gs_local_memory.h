#pragma once
// GS local memory addressing: 4 MiB split into 512 pages of 32 blocks, each pixel format with its own
// block and column arrangement. Every function takes the memory base; nothing here owns memory.

#include "runtime/base/guest_memory_map.h"

#include <cstdint>

namespace qor_runtime {

constexpr uint32_t kGsPageBytes = 8192;
constexpr uint32_t kGsPages = 512;

enum GSPsm : uint8_t {
    PSMCT32 = 0,
    PSMCT24 = 1,
    PSMCT16 = 2,
    PSMCT16S = 10,
    PSMT8 = 19,
    PSMT4 = 20,
    PSMT8H = 27,
    PSMT4HL = 36,
    PSMT4HH = 44,
    PSMZ32 = 48,
    PSMZ24 = 49,
    PSMZ16 = 50,
    PSMZ16S = 58,
};

// True for the 13 formats that have read and write functions.
bool gs_psm_supported(uint32_t psm);
// Bits per pixel as local-to-host transfers count them.
uint32_t gs_psm_bits(uint32_t psm);
bool gs_psm_is_16bit(uint32_t psm);
bool gs_psm_is_indexed(uint32_t psm);

using GSReadFn = uint32_t (*)(const uint8_t* mem, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y);
using GSWriteFn = uint32_t (*)(uint8_t* mem, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y,
                               uint32_t value);

// Builds the eight swizzle tables once per process (thread-safe).
void build_swizzle_tables();

// Read and write function of a format; unsupported formats read 0 and write nothing.
GSReadFn gs_read_function(uint32_t psm);
GSWriteFn gs_write_function(uint32_t psm);

// Where a pixel lives: the unit index (word, halfword, byte or nibble) in local memory, wrapped.
uint32_t gs_pixel_unit_address(uint32_t psm, uint32_t bp, uint32_t bw, uint32_t x, uint32_t y);

// One-page texel cache; a write to local memory does not update it.
struct GSPageCache {
    alignas(64) uint8_t page[kGsPageBytes];
    uint32_t tag = 0xFFFFFFFF;
    void clear() { tag = 0xFFFFFFFF; }
};

uint32_t read_cached(GSPageCache& cache, const uint8_t* mem, uint32_t psm, uint32_t bp, uint32_t bw,
                     uint32_t x, uint32_t y);

} // namespace qor_runtime
