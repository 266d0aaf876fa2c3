#pragma once

#include <cstddef>
#include <filesystem>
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
    // Empty for anything but a regular file that reads to its end: a pipe would block for good,
    // a folder has no bytes, and a digest of part of a file would pass for the whole.
    static std::string FileHex(const std::filesystem::path& path);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
