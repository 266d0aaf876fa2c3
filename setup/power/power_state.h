#pragma once
// Whether the machine runs on its battery, and the linear estimate of the seconds left in a long job.
#include <cstdint>
#include <string>
#include <vector>

namespace qor_setup {

struct PowerState {
    bool on_battery = false;
    bool has_battery = false;
    int32_t percent = -1; // -1: unknown or no battery
};

// One folder of the power-supply class: its type, status, capacity and online files' first lines.
struct PowerSupplyRecord {
    std::string type;
    std::string status;
    std::string capacity;
    std::string online;
};

// The supply records under root (root "" or "/": the machine's own); none when the class cannot be read.
std::vector<PowerSupplyRecord> read_power_supplies(const std::string& root);
// The power state the supply records report.
PowerState power_state_of(const std::vector<PowerSupplyRecord>& supplies);
// The power state the supply records under root report.
PowerState read_power_state(const std::string& root);
// (total - done) x elapsed / (done - start) once more than min_fraction of the span is done, else -1.
double estimate_seconds_left(double done, double start, double elapsed_seconds, double total, double min_fraction);

} // namespace qor_setup
