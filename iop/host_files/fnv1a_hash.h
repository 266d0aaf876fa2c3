// FNV-1a over the bytes of a key, the hash of the IOP side's name and descriptor maps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kiro::iop {

constexpr uint64_t fnv1a(const void* data, size_t length) {
    uint64_t h = 14695981039346656037ull;
    const auto* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

struct Fnv1aStringHash {
    size_t operator()(const std::string& key) const { return fnv1a(key.data(), key.size()); }
};

struct Fnv1aIntHash {
    size_t operator()(int32_t key) const { return fnv1a(&key, sizeof key); }
};

} // namespace kiro::iop
