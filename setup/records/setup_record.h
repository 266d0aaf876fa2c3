#pragma once
// setup.json of a job scheduler's folder: the jobs finished so far and the speed, one exact line.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

struct DoneEntry {
    std::string id;
    std::string sha256;
};

struct SetupRecord {
    int32_t speed = 0; // 0 fast, 1 gentle
    std::vector<DoneEntry> done;
};

std::string setup_record_text(const SetupRecord& record);
bool write_setup_record(const std::filesystem::path& folder, const SetupRecord& record);
bool read_setup_record(const std::filesystem::path& folder, SetupRecord& out);

} // namespace qor_setup
