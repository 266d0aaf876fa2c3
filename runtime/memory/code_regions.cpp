/*
 * Keeps a list of code ranges with one mark per 32-bit word and records guest writes that touch
 * them. Ranges are half-open and may overlap, so marking visits every region, while the queries
 * stop at the first match.
 */
#include "runtime/memory/code_regions.h"
#include "runtime/base/guest_memory_map.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "runtime/base/hex_text.h"
#include "runtime/base/runtime_log.h"

void CodeRegions::registerRegion(uint32_t start, uint32_t end) {
    if (end <= start) {
        std::fprintf(stderr, "Ignoring invalid code region: start=0x%x end=0x%x\n", start, end);
        return;
    }
    if (end - start > kRdramSize) {
        std::fprintf(stderr, "Ignoring oversized code region: start=0x%x end=0x%x\n", start, end);
        return;
    }
    for (const Region& r : regions_)
        if (r.start == start && r.end == end) return;
    // Rounding up gives a partial last word its own mark: a region of 10 bytes gets 3.
    regions_.push_back({start, end, std::vector<uint8_t>((uint64_t{end} - start + 3) / 4, 0)});
    runtime_log_line("Registered code region: " + hex_text(start) + " - " + hex_text(end));
}

void CodeRegions::markModified(uint32_t address, uint32_t length) {
    if (length == 0) return;
    // In 64 bits the end of a write near the top of the address space does not wrap to a small
    // number.
    const uint64_t a = address;
    const uint64_t a_end = a + length;
    for (Region& r : regions_) {
        if (!(a_end > r.start && a < r.end)) continue;
        const uint64_t stop = std::min<uint64_t>(r.end, a_end);
        // Only the overlap is walked: with a region at 0x1000, an 8-byte write at 0x1008 marks
        // words 2 and 3.
        for (uint64_t o = std::max<uint64_t>(r.start, a); o < stop; o += 4) {
            const uint64_t word = (o - r.start) / 4;
            if (word < r.modified.size()) r.modified[word] = 1;
            runtime_log_line("Marked code at " + hex_text(o) + " as modified");
        }
    }
}

bool CodeRegions::contains(uint32_t address) const {
    for (const Region& r : regions_)
        if (r.start <= address && address < r.end) return true;
    return false;
}

bool CodeRegions::wasModified(uint32_t address) const {
    for (const Region& r : regions_)
        if (r.start <= address && address < r.end && r.modified[(address - r.start) / 4]) return true;
    return false;
}
