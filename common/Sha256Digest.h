#pragma once

#include <cstddef>
#include <memory>
#include <string>

// The message digest of FIPS 180-4 SHA-256, computed incrementally by the platform's own implementation.
class Sha256Digest {
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void Update(const void* data, size_t length);
    // 64 lower-case hex digits, or empty when the platform failed; the digest is used up.
    std::string FinalHex();

    static std::string Hex(const void* data, size_t length);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
