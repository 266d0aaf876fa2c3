#pragma once
// The compile and link argument lists of the game module.
#include "setup/build/build_request.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

// Every unit at one level: the translator cuts long functions into pieces, so no unit holds a function that
// -O2 would take minutes over, and -O2 code runs about 1.3-1.5 times as fast as -O1 code.
inline constexpr const char* kOptimisation = "-O2";

std::filesystem::path toolchain_tool_path(const std::filesystem::path& toolchain_dir, const std::string& name);
std::filesystem::path find_clang_include_dir(const std::filesystem::path& toolchain_dir);
// Every flag that decides the module's content besides the sources, for the module id.
std::string compile_flags_text(int32_t target);
std::vector<std::string> compile_command(const BuildRequest& request, const std::filesystem::path& source,
                                         const std::filesystem::path& object);
std::vector<std::string> link_command(const BuildRequest& request, const std::vector<std::filesystem::path>& inputs,
                                      const std::filesystem::path& output);
std::string response_file_text(const std::vector<std::filesystem::path>& objects);
bool prepare_link_command(const BuildRequest& request, const std::vector<std::filesystem::path>& objects,
                          const std::filesystem::path& output, const std::filesystem::path& response_file,
                          std::vector<std::string>& argv, std::string& error);
// The log of the job a scheduler failure report names: a unit's .o.err, else the module's .err.
std::filesystem::path job_error_log_path(const std::string& report_text, const std::filesystem::path& work,
                                         const std::filesystem::path& link_output);

} // namespace qor_setup
