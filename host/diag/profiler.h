// The sampling profiler: the game thread's instruction pointer about 1000 times a second, and its report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qor_host {

struct ProfileModule {
    uint64_t base = 0;
    uint64_t end = 0;
    uint64_t reserved = 0;
    std::string path;
};

bool profile_enabled();
void thread_begin(const char* name);
void thread_end();
void profile_set_blank(int32_t blank);
void profile_write_report();
bool profile_callers_enabled();
void profile_record_sample(uint64_t address, uint64_t caller);
std::string hex64_text(uint64_t value);

// Platform layer.
bool start_sampler(std::string& error);
void stop_sampler();
uint64_t thread_cpu_time_ns();
void list_process_modules(std::vector<ProfileModule>& modules);
int32_t profile_blank_tag();

} // namespace qor_host
