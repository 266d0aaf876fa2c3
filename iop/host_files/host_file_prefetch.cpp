/*
 * Reads a host file of at least 256 KiB to its end on a detached thread and drops the bytes; the
 * caller neither waits for it nor hears of a failure.
 */
#include "iop/host_files/iop_file_table.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

namespace kiro::iop {

namespace {
constexpr uint64_t kPrefetchMinimum = 262144;
constexpr size_t kPrefetchChunk = 1048576;
} // namespace

void prefetch_host_file(const std::filesystem::path& path) {
    // Evaluated on the first call only, so a later change of the variable has no effect.
    static const bool disabled = [] {
        const char* v = std::getenv("QOR_NO_PREFETCH");
        return v && v[0] == '1';
    }();
    if (disabled) return;
    std::error_code ec;
    const std::filesystem::path& p = path;
    const uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec || size < kPrefetchMinimum) return;
    static std::mutex mutex;
    static std::set<std::string> prefetched;
    std::string narrow = p.string();
    {
        std::lock_guard lock(mutex);
        // The path is recorded before the thread opens it, so a file that fails to open is not
        // tried again.
        if (!prefetched.insert(narrow).second) return;
    }
    std::thread([narrow = std::move(narrow)] {
        std::ifstream in(narrow, std::ios::binary);
        if (!in) return;
        std::vector<char> chunk(kPrefetchChunk);
        // A partial last chunk sets failbit but leaves gcount above 0; the read after it gets 0
        // bytes and ends the loop.
        while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        }
    }).detach();
}

} // namespace kiro::iop
