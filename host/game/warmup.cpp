/*
 * Reads the regular files under the executable's folder and discards the data, which leaves it in
 * the system's file cache. start_warmup runs warmup_files on a detached thread; that lists the
 * files, sorts them and reads them one after another.
 */
#include "host/game/warmup.h"

#include "host/base/host_env.h"
#include "host/diag/log_format.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace qor_host {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kReadBytes = 1'048'576;

struct WarmupEntry {
    fs::path path;
    uint64_t size = 0;
};

} // namespace

bool is_movie_archive(const fs::path& path) {
    return path.filename() == "MOVIE.AFS";
}

void start_warmup(const fs::path& elf_path) {
    if (env_switch_on("QOR_NO_WARMUP")) return;
    std::error_code ec;
    // A bare file name has no parent folder, so the path is made absolute first.
    const fs::path folder = fs::absolute(elf_path, ec).parent_path();
    if (ec || folder.empty()) return;
    // std::thread keeps its own copy of the folder, so the local may go away.
    std::thread(warmup_files, folder).detach();
}

void warmup_files(const fs::path& folder) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<WarmupEntry> list;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        // A separate error code lets one unreadable file be skipped without ending the walk.
        std::error_code fec;
        if (!fs::is_regular_file(it->path(), fec)) continue;
        const uint64_t size = fs::file_size(it->path(), fec);
        if (!fec) list.push_back({it->path(), size});
    }
    std::sort(list.begin(), list.end(), [](const WarmupEntry& a, const WarmupEntry& b) {
        const bool am = is_movie_archive(a.path), bm = is_movie_archive(b.path);
        // Smaller files come first within each group, but a movie archive of 10 MB still follows
        // another file of 900 MB.
        if (am == bm) return a.size < b.size;
        return !am;
    });
    unsigned long long bytes = 0;
    std::unique_ptr<char[]> buf(new char[kReadBytes]());
    for (const auto& entry : list) {
        std::FILE* f = std::fopen(entry.path.string().c_str(), "rb");
        if (!f) continue;
        for (;;) {
            const std::size_t n = std::fread(buf.get(), 1, kReadBytes, f);
            bytes += n;
            // A short block means the end of the file or a read error; both move on to the next
            // file.
            if (n < kReadBytes) break;
        }
        std::fclose(f);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log_printf(stderr, "[qor] warmup %.1f s, %zu files, %llu bytes\n", seconds, list.size(), bytes);
}

} // namespace qor_host
