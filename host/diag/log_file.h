// qor.log: banner, previous-start check, rotation and the tee of stdout and stderr.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace qor_host {

inline constexpr const char* kBannerPrefix = "===== Ombrelune started ";
inline constexpr std::size_t kLogRotateBytes = 10'485'760;

void open_log_file();
std::filesystem::path log_file_path();
int log_file_descriptor();
int saved_stderr_descriptor();
bool mark_exit_line();
bool exit_line_marked();
void stop_log_tee();
const char* build_id();

// The start time of the previous run when its section of the log holds no exit line; empty otherwise.
std::string unfinished_previous_start(const std::string& tail);

} // namespace qor_host
