// VAG sound files that the game reads, decoded to 16-bit PCM and kept under the guest address they went to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace qor_runtime {

struct VagSample {
    std::vector<int16_t> pcm; // mono
    uint32_t rate = 0;
};

// The console's 4-bit ADPCM blocks after a 48-byte header; nothing on a short or foreign file.
std::optional<VagSample> decode_vag(const uint8_t* data, size_t length);

struct VagSampleCache {
    static constexpr size_t kRecentLimit = 32;

    std::mutex lock;
    uint32_t last_key = 0;
    uint32_t last_requested = 0; // the guest address the last sound-library request chose
    std::deque<VagSample> recent;
    std::deque<uint32_t> recent_keys;
    std::map<uint32_t, VagSample> samples;
};

// A captured VAG file closed by the game; the key is the guest address of its first read.
void vag_cache_store(VagSampleCache& cache, const uint8_t* data, size_t length, uint32_t key);

// A sound-library request seen by the IOP host; returns the guest address it chose (0 when it did not act).
// The reply is not touched.
uint32_t vag_cache_sound_request(VagSampleCache& cache, uint32_t server, uint32_t function, const uint8_t* request,
                                 size_t request_length, const uint8_t* reply, size_t reply_length);

} // namespace qor_runtime
