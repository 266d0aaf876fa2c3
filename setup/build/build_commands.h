#pragma once
// The compile and link argument lists of the game module.
#include "setup/build/build_request.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qor_setup {

// Units build at -O2, the one unit named exactly big_register_functions (a generated register_functions.cpp
// that holds every big function) at -O1, where -O2 would keep the build waiting on it. Our translator writes
// each big function into a numbered file of its own, short enough for -O2, so its units keep -O2.
inline constexpr const char* kOptimisation = "-O2";
inline constexpr const char* kLightUnit = "big_register_functions";
inline constexpr const char* kLightOptimisation = "-O1";
// The optimisation rule written out, as the module id takes it.
std::string optimisation_rule_text();
const char* unit_optimisation(const std::filesystem::path& source);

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
