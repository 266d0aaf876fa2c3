#pragma once
// The console test programs' file-write routine, found by its shape: the write entry of the file-I/O table,
// 7 code pointers, the last one `jr ra; li v0,-88`, the 5th loading 3 into a1 and 32 into t0 before it
// returns. Shared by the tools that run those programs on the two roads (ee-run, ee-core-run).

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace qor_test {

struct LoadedWords {
    // The loaded word at an address, if any; whether an address is executable code.
    std::function<std::optional<uint32_t>(uint32_t)> word;
    std::function<bool(uint32_t)> code;
    // The loaded ranges, [start, end).
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
};

inline std::optional<uint32_t> find_fio_write(const LoadedWords& image) {
    constexpr uint32_t kJrRa = 0x03E00008, kLiV0Minus88 = 0x2402FFA8;
    auto loads_constant = [&](uint32_t function, uint32_t reg, uint32_t value) {
        for (uint32_t i = 0; i < 64; ++i) {
            const auto w = image.word(function + 4 * i);
            if (!w) return false;
            if (*w == (0x24000000u | reg << 16 | value) || *w == (0x34000000u | reg << 16 | value)) return true;
            if (*w == kJrRa) return false;
        }
        return false;
    };
    // Console programs load as one RWX segment, so every loaded word is a candidate.
    for (const auto& [start, end] : image.ranges) {
        for (uint32_t a = start; uint64_t{a} + 28 <= end; a += 4) {
            uint32_t entries[7];
            bool all_code = true;
            for (uint32_t k = 0; k < 7 && all_code; ++k) {
                const auto w = image.word(a + 4 * k);
                entries[k] = w.value_or(0);
                all_code = w && image.code(entries[k]);
            }
            if (!all_code || image.word(entries[6]) != kJrRa || image.word(entries[6] + 4) != kLiV0Minus88) continue;
            if (loads_constant(entries[4], 5, 3) && loads_constant(entries[4], 8, 32)) return entries[4];
        }
    }
    return std::nullopt;
}

} // namespace qor_test
