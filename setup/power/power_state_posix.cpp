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

PowerState read_power_state(const std::string& root) {
    PowerState state;
    const fs::path supplies = fs::path(root.empty() ? "/" : root) / "sys/class/power_supply";
    std::error_code ec;
    bool mains_seen = false, mains_online = false, discharging = false;
    for (fs::directory_iterator it(supplies, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string type = first_line(it->path() / "type");
        if (type == "Battery") {
            state.has_battery = true;
            const std::string capacity = first_line(it->path() / "capacity");
            if (state.percent < 0 && !capacity.empty() && capacity.find_first_not_of("0123456789") == std::string::npos &&
                capacity.size() <= 3)
                state.percent = std::stoi(capacity);
            if (first_line(it->path() / "status") == "Discharging") discharging = true;
        } else if (type == "Mains") {
            mains_seen = true;
            if (first_line(it->path() / "online") == "1") mains_online = true;
        }
    }
    // Without a mains record the battery's own status tells whether the charger is off.
    state.on_battery = state.has_battery && (mains_seen ? !mains_online : discharging);
    return state;
}

} // namespace qor_setup
