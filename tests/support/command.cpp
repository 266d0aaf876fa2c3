/*
 * Runs shell command lines with system or popen and hands back success, output or an exit code.
 * Command strings reach the shell as given, so python_with passes its path and import statement
 * through quoted before calling run.
 */
#include "tests/support/command.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qor_test {

std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string()) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: a'b becomes 'a'\''b'.
        if (c == '\'')
            text += "'\\''";
        else
            text += c;
    }
    return text + "'";
}

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string run_output(const std::string& command, int* exit_code) {
    // Set first, so a failed popen also leaves -1.
    if (exit_code) *exit_code = -1;
    std::FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    if (!pipe) return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        out.append(buffer.data(), n);
    const int status = pclose(pipe);
    if (exit_code) *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

std::string python_with(const std::string& module) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/python3";
        if (access(candidate.c_str(), X_OK) != 0) continue;
        if (run(qor_test::quoted(candidate) + " -c " + qor_test::quoted("import " + module))) return candidate;
    }
    return {};
}

} // namespace qor_test
