// Shell commands of the tests: the tools that make fixtures and the programs under test.
#pragma once

#include <filesystem>
#include <string>

namespace qor_test {

// The path in single quotes for the shell.
std::string quoted(const std::filesystem::path& path);
// True when the command exits with 0; its output is dropped.
bool run(const std::string& command);
// The command's standard output and error together; its exit code (-1 when it did not exit) if asked.
std::string run_output(const std::string& command, int* exit_code = nullptr);

// The first python3 on PATH that can import `module`; empty when none can.
std::string python_with(const std::string& module);

} // namespace qor_test
