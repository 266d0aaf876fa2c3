/*
 * Reduces a list of supply records to one power state and extrapolates a job's remaining time
 * linearly from its progress so far.
 */
#include "setup/power/power_state.h"

namespace qor_setup {

PowerState power_state_of(const std::vector<PowerSupplyRecord>& supplies) {
    PowerState state;
    bool mains_seen = false, mains_online = false, discharging = false;
    for (const PowerSupplyRecord& supply : supplies) {
        if (supply.type == "Battery") {
            state.has_battery = true;
            const std::string& capacity = supply.capacity;
            // The first battery with a usable capacity sets the percent. Digits only and at most
            // three of them keep std::stoi from throwing: "87" gives 87, while "" or "-5" leaves
            // -1.
            if (state.percent < 0 && !capacity.empty() && capacity.find_first_not_of("0123456789") == std::string::npos &&
                capacity.size() <= 3)
                state.percent = std::stoi(capacity);
            if (supply.status == "Discharging") discharging = true;
        } else if (supply.type == "Mains") {
            mains_seen = true;
            if (supply.online == "1") mains_online = true;
        }
    }
    // Without a mains record the battery's own status tells whether the charger is off.
    state.on_battery = state.has_battery && (mains_seen ? !mains_online : discharging);
    return state;
}

PowerState read_power_state(const std::string& root) {
    return power_state_of(read_power_supplies(root));
}

double estimate_seconds_left(double done, double start, double elapsed_seconds, double total, double min_fraction) {
    const double span = total - start, progress = done - start;
    // With start 20, done 40, total 100 and 10 seconds elapsed this gives 60 * 10 / 20 = 30. A
    // min_fraction of zero or more also keeps the divisor positive.
    if (span > 0 && progress > span * min_fraction) return (total - done) * elapsed_seconds / progress;
    return -1;
}

} // namespace qor_setup
