// A short picture of the machine for the log, the timer period and the process's usage.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace qor_host {

struct SystemInfo {
    std::string os;
    std::string cpu;
    uint32_t logical_cpus = 0;
    uint64_t ram_mib = 0;
    std::string timer;
    std::string power_plan;
    std::string power_source;
};

struct ProcessUsage {
    uint64_t cpu_us = 0;
    uint64_t working_set_bytes = 0;
};

SystemInfo read_system_info();
void begin_timer_period();
void end_timer_period();
ProcessUsage read_process_usage();

// The start before this one, from the banners of qor.log, as UTC seconds.
bool previous_start_time(std::time_t& since);
bool parse_banner_time(const std::string& text, std::time_t& utc);

// The system's log of display-driver resets and unexpected shut-downs since the time given.
void report_windows_events_guarded(std::time_t since);
void report_windows_events(std::time_t since);

} // namespace qor_host
