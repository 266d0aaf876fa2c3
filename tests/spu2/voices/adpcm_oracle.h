// An ADPCM encoder and a reference voice written from the hardware's formulas, independent of the library:
// the oracle that the library's voices are held against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace spu2_test {

inline constexpr int32_t kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

inline int32_t clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }

// One decoded sample from a signed nibble: the nibble in the top bits, shifted down by 16 + shift.
inline int32_t decodeNibble(int32_t nibble, int32_t shift, int32_t filter, int32_t p1, int32_t p2) {
    const int32_t raw = static_cast<int32_t>(static_cast<uint32_t>(nibble & 0xF) << 28) >> (16 + shift);
    return clamp16(raw + ((kFilters[filter][0] * p1 + kFilters[filter][1] * p2 + 32) >> 6));
}

// 16-byte blocks of 28 samples each, the best of filters 0-4 and shifts 0-12 per block; flags per block.
inline std::vector<uint8_t> encodeAdpcm(const std::vector<int16_t>& pcm, const std::vector<uint8_t>& flags) {
    std::vector<uint8_t> out;
    int32_t p1 = 0, p2 = 0;
    for (size_t b = 0; b * 28 < pcm.size(); ++b) {
        double bestError = 1e300;
        uint8_t best[16] = {};
        int32_t bestP1 = 0, bestP2 = 0;
        for (int32_t f = 0; f < 5; ++f) {
            for (int32_t s = 0; s <= 12; ++s) {
                uint8_t block[16] = {static_cast<uint8_t>((f << 4) | s), flags[b]};
                int32_t q1 = p1, q2 = p2;
                double error = 0;
                for (int i = 0; i < 28; ++i) {
                    const int32_t x = pcm[b * 28 + i];
                    const int32_t predicted = (kFilters[f][0] * q1 + kFilters[f][1] * q2 + 32) >> 6;
                    const double step = std::ldexp(1.0, 12 - s);
                    const int32_t nibble = std::clamp(static_cast<int32_t>(std::lround((x - predicted) / step)), -8, 7);
                    const int32_t y = decodeNibble(nibble, s, f, q1, q2);
                    error += double(x - y) * (x - y);
                    block[2 + i / 2] |= static_cast<uint8_t>((nibble & 0xF) << (4 * (i % 2)));
                    q2 = q1;
                    q1 = y;
                }
                if (error < bestError) {
                    bestError = error;
                    std::copy(block, block + 16, best);
                    bestP1 = q1;
                    bestP2 = q2;
                }
            }
        }
        out.insert(out.end(), best, best + 16);
        p1 = bestP1;
        p2 = bestP2;
    }
    return out;
}

// The decoded stream of a sample played from its first block, following loop end flags back to the last
// loop start, for `count` samples.
inline std::vector<int32_t> decodeStream(const std::vector<uint8_t>& blocks, size_t count) {
    std::vector<int32_t> out;
    int32_t p1 = 0, p2 = 0;
    size_t b = 0, loop = 0;
    while (out.size() < count) {
        const uint8_t* block = &blocks[16 * b];
        if (block[1] & 4) loop = b;
        const int32_t s = block[0] & 0xF, f = block[0] >> 4;
        for (int i = 0; i < 28; ++i) {
            const int32_t y = decodeNibble((block[2 + i / 2] >> (4 * (i % 2))) & 0xF, s, f, p1, p2);
            out.push_back(y);
            p2 = p1;
            p1 = y;
        }
        b = (block[1] & 1) ? loop : b + 1;
    }
    return out;
}

// The envelope's five phases, from ADSR1 and ADSR2.
struct RefEnvelope {
    uint16_t adsr1 = 0, adsr2 = 0;
    int32_t level = 0;
    uint32_t counter = 0;
    int phase = 0;

    struct Phase {
        bool down, exp;
        int32_t shift, step, target;
    };
    Phase current() const {
        switch (phase) {
        case 1: return {false, bool(adsr1 & 0x8000), (adsr1 >> 10) & 31, 7 - ((adsr1 >> 8) & 3), 0x7FFF};
        case 2: return {true, true, (adsr1 >> 4) & 15, -8, ((adsr1 & 15) + 1) << 11};
        case 3: {
            const bool down = adsr2 & 0x4000;
            const int32_t t = (adsr2 >> 6) & 3;
            return {down, bool(adsr2 & 0x8000), (adsr2 >> 8) & 31, down ? -8 + t : 7 - t, 0};
        }
        default: return {true, bool(adsr2 & 0x20), adsr2 & 31, -8, 0};
        }
    }
    // False when the voice ends.
    bool step() {
        const Phase p = current();
        int32_t levelStep = p.step * (1 << std::max(0, 11 - p.shift));
        int32_t base = 0x8000;
        if (p.exp && p.down) levelStep = static_cast<int16_t>((int64_t{levelStep} * level) >> 15);
        if (p.exp && !p.down && level > 0x6000) base = 0x2000;
        counter += std::max(1, base >> std::max(0, p.shift - 11));
        if (counter >= 0x8000) {
            counter = 0;
            level = std::clamp(level + levelStep, 0, 0x7FFF);
        }
        if (phase == 3) return level != 0;
        if (p.down ? level <= p.target : level >= p.target) ++phase;
        return phase < 5;
    }
};

// Rows of the interpolation table at the phases the tests use (0 and 128 of 256).
inline const int32_t* gaussRow(uint32_t pitchCounter) {
    static const int32_t row0[4] = {4807, 22963, 4871, -1};
    static const int32_t row128[4] = {412, 15855, 15948, 424};
    const uint32_t phase = (pitchCounter >> 4) & 0xFF;
    return phase == 0 ? row0 : phase == 128 ? row128 : nullptr;
}

// One voice at a fixed pitch through its envelope and two fixed volumes.
struct RefVoice {
    std::vector<int32_t> stream;
    uint32_t pitch = 0x1000;
    int32_t volLeft = 0, volRight = 0;
    RefEnvelope env;
    uint32_t counter = 0, read = 0;

    void keyOff() {
        if (env.phase != 0) {
            env.phase = 4;
            env.counter = 0;
        }
    }
    // Left and right of one sample.
    std::pair<int32_t, int32_t> step() {
        std::pair<int32_t, int32_t> out{0, 0};
        if (env.phase != 0) {
            const int32_t* g = gaussRow(counter);
            int32_t s = 0;
            for (int k = 0; k < 4; ++k) s += (g[k] * stream.at(read + k)) >> 15;
            if (!env.step()) {
                env.level = 0;
                env.phase = 0;
            }
            const int32_t o = static_cast<int32_t>((int64_t{s} * env.level) >> 15);
            out = {static_cast<int32_t>((int64_t{o} * volLeft) >> 15), static_cast<int32_t>((int64_t{o} * volRight) >> 15)};
        }
        counter += std::min<uint32_t>(pitch, 0x3FFF);
        read += counter >> 12;
        counter &= 0xFFF;
        return out;
    }
};

// The output filter of the ring: -1..1 floats, high-passed per channel.
struct RefOutput {
    float prevIn[2] = {}, prevOut[2] = {};
    float frame(int ch, int32_t v) {
        const float x = static_cast<float>(clamp16(v)) / 32767.0f;
        const float scaled = prevOut[ch] * 0.995f;
        const float y = scaled + (x - prevIn[ch]);
        prevIn[ch] = x;
        prevOut[ch] = y;
        return std::min(y > -1.0f ? y : -1.0f, 1.0f);
    }
};

} // namespace spu2_test
