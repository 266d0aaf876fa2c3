/*
 * Finds a running process by reading the comm name of each /proc entry; entries without a readable
 * one, and a /proc that cannot be opened, count as no match.
 */
#include "host/devices/input/process_list.h"

#include <strings.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace qor_host {

const char* const kLauncherClientExecutable = "steam";

bool process_running(const char* executable) {
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        if (comm && std::getline(comm, name) && strcasecmp(name.c_str(), executable) == 0) return true;
    }
    return false;
}

} // namespace qor_host
