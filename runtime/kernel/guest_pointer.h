// The rule by which kernel handlers accept the address of a guest structure.
#pragma once

#include <cstdint>
#include <cstring>

class EeKernelHost;

// Host pointer to the n bytes at guest address a (RDRAM, its kseg mirrors or the scratchpad), or null.
uint8_t* resolve_guest_block(EeKernelHost& host, uint8_t* rdram, uint32_t a, uint32_t n, bool aligned);

inline uint32_t block_word(const uint8_t* block, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, block + offset, 4);
    return v;
}
inline void set_block_word(uint8_t* block, uint32_t offset, uint32_t v) {
    std::memcpy(block + offset, &v, 4);
}
