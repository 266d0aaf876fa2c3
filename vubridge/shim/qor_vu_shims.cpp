/*
 * Keeps one process-wide executable code cache for the VU1 recompiler, placed near an anchor
 * address when possible, and probes the processor's vector features. Reservation tries the hint
 * addresses in turn, checks where each block really landed, and falls back to any address.
 * GetCodePtr needs the reservation made first, since it offsets from the cache base.
 */
#include "vubridge/shim/qor_vu_shims.h"

#include <cpuid.h>

#include "common/Assertions.h"

namespace qor::vubridge {

namespace {
uint8_t* s_cache_base = nullptr;
uintptr_t s_cache_size = 0;

constexpr intptr_t kMiB = 0x100000;
constexpr intptr_t kStep = 16 * kMiB;
constexpr intptr_t kReach = 0x40000000;

// Both ends are taken as signed distances from the anchor, so a block below it gives negative
// values. A 64 MiB block starting 16 MiB above ends at 80 MiB and passes.
bool within_reach(uintptr_t p, uintptr_t size, uintptr_t anchor) {
    const intptr_t low = intptr_t(p - anchor), high = intptr_t(p + size - anchor);
    return low > -kReach && high <= kReach - 1;
}
}  // namespace

std::vector<uintptr_t> vu1CodeCacheHints(uintptr_t anchor, uintptr_t size) {
    const uintptr_t a = anchor & ~uintptr_t(kMiB - 1);
    std::vector<uintptr_t> hints;
    // k runs from 0 to 30, giving 62 hints that alternate above and below and move 16 MiB further
    // out each round. Subtracting size keeps a lower block's end clear of the anchor.
    for (intptr_t k = 0; k * kStep < 0x1F000000; k++) {
        hints.push_back(a + kStep + k * kStep);
        hints.push_back(a - size - kStep - k * kStep);
    }
    return hints;
}

bool vu1ReserveCodeCache(uintptr_t anchor, uint32_t size, std::string* error) {
    // An existing cache is kept as it is; the new anchor and size are ignored.
    if (s_cache_base) return true;
    for (uintptr_t hint : vu1CodeCacheHints(anchor, size)) {
        void* p = vu1AllocExecutable(hint, size, nullptr);
        if (!p) continue;
        // The system may place the block away from the hint, so the actual address is tested and
        // an out-of-reach block released.
        if (within_reach(reinterpret_cast<uintptr_t>(p), size, anchor)) {
            s_cache_base = static_cast<uint8_t*>(p);
            s_cache_size = size;
            return true;
        }
        vu1FreeExecutable(p, size);
    }
    // Success here doesn't imply reach; vu1CodeCacheInReach tells the two cases apart.
    void* p = vu1AllocExecutable(0, size, error);
    if (!p) return false;
    s_cache_base = static_cast<uint8_t*>(p);
    s_cache_size = size;
    return true;
}

void vu1FreeCodeCache() {
    if (s_cache_base) vu1FreeExecutable(s_cache_base, s_cache_size);
    s_cache_base = nullptr;
    s_cache_size = 0;
}

uint8_t* vu1CodeCacheBase() { return s_cache_base; }

bool vu1CodeCacheInReach(uintptr_t anchor) {
    return s_cache_base && within_reach(reinterpret_cast<uintptr_t>(s_cache_base), s_cache_size, anchor);
}

uint8_t* GetCodePtr(uint32_t offset) {
    // The end offset itself is accepted: 0xF000000 maps to base + 0x4000000, one past a 64 MiB
    // cache.
    if (offset < kVu1RecompilerCodeOffset || offset > kVu1RecompilerCodeEnd || !s_cache_base) {
        ReportAssertionFailure("src/vubridge/shim/qor_vu_shims", __LINE__, "GetCodePtr",
                               "only VU1 recompiler code memory is provided");
        return nullptr;
    }
    return s_cache_base + (offset - kVu1RecompilerCodeOffset);
}

Vu1ProcessorProbe vu1ProbeProcessor() {
    Vu1ProcessorProbe probe{0, false, false};
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return probe;
    probe.fma = (c >> 12) & 1;
    bool avx = false;
    // Bit 27 (OSXSAVE) must be set before xgetbv runs, as the instruction faults without it; bit
    // 28 is AVX.
    if (((c >> 27) & 1) && ((c >> 28) & 1)) {
        unsigned lo, hi;
        __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        avx = (lo & 6) == 6;  // the system saves XMM and YMM state
    }
    bool avx2 = false;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        avx2 = (b >> 5) & 1;
        probe.bmi2 = (b >> 8) & 1;
    }
    // AVX2 counts only when AVX is usable, otherwise the level is 0.
    probe.vector_level = !avx ? 0 : avx2 ? 2 : 1;
    return probe;
}

}  // namespace qor::vubridge
