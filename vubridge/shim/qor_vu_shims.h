#pragma once
// What the emulator core expects around VU1 in this library: the recompiler's code cache near the VU
// state, the core's code-area offsets mapped onto it, and the processor probe.

#include <cstdint>
#include <string>
#include <vector>

namespace qor::vubridge {

inline constexpr uint32_t kVu1CodeCacheSize = 0x4000000;  // 64 MiB
inline constexpr uint32_t kVu1RecompilerCodeOffset = 0xB000000;
inline constexpr uint32_t kVu1RecompilerCodeEnd = 0xF000000;

// Allocation hints for a cache of `size` bytes near `anchor`, in the order they are tried.
std::vector<uintptr_t> vu1CodeCacheHints(uintptr_t anchor, uintptr_t size);

// Obtains the cache within about 1 GiB of `anchor`, else anywhere; true also when it exists already.
bool vu1ReserveCodeCache(uintptr_t anchor, uint32_t size, std::string* error);
void vu1FreeCodeCache();
uint8_t* vu1CodeCacheBase();
// Whether the whole cache lies where generated code reaches `anchor` with a 32-bit displacement.
bool vu1CodeCacheInReach(uintptr_t anchor);

// Readable, writable and executable memory at (or near) `hint`; null and the error text on failure.
void* vu1AllocExecutable(uintptr_t hint, uintptr_t size, std::string* error);
void vu1FreeExecutable(void* p, uintptr_t size);

// The core's code-area offset as a pointer into the cache; only the VU1 recompiler area exists here.
uint8_t* GetCodePtr(uint32_t offset);

struct Vu1ProcessorProbe {
    int vector_level;  // 0 none, 1 AVX, 2 AVX2
    bool fma;
    bool bmi2;
};
Vu1ProcessorProbe vu1ProbeProcessor();

}  // namespace qor::vubridge
