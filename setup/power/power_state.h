#pragma once
// Whether the machine runs on its battery, and the linear estimate of the seconds left in a long job.
#include <cstdint>
#include <string>

namespace qor_setup {

struct PowerState {
    bool on_battery = false;
    bool has_battery = false;
    int32_t percent = -1; // -1: unknown or no battery
};

// The power state the supply records under root report (root "" or "/": the machine's own).
PowerState read_power_state(const std::string& root);
// (total - done) x elapsed / (done - start) once more than min_fraction of the span is done, else -1.
double estimate_seconds_left(double done, double start, double elapsed_seconds, double total, double min_fraction);

} // namespace qor_setup
