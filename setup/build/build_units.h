#pragma once
// The generated sources grouped into compile units: small files 32 to a batch, each big file alone, each
// unit compiled from a unity source that includes its files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace qor_setup {

inline constexpr uint64_t kBigFileBytes = 200000;
inline constexpr size_t kBatchFiles = 32;

struct BuildUnit {
    std::string name;
    std::vector<std::filesystem::path> sources;
    uint64_t weight = 0;
};

// Batches first in counter order, then the big units; empty with an error text when no .cpp is there.
std::vector<BuildUnit> collect_build_units(const std::filesystem::path& gen_folder, std::string& error);
// The written unity source, or an empty path when it cannot be written.
// Empty when it cannot be written, with the write's error in `error` where one was given.
std::filesystem::path write_unity_source(const BuildUnit& unit, const std::filesystem::path& unity_folder,
                                         std::error_code* error = nullptr);

} // namespace qor_setup
