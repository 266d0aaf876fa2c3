#pragma once
// Finding the user's disc images: the usual folders, the other emulator's game-list folders, and a
// time-limited scan of them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qor_setup {

struct DiscoverResult {
    std::vector<std::filesystem::path> matching_images;
    std::vector<std::filesystem::path> other_images;
    bool timed_out = false;
};

class DiscScan {
public:
    explicit DiscScan(std::chrono::steady_clock::time_point deadline) : deadline_(deadline) {}
    void scan_disc_folder(const std::filesystem::path& root, const std::filesystem::path& folder, int depth);
    DiscoverResult& result() { return result_; }

private:
    bool past_deadline();

    std::chrono::steady_clock::time_point deadline_;
    DiscoverResult result_;
    std::set<std::string> scanned_;
};

std::vector<std::filesystem::path> find_emulator_disc_folders();
// The game-list folders named in the text of the emulator's settings file (lines of invalid UTF-8 skipped).
std::vector<std::filesystem::path> emulator_folders_from_settings(const std::string& text);
DiscoverResult discover_disc_images(const std::vector<std::filesystem::path>& folders,
                                    uint64_t time_limit_ms);

} // namespace qor_setup
