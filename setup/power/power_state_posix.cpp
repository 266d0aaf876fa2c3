// The Linux power-supply class: one folder per supply with its type, status, capacity and online files.
#include "setup/power/power_state.h"

#include <filesystem>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

std::string first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

std::vector<PowerSupplyRecord> read_power_supplies(const std::string& root) {
    std::vector<PowerSupplyRecord> supplies;
    const fs::path folder = fs::path(root.empty() ? "/" : root) / "sys/class/power_supply";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& base = it->path();
        supplies.push_back({first_line(base / "type"), first_line(base / "status"), first_line(base / "capacity"),
                            first_line(base / "online")});
    }
    return supplies;
}

} // namespace qor_setup
