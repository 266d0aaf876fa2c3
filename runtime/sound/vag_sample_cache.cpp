/*
 * Decodes VAG files to PCM and works out which guest address a sound request refers to. Storing
 * decodes first, outside the cache lock, then files the sample by address and in a bounded recent
 * queue. A request is scanned for a plausible address and falls back to the key stored last, so
 * stores and requests meet in the cache's last_key.
 */
#include "runtime/sound/vag_sample_cache.h"

#include <algorithm>
#include <cstring>

namespace qor_runtime {
namespace {

constexpr size_t kHeaderBytes = 48;
constexpr size_t kBlockBytes = 16;
constexpr size_t kSamplesPerBlock = 28;

uint32_t read_be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint32_t read_le32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Weights of the previous two samples, in 64ths: {60, 0} predicts 60/64 of the last sample.
constexpr int kFilters[5][2] = {{0, 0}, {60, 0}, {115, -52}, {98, -55}, {122, -60}};

} // namespace

std::optional<VagSample> decode_vag(const uint8_t* data, size_t length) {
    if (!data || length < kHeaderBytes) return std::nullopt;
    if (std::memcmp(data, "VAGp", 4) != 0 && std::memcmp(data, "pGAV", 4) != 0) return std::nullopt;
    VagSample out;
    out.rate = read_be32(data + 16);
    if (out.rate == 0) out.rate = 44100;
    // Rounds a partial block up, so 17 bytes count as 2 blocks. The 64-bit sum cannot wrap for
    // sizes near 2^32.
    const uint64_t declared_blocks = (uint64_t(read_be32(data + 12)) + 15) / 16;
    // The header's size may be anything: only the blocks present are decoded and reserved for.
    const uint64_t blocks = std::min<uint64_t>(declared_blocks, (length - kHeaderBytes) / kBlockBytes);
    out.pcm.reserve(size_t(blocks) * kSamplesPerBlock);
    // The two previous outputs carry over from block to block; resetting them inside the loop
    // would break the prediction.
    int s1 = 0, s2 = 0;
    for (uint64_t b = 0; b < blocks; ++b) {
        const uint8_t* block = data + kHeaderBytes + b * kBlockBytes;
        int shift = block[0] & 0x0F;
        if (shift > 12) shift = 9;
        int filter = (block[0] >> 4) & 7;
        if (filter > 4) filter = 0;
        const int a = kFilters[filter][0], c = kFilters[filter][1];
        for (size_t i = 0; i < kSamplesPerBlock; ++i) {
            const uint8_t byte = block[2 + i / 2];
            const int nibble = (i & 1) ? byte >> 4 : byte & 0x0F;
            // Sign-extends four bits: 7 stays 7, 8 becomes -8 and 15 becomes -1.
            const int value = (nibble ^ 8) - 8;
            // With shift 0 a nibble of 7 adds 7 * 4096 = 28672; with shift 12 it adds 7.
            int sample = value * (1 << (12 - shift)) + (a * s1 + c * s2 + 32) / 64;
            sample = std::clamp(sample, -32768, 32767);
            out.pcm.push_back(int16_t(sample));
            s2 = s1;
            s1 = sample;
        }
    }
    return out;
}

void vag_cache_store(VagSampleCache& cache, const uint8_t* data, size_t length, uint32_t key) {
    if (!data || length < kHeaderBytes) return;
    std::optional<VagSample> sample = decode_vag(data, length);
    if (!sample) return;
    // Keeps the low 25 bits, the same upper limit that a request's address has.
    key &= 0x1FFFFFF;
    std::lock_guard<std::mutex> guard(cache.lock);
    // The map takes a copy because the sample is moved into the queue below.
    cache.samples[key] = *sample;
    cache.last_key = key;
    cache.recent.push_back(std::move(*sample));
    cache.recent_keys.push_back(key);
    // Both queues drop their front together, so equal positions keep describing the same sound.
    if (cache.recent.size() > VagSampleCache::kRecentLimit) {
        cache.recent.pop_front();
        cache.recent_keys.pop_front();
    }
}

uint32_t vag_cache_sound_request(VagSampleCache& cache, uint32_t server, uint32_t function, const uint8_t* request,
                                 size_t request_length, const uint8_t*, size_t) {
    if (server != 0x80000701 || !(function == 0x8010 || (function >> 8) == 0x81)) return 0;
    if (!request || request_length < 20) return 0;
    uint32_t address = 0;
    // The first word in range wins. A 20-byte request offers only offsets 12 and 16, and the
    // length check stops the rest.
    for (size_t offset : {12u, 16u, 20u, 24u}) {
        if (offset + 4 > request_length) break;
        const uint32_t word = read_le32(request + offset);
        if (word >= 0x1000 && word <= 0x1FFFFFF) {
            address = word;
            break;
        }
    }
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.last_requested = address ? address : cache.last_key;
    return cache.last_requested;
}

} // namespace qor_runtime
