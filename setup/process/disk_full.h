#pragma once
// A full disk told apart from other failures: by the error of our own writes, or by the line of a tool's
// output that says so (the tools run in the C locale, so they say it in the system's own words).
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

namespace qor_setup {

bool is_disk_full(int error_number);
bool is_disk_full(const std::error_code& ec);
// Whether a failed write of `bytes` into `folder` met a full disk, where the error does not say so: the
// library's file copy reports a short copy as an I/O error.
bool lacks_room_for(const std::filesystem::path& folder, std::uintmax_t bytes);
// The first line of a tool's output that names a full disk; empty when none does.
std::string disk_full_line(const std::string& tool_output);
// The failure's detail: which disk is full, and what could not be written.
std::string disk_full_detail(const std::filesystem::path& folder, const std::string& what);

} // namespace qor_setup
