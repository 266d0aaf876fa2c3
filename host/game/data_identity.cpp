/*
 * Computes 64-bit FNV-1a fingerprints of the boot executable and the archives beside it. One hash
 * state runs through all inputs in turn, so the order of kArchives is part of the result.
 * compute_data_identity reads the full contents and stops at the first failure, while
 * start_data_identity takes only the archives' sizes and carries on past errors.
 */
#include "host/game/data_identity.h"

#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace qor_host {
namespace {

constexpr const char* kArchives[] = {"DATA.AFS", "BGM.AFS", "SE.AFS", "MOVIE.AFS"};
constexpr std::size_t kReadBytes = 1 << 20;

void feed(uint64_t& h, const unsigned char* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= data[i];
        h *= kFnvPrime;
    }
}

void feed_size(uint64_t& h, uint64_t size) {
    unsigned char bytes[8];
    // Low byte first whatever the host's byte order: 258 is fed as 2, 1 and six zeros.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(size >> (8 * i));
    feed(h, bytes, 8);
}

} // namespace

bool hash_stream_contents(std::istream& in, uint64_t& state) {
    std::vector<char> buf(kReadBytes);
    while (in) {
        in.read(buf.data(), std::streamsize(buf.size()));
        // The last read usually comes up short and ends the loop, so gcount decides how many bytes
        // are fed.
        feed(state, reinterpret_cast<const unsigned char*>(buf.data()), std::size_t(in.gcount()));
    }
    // A read that failed leaves the bad bit; only the end of the data ends the loop cleanly.
    return !in.bad() && in.eof();
}

bool hash_file_contents(const std::string& path, uint64_t& state, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    if (!hash_stream_contents(in, state)) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

uint64_t compute_data_identity(const std::string& elf_path, std::string& error) {
    namespace fs = std::filesystem;
    // Clearing the old text first means that a text left afterwards belongs to this call.
    error.clear();
    uint64_t h = kFnvOffsetBasis;
    if (!hash_file_contents(elf_path, h, error)) return 0;
    const fs::path folder = fs::path(elf_path).parent_path();
    for (const char* name : kArchives) {
        const fs::path path = folder / name;
        std::error_code ec;
        const uint64_t size = fs::file_size(path, ec);
        if (ec) {
            error = "cannot read the size of " + path.string();
            return 0;
        }
        // The size marks where an archive begins, so bytes moved from the end of one to the start
        // of the next still change the input.
        feed_size(h, size);
        if (!hash_file_contents(path.string(), h, error)) return 0;
    }
    return h;
}

uint64_t start_data_identity(const std::string& elf_path) {
    namespace fs = std::filesystem;
    uint64_t h = kFnvOffsetBasis;
    std::error_code ec;
    uint64_t size = fs::file_size(elf_path, ec);
    feed_size(h, ec ? 0 : size);
    std::string ignored;
    // An unreadable executable does not stop the line: the state keeps whatever was fed before the
    // failure.
    hash_file_contents(elf_path, h, ignored);
    const fs::path folder = fs::path(elf_path).parent_path();
    for (const char* name : kArchives) {
        size = fs::file_size(folder / name, ec);
        feed_size(h, ec ? 0 : size);
    }
    return h;
}

} // namespace qor_host
