#include "setup/records/sha256.h"

#include <cstring>
#include <fstream>
#include <memory>

namespace qor_setup {
namespace {

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

constexpr uint32_t rotr(uint32_t x, unsigned n) {
    return (x >> n) | (x << (32 - n));
}

constexpr size_t kFileChunk = 65536;

} // namespace

void sha256_transform(Sha256& state, const uint8_t* block) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i)
        w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
               uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 64; ++i) {
        const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
        const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = state.h[0], b = state.h[1], c = state.h[2], d = state.h[3];
    uint32_t e = state.h[4], f = state.h[5], g = state.h[6], h = state.h[7];
    for (int i = 0; i < 64; ++i) {
        const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + kRound[i] + w[i];
        const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    state.h[0] += a;
    state.h[1] += b;
    state.h[2] += c;
    state.h[3] += d;
    state.h[4] += e;
    state.h[5] += f;
    state.h[6] += g;
    state.h[7] += h;
}

void sha256_update(Sha256& state, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    state.length += size;
    while (size > 0) {
        const size_t n = std::min<size_t>(size, 64 - state.fill);
        std::memcpy(state.block + state.fill, p, n);
        state.fill += n;
        p += n;
        size -= n;
        if (state.fill == 64) {
            sha256_transform(state, state.block);
            state.fill = 0;
        }
    }
}

std::string sha256_final_hex(Sha256& state) {
    const uint64_t bits = state.length * 8;
    state.block[state.fill++] = 0x80;
    if (state.fill > 56) {
        std::memset(state.block + state.fill, 0, 64 - state.fill);
        sha256_transform(state, state.block);
        state.fill = 0;
    }
    std::memset(state.block + state.fill, 0, 56 - state.fill);
    for (int i = 0; i < 8; ++i)
        state.block[56 + i] = uint8_t(bits >> (56 - 8 * i));
    sha256_transform(state, state.block);
    state.fill = 0;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(64);
    for (uint32_t word : state.h)
        for (int shift = 28; shift >= 0; shift -= 4)
            text += kDigits[(word >> shift) & 0xF];
    return text;
}

std::string sha256_buffer_hex(const std::string& bytes) {
    Sha256 state;
    sha256_update(state, bytes.data(), bytes.size());
    return sha256_final_hex(state);
}

std::string sha256_file_hex(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return {};
    Sha256 state;
    const auto buffer = std::make_unique<char[]>(kFileChunk);
    for (;;) {
        in.read(buffer.get(), std::streamsize(kFileChunk));
        const std::streamsize got = in.gcount();
        if (got > 0) sha256_update(state, buffer.get(), size_t(got));
        if (in.bad()) return {};
        if (!in) break;
    }
    // A folder opens on this platform but reads nothing: no digest for it.
    if (!in.eof()) return {};
    return sha256_final_hex(state);
}

} // namespace qor_setup
